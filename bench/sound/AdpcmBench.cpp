// Prints the speed of EncodeAdpcm, and the time ConvertWav takes for a 96 MB 16-bit mono WAV
// file next to the time of `ffmpeg -i in.wav -c:a adpcm_ima_wav out.wav` on the same file.
//
// The signal is two tones and noise, so that the encoder's comparisons go either way as they
// do on real sound. Every figure is the best of several rounds with the WAV file in the page
// cache; ffmpeg is started directly (no shell) and timed from start to exit.
// Usage: adpcm_bench [folder]   (default: a new folder under /tmp, removed at the end)
#include "SilentView.h"
#include "sound/AdpcmEncoder.h"
#include "sound/ConvertWav.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr uint32_t kSamples = 48000000;  // 96 MB of 16-bit samples
constexpr int kEncodeRounds = 5;
constexpr int kFileRounds = 3;


std::vector<uint8_t> MakeSamples()
{
    std::vector<uint8_t> data(static_cast<size_t>(kSamples) * 2);
    std::mt19937 random(905);
    std::normal_distribution<double> noise(0.0, 1500.0);
    for (uint32_t i = 0; i < kSamples; ++i) {
        const double v = 11000.0 * std::sin(i * 0.0143) + 7000.0 * std::sin(i * 0.291) + noise(random);
        const auto s = static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
        data[2 * static_cast<size_t>(i)] = static_cast<uint8_t>(s & 0xFF);
        data[2 * static_cast<size_t>(i) + 1] = static_cast<uint8_t>((s >> 8) & 0xFF);
    }
    return data;
}

void PutLe(std::string& out, uint32_t v, int nBytes)
{
    for (int i = 0; i < nBytes; ++i) {
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

void WriteWav(const std::string& path, const std::vector<uint8_t>& data)
{
    const auto nData = static_cast<uint32_t>(data.size());
    std::string header = "RIFF";
    PutLe(header, 36 + nData, 4);
    header += "WAVEfmt ";
    PutLe(header, 16, 4);
    PutLe(header, 1, 2);          // PCM
    PutLe(header, 1, 2);          // mono
    PutLe(header, 44100, 4);
    PutLe(header, 88200, 4);
    PutLe(header, 2, 2);
    PutLe(header, 16, 2);
    header += "data";
    PutLe(header, nData, 4);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

template <typename Fn>
double Best(int nRounds, Fn fn)
{
    double best = 1e30;
    for (int i = 0; i < nRounds; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!fn()) {
            return -1.0;
        }
        best = std::min(best, Seconds(t0));
    }
    return best;
}

// Runs ffmpeg with these arguments; false when it is missing or fails.
bool RunFfmpeg(const std::string& in, const std::string& out)
{
    const char* argv[] = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y",
                          "-i", in.c_str(), "-c:a", "adpcm_ima_wav", out.c_str(), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
        return false;
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) {
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string folder;
    bool bOwnFolder = false;
    if (argc > 1) {
        folder = argv[1];
    } else {
        char templ[] = "/tmp/kx905-adpcm-bench-XXXXXX";
        if (::mkdtemp(templ) == nullptr) {
            std::perror("mkdtemp");
            return 1;
        }
        folder = templ;
        bOwnFolder = true;
    }

    const std::vector<uint8_t> data = MakeSamples();
    std::vector<uint8_t> codes(data.size() / 4 + 1);
    uint32_t nCodes = 0;
    const double encode = Best(kEncodeRounds, [&] {
        nCodes = EncodeAdpcm(data.data(), static_cast<uint32_t>(data.size()), codes.data());
        return true;
    });
    std::printf("EncodeAdpcm: %u samples in %.3f s = %.1f M samples/s (%u bytes out)\n", kSamples, encode,
                kSamples / encode / 1e6, nCodes);

    const std::string wav = folder + "/bench.wav";
    WriteWav(wav, data);
    const double mbytes = static_cast<double>(data.size() + 44) / 1e6;
    SilentView<IWorkerView> view;
    const double adm = Best(kFileRounds, [&] { return !ConvertWav(wav, 1, view).empty(); });
    const double snd = Best(kFileRounds, [&] { return !ConvertWav(wav, 0, view).empty(); });
    std::printf("ConvertWav, %.1f MB 16-bit mono WAV: ADPCM (.adm) %.3f s, raw (.snd) %.3f s\n", mbytes, adm, snd);

    const double ffmpeg = Best(kFileRounds, [&] { return RunFfmpeg(wav, folder + "/ffmpeg-out.wav"); });
    if (ffmpeg < 0) {
        std::printf("ffmpeg: not run (missing or failed); no baseline\n");
    } else {
        std::printf("ffmpeg -i in.wav -c:a adpcm_ima_wav out.wav: %.3f s; ConvertWav ADPCM takes %.2f of that "
                    "(1/%.1f)\n", ffmpeg, adm / ffmpeg, ffmpeg / adm);
    }

    if (bOwnFolder) {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    } else {
        for (const char* name : {"/bench.wav", "/bench.adm", "/bench.snd", "/ffmpeg-out.wav"}) {
            std::remove((folder + name).c_str());
        }
    }
    return (adm < 0 || snd < 0) ? 1 : 0;
}
