// Prints the speed of EncodeAdpcm beside the encoder loop it replaced, and the time ConvertWav
// takes for a 96 MB 16-bit mono WAV file beside `ffmpeg -i in.wav -c:a adpcm_ima_wav out.wav`
// on the same file.
//
// The signal is two tones and noise, so that the encoder's comparisons go either way as they
// do on real sound. Every run is a fresh process; the WAV file is in the page cache. The
// encoder runs are timed inside their process, over samples already in memory and an output
// buffer already touched; ConvertWav and ffmpeg are timed from their start to their exit.
// Usage: adpcm_bench [folder] [runs]   (default: a new folder under /tmp, removed at the end; 5)
#include "BenchSound.h"
#include "FreshProcess.h"
#include "SilentReport.h"
#include "TempFolder.h"
#include "sound/AdpcmEncoder.h"
#include "sound/ConvertWav.h"
#include "sound/ImaAdpcmTables.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kSamples = 48000000;  // 96 MB of 16-bit samples
constexpr size_t kWavHeaderBytes = 44;

// The encoder loop as it was before the per-step-index rows: the reference that EncodeAdpcm's
// speed is measured against, and whose bytes it must give.
namespace previous {

inline int32_t MaskIf(bool bCondition)
{
    return -static_cast<int32_t>(bCondition);
}

inline int32_t Low16Signed(int32_t v)
{
    return static_cast<int16_t>(static_cast<uint16_t>(v));
}

inline int32_t ReadSample(const uint8_t* p)
{
    return Low16Signed(p[0] | (p[1] << 8));
}

inline uint8_t StepSample(AdpcmState& state, int32_t nSample)
{
    const int32_t diff = nSample - state.predictor;
    const int32_t negative = MaskIf(diff < 0);
    int32_t magnitude = (diff ^ negative) - negative;
    int32_t step = g_imaStepTable[state.stepIndex];

    const int32_t bit4 = MaskIf(magnitude > step);
    int32_t increment = step & bit4;
    magnitude -= step & bit4;
    step >>= 1;
    const int32_t bit2 = MaskIf(magnitude > step);
    increment += step & bit2;
    magnitude -= step & bit2;
    step >>= 1;
    const int32_t bit1 = MaskIf(magnitude > step);
    increment += step & bit1;

    const auto code = static_cast<uint32_t>((negative & 8) | (bit4 & 4) | (bit2 & 2) | (bit1 & 1));
    increment = (increment ^ negative) - negative;
    state.predictor = std::clamp(state.predictor + Low16Signed(increment), -32768, 32767);
    state.stepIndex = std::clamp(state.stepIndex + g_imaIndexTable[code], 0, 88);
    return static_cast<uint8_t>(code);
}

uint32_t EncodeAdpcm(const uint8_t* pData, uint32_t dwLength, uint8_t* pOut)
{
    const uint32_t nBytes = dwLength / 4;
    AdpcmState state;
    for (uint32_t i = 0; i < nBytes; ++i) {
        const uint8_t* pPair = pData + static_cast<size_t>(i) * 4;
        const uint8_t high = StepSample(state, ReadSample(pPair));
        const uint8_t low = StepSample(state, ReadSample(pPair + 2));
        pOut[i] = static_cast<uint8_t>((high << 4) | low);
    }
    return nBytes;
}

}  // namespace previous

void WriteWav(const std::string& path, const std::vector<uint8_t>& data)
{
    const std::string header = bench::WavHeader(static_cast<uint32_t>(data.size()));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// FNV-1a over the bytes, 32 bits, so that the figure passes through a double unchanged.
uint32_t Fingerprint(const uint8_t* p, size_t n)
{
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; ++i) {
        h = (h ^ p[i]) * 16777619u;
    }
    return h;
}

// Measure mode "encode <wav> previous|current": one encoder call over the file's samples.
int MeasureEncode(const std::string& strWav, bool bPrevious)
{
    std::ifstream in(strWav, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(kWavHeaderBytes));
    const std::vector<uint8_t> data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<uint8_t> codes(data.size() / 4 + 1);  // zeroed, so every page is already there
    const auto nLength = static_cast<uint32_t>(data.size());

    const auto start = std::chrono::steady_clock::now();
    const uint32_t nCodes = bPrevious ? previous::EncodeAdpcm(data.data(), nLength, codes.data())
                                      : EncodeAdpcm(data.data(), nLength, codes.data());
    const double dSeconds = bench::SecondsSince(start);

    bench::Report("seconds", dSeconds);
    bench::Report("samples", static_cast<double>(nLength / 2));
    bench::Report("fingerprint", Fingerprint(codes.data(), nCodes));
    return 0;
}

// Measure mode "convert <wav> 0|1": one ConvertWav, timed by the parent from start to exit.
int MeasureConvert(const std::string& strWav, int nAdpcm)
{
    SilentReport<> report(true);
    return ConvertWav(strWav, nAdpcm, report).empty() ? 1 : 0;
}

struct Series {
    std::vector<double> seconds;
    bool bOk = true;

    void Add(const bench::Run& run, double dSeconds)
    {
        bOk = bOk && run.bOk;
        seconds.push_back(dSeconds);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::string(argv[1]) == bench::kMeasure) {
        const std::string strWhat = argv[2];
        if (strWhat == "encode") {
            return MeasureEncode(argv[3], std::string(argv[4]) == "previous");
        }
        if (strWhat == "convert") {
            return MeasureConvert(argv[3], std::atoi(argv[4]));
        }
        return 2;
    }

    // A folder of the caller's keeps what else it holds; a folder of our own goes at the end.
    std::optional<TempFolder> ownFolder;
    std::string folder;
    if (argc > 1) {
        folder = argv[1];
        std::filesystem::create_directories(folder);
    } else {
        ownFolder.emplace("kx905-adpcm-bench");
        if (!ownFolder->Ok()) {
            std::perror("mkdtemp");
            return 1;
        }
        folder = ownFolder->Path();
    }
    const int nRuns = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    const std::string wav = folder + "/bench.wav";
    const std::string ffmpegOut = folder + "/ffmpeg-out.wav";
    {
        const std::vector<uint8_t> data = bench::MakeSoundSamples(kSamples);
        WriteWav(wav, data);
    }

    Series previousLoop, currentLoop, adm, snd, ffmpeg;
    std::vector<double> previousPrints, currentPrints;
    bool bFfmpeg = true;
    const std::vector<std::string> ffmpegArgs = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y",
                                                 "-i", wav, "-c:a", "adpcm_ima_wav", ffmpegOut};
    for (int i = 0; i < nRuns; ++i) {
        // Alternated, so that neither of a pair always runs right after the other.
        for (int j = 0; j < 2; ++j) {
            const bool bPrevious = (i + j) % 2 == 0;
            const bench::Run run = bench::RunSelf({"encode", wav, bPrevious ? "previous" : "current"});
            (bPrevious ? previousLoop : currentLoop).Add(run, run.Figure("seconds"));
            (bPrevious ? previousPrints : currentPrints).push_back(run.Figure("fingerprint"));
        }
        for (int j = 0; j < 2; ++j) {
            if ((i + j) % 2 == 0) {
                const bench::Run run = bench::RunSelf({"convert", wav, "1"});
                adm.Add(run, run.dSeconds);
            } else if (bFfmpeg) {
                const bench::Run run = bench::Spawn(ffmpegArgs);
                bFfmpeg = run.bOk;
                ffmpeg.Add(run, run.dSeconds);
            }
        }
        const bench::Run run = bench::RunSelf({"convert", wav, "0"});
        snd.Add(run, run.dSeconds);
    }

    const bool bSameBytes = previousPrints == currentPrints;
    const double dPrevious = bench::Median(previousLoop.seconds);
    const double dCurrent = bench::Median(currentLoop.seconds);
    std::printf("EncodeAdpcm on %u samples (two tones and noise), each run in a fresh process, %d runs:\n",
                kSamples, nRuns);
    std::printf("  previous loop (reference)  median %.3f s = %6.1f M samples/s\n", dPrevious,
                kSamples / dPrevious / 1e6);
    std::printf("  EncodeAdpcm                median %.3f s = %6.1f M samples/s   %.2f x the reference; "
                "%s\n", dCurrent, kSamples / dCurrent / 1e6, dPrevious / dCurrent,
                bSameBytes ? "the same bytes" : "DIFFERENT BYTES");

    const double dMb = static_cast<double>(kSamples * 2 + kWavHeaderBytes) / 1e6;
    const double dAdm = bench::Median(adm.seconds);
    std::printf("ConvertWav of a %.1f MB 16-bit mono WAV file in the page cache, each run a fresh "
                "process timed from its start to its exit, %d runs:\n", dMb, nRuns);
    if (bFfmpeg) {
        const double dFfmpeg = bench::Median(ffmpeg.seconds);
        std::printf("  ffmpeg -c:a adpcm_ima_wav   median %.3f s\n", dFfmpeg);
        std::printf("  ConvertWav ADPCM (.adm)     median %.3f s   %.2f x ffmpeg's time\n", dAdm,
                    dAdm / dFfmpeg);
    } else {
        std::printf("  ffmpeg: not run (missing or failed), no anchor\n");
        std::printf("  ConvertWav ADPCM (.adm)     median %.3f s\n", dAdm);
    }
    std::printf("  ConvertWav raw (.snd)       median %.3f s\n", bench::Median(snd.seconds));

    if (!ownFolder) {
        for (const std::string& path : {wav, ffmpegOut, folder + "/bench.adm", folder + "/bench.snd"}) {
            std::remove(path.c_str());
        }
    }
    const bool bOk = previousLoop.bOk && currentLoop.bOk && adm.bOk && snd.bOk && bSameBytes;
    return bOk ? 0 : 1;
}
