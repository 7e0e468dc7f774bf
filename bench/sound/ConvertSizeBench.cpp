// Prints how ConvertWav's time grows with the size of the WAV file: raw (".snd") and ADPCM
// (".adm") conversions of 16-bit mono WAV files with 1 MiB, 10 MiB, 100 MiB and 1 GiB of sample
// data, each beside a plain copy of the same data bytes into a new file, made in the same round:
//   dd if=<wav> of=<new file> iflag=skip_bytes skip=44 bs=1M
// dd reads and writes through one buffer of 1 MiB, the plain copy a user would make of the data.
//
// Every run is a fresh process, timed from its start to its exit, and writes a new file, as the
// first conversion of a sound does. The WAV files are in the page cache. After each run its
// output is flushed to the disk and removed, untimed, so that no run pays for the write-back of
// another. The runs of a size go in a new random order each round: what a run leaves behind in
// memory changes the speed of the next, so no run may always follow the same other.
//
// Before each run of 100 MiB and more the benchmark waits a few seconds. A virtual machine gives
// memory that has been free for a moment back to its host (free page reporting), and the first
// write to such a page then costs the host a fault of its own: a run started at once would find
// the pages that the run before it just freed and write into them at several times the speed of
// the memory that a conversion meets when it is the first thing of its kind in a while. The copy
// is the run most helped by that, as a process that holds a buffer of the data's size takes the
// freed pages for the buffer and leaves the fresh ones to the output.
//
// Per size it prints the median time, the median of each run against the copy of its own
// round, the time per MiB of data, and the time per MiB that the size adds over the size below
// it, which stays flat when the cost grows linearly; and the most memory a conversion held.
// The first round, untimed, checks every output: the ".snd" against the copy, the ".adm"
// against EncodeAdpcm over the whole data.
//
// An experiment follows at 1 GiB: the ".snd" conversion's file work alone (the input opened and
// held, the sample data read into one buffer of its size, a new output created and the buffer
// written to it) with one read and one write of the whole data into a new[] buffer, as ConvertWav
// did it before its pieces, with pieces of 1 MiB into that buffer, and with pieces of 1, 2 and
// 4 MiB into a 4 KiB-aligned buffer, each beside the dd copy of its round. From 2 MiB on, Linux
// gives the output's page cache in blocks of 2 MiB, which a virtual machine may first have to
// get back from its host.
// Usage: sound_size_bench [folder] [rounds] [seconds]   (default, or an empty folder argument: a
// new folder under /tmp, removed at the end; 5 rounds; 4 seconds of waiting, 0 for none). Takes
// about 3.5 GiB of disk while it runs.
#include "BenchSound.h"
#include "FreshProcess.h"
#include "SilentReport.h"
#include "TempFolder.h"
#include "common/AlignedBuffer.h"
#include "common/ExclusiveFile.h"
#include "sound/AdpcmEncoder.h"
#include "sound/ConvertWav.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr size_t kWavHeaderBytes = 44;
constexpr uint64_t kSettleFrom = 100 * kMiB;  // the runs that wait before they start

struct Size {
    const char* pszName;
    uint64_t nDataBytes;
};

const Size kSizes[] = {
    {"1 MiB", kMiB},
    {"10 MiB", 10 * kMiB},
    {"100 MiB", 100 * kMiB},
    {"1 GiB", 1024 * kMiB},
};

// An odd number of samples, repeated: the pattern's seams fall anywhere in a file.
constexpr uint32_t kPatternSamples = 1048573;

bool WriteWav(const std::string& strPath, uint64_t nDataBytes, const std::vector<uint8_t>& pattern)
{
    const std::string header = bench::WavHeader(static_cast<uint32_t>(nDataBytes));
    std::ofstream out(strPath, std::ios::binary | std::ios::trunc);
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    for (uint64_t nLeft = nDataBytes; nLeft > 0;) {
        const auto n = static_cast<size_t>(std::min<uint64_t>(nLeft, pattern.size()));
        out.write(reinterpret_cast<const char*>(pattern.data()), static_cast<std::streamsize>(n));
        nLeft -= n;
    }
    return static_cast<bool>(out);
}

// A file's bytes from nOffset on, whole.
std::vector<uint8_t> ReadFrom(const std::string& strPath, uint64_t nOffset)
{
    std::ifstream in(strPath, std::ios::binary);
    in.seekg(0, std::ios::end);
    const auto nEnd = static_cast<uint64_t>(in.tellg());
    std::vector<uint8_t> bytes(nEnd > nOffset ? static_cast<size_t>(nEnd - nOffset) : 0);
    in.seekg(static_cast<std::streamoff>(nOffset));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Writes the file's dirty pages to the disk and removes it, so that the next run neither waits
// for them nor finds the file.
void FlushAndRemove(const std::string& strPath)
{
    const int fd = ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    ::unlink(strPath.c_str());
}

// Measure mode "convert <wav> 0|1": one ConvertWav, timed by the parent from start to exit.
int MeasureConvert(const std::string& strWav, int nAdpcm)
{
    SilentReport<> report(true);
    const bool bOk = !ConvertWav(strWav, nAdpcm, report).empty();
    bench::Report("peak_kib", static_cast<double>(bench::PeakResidentKiB()));
    return bOk ? 0 : 1;
}

// Measure mode "file <wav> <output> <piece bytes, 0 for whole> new|aligned": the ".snd"
// conversion's file work, the data taken from offset 44 to the file's end.
int MeasureFileWork(const std::string& strWav, const std::string& strOutput, uint64_t nPiece, bool bAligned)
{
    ExclusiveFile input;
    const int64_t nLength = input.Open(strWav, ExclusiveFile::Mode::Read) ? input.Length() : -1;
    if (nLength < static_cast<int64_t>(kWavHeaderBytes) || !input.Seek(kWavHeaderBytes)) {
        return 1;
    }
    const auto nData = static_cast<size_t>(nLength) - kWavHeaderBytes;
    const size_t nStep = nPiece == 0 ? nData : static_cast<size_t>(nPiece);
    std::unique_ptr<uint8_t[]> newBytes;
    AlignedBytes alignedBytes;
    uint8_t* pBuffer = nullptr;
    if (bAligned) {
        alignedBytes = AllocateAligned(nData);
        pBuffer = alignedBytes.get();
    } else {
        newBytes.reset(new uint8_t[nData]);
        pBuffer = newBytes.get();
    }
    for (size_t nDone = 0; nDone < nData;) {
        const size_t n = std::min(nStep, nData - nDone);
        if (input.Read(pBuffer + nDone, n) != static_cast<int64_t>(n)) {
            return 1;
        }
        nDone += n;
    }
    ExclusiveFile output;
    if (!output.Open(strOutput, ExclusiveFile::Mode::CreateWrite)) {
        return 1;
    }
    for (size_t nDone = 0; nDone < nData;) {
        const size_t n = std::min(nStep, nData - nDone);
        if (!output.Write(pBuffer + nDone, n)) {
            return 1;
        }
        nDone += n;
    }
    return 0;
}

struct Contender {
    std::string strLabel;
    std::string strOutput;
    std::function<bench::Run()> run;
    std::vector<double> seconds;  // one per round, in round order
    double dPeakKiB = 0.0;
    bool bOk = true;
};

// The runs of one WAV file: the dd copy first, then what is set against it.
struct Group {
    Size size;
    std::string strWav;
    std::vector<Contender> contenders;

    void Add(std::string strLabel, std::string strOutput, std::function<bench::Run()> run)
    {
        contenders.push_back({std::move(strLabel), std::move(strOutput), std::move(run), {}, 0.0, true});
    }
};

double MiBOf(const Size& size)
{
    return static_cast<double>(size.nDataBytes) / static_cast<double>(kMiB);
}

void PrintGroup(const Group& group, const Group* pBelow)
{
    const double dMiB = MiBOf(group.size);
    const std::vector<double>& copy = group.contenders[0].seconds;
    for (size_t k = 0; k < group.contenders.size(); ++k) {
        const Contender& c = group.contenders[k];
        const double dMedian = bench::Median(c.seconds);
        std::printf("    %-22s %7.3f s (%.3f-%.3f)", c.strLabel.c_str(), dMedian, bench::Best(c.seconds),
                    bench::Worst(c.seconds));
        if (k == 0) {
            std::printf("              ");
        } else {
            std::vector<double> ratios;
            for (size_t r = 0; r < c.seconds.size(); ++r) {
                ratios.push_back(c.seconds[r] / copy[r]);
            }
            std::printf("  %5.2f x copy", bench::Median(ratios));
        }
        std::printf("  %6.3f ms/MiB", 1000.0 * dMedian / dMiB);
        if (pBelow != nullptr) {
            const double dBelow = bench::Median(pBelow->contenders[k].seconds);
            std::printf("  %6.3f ms/MiB above %s", 1000.0 * (dMedian - dBelow) / (dMiB - MiBOf(pBelow->size)),
                        pBelow->size.pszName);
        }
        if (c.dPeakKiB > 0.0) {
            std::printf("  peak %.0f MiB", c.dPeakKiB / 1024.0);
        }
        std::printf("%s\n", c.bOk ? "" : "  (FAILED)");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::string(argv[1]) == bench::kMeasure && std::string(argv[2]) == "convert") {
        return MeasureConvert(argv[3], std::atoi(argv[4]));
    }
    if (argc == 7 && std::string(argv[1]) == bench::kMeasure && std::string(argv[2]) == "file") {
        return MeasureFileWork(argv[3], argv[4], std::strtoull(argv[5], nullptr, 10),
                               std::string(argv[6]) == "aligned");
    }

    // A folder of the caller's keeps what else it holds; a folder of our own goes at the end.
    std::optional<TempFolder> ownFolder;
    std::string strDir;
    if (argc > 1 && argv[1][0] != '\0') {
        strDir = argv[1];
        std::filesystem::create_directories(strDir);
    } else {
        ownFolder.emplace("kx905-sound-size-bench");
        if (!ownFolder->Ok()) {
            std::perror("mkdtemp");
            return 1;
        }
        strDir = ownFolder->Path();
    }
    const int nRounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const unsigned nSettleSeconds = argc > 3 ? static_cast<unsigned>(std::max(0, std::atoi(argv[3]))) : 4;

    const auto addCopy = [](Group& group, const std::string& strOutput) {
        const std::vector<std::string> ddArgs = {"dd", "if=" + group.strWav, "of=" + strOutput, "iflag=skip_bytes",
                                                 "skip=44", "bs=1M", "status=none"};
        group.Add("dd copy", strOutput, [ddArgs] { return bench::Spawn(ddArgs); });
    };
    std::vector<Group> groups;
    {
        const std::vector<uint8_t> pattern = bench::MakeSoundSamples(kPatternSamples);
        for (const Size& size : kSizes) {
            const std::string strBase = strDir + "/data-" + std::to_string(size.nDataBytes / kMiB) + "MiB";
            Group group{size, strBase + ".wav", {}};
            if (!WriteWav(group.strWav, size.nDataBytes, pattern)) {
                std::fprintf(stderr, "cannot write %s\n", group.strWav.c_str());
                return 1;
            }
            const std::string strWav = group.strWav;
            addCopy(group, strBase + ".copy");
            group.Add("ConvertWav .snd", strBase + ".snd", [strWav] { return bench::RunSelf({"convert", strWav, "0"}); });
            group.Add("ConvertWav .adm", strBase + ".adm", [strWav] { return bench::RunSelf({"convert", strWav, "1"}); });
            groups.push_back(std::move(group));
        }
    }
    const size_t nSeries = groups.size();
    {
        Group experiment{kSizes[std::size(kSizes) - 1], groups.back().strWav, {}};
        const std::string strWav = experiment.strWav;
        const std::string strBase = strDir + "/file-work";
        addCopy(experiment, strBase + ".copy");
        const auto addWay = [&](const std::string& strLabel, uint64_t nPiece, const char* pszBuffer) {
            const std::string strOutput = strBase + "-" + std::to_string(nPiece) + "-" + pszBuffer + ".snd";
            experiment.Add(strLabel, strOutput, [=] {
                return bench::RunSelf({"file", strWav, strOutput, std::to_string(nPiece), pszBuffer});
            });
        };
        addWay("whole, new[] (before)", 0, "new");
        addWay("1 MiB pieces, new[]", kMiB, "new");
        addWay("1 MiB pieces, aligned", kMiB, "aligned");
        addWay("2 MiB pieces, aligned", 2 * kMiB, "aligned");
        addWay("4 MiB pieces, aligned", 4 * kMiB, "aligned");
        groups.push_back(std::move(experiment));
    }
    ::sync();

    // The untimed first round: every output is checked before it is removed.
    bool bSameBytes = true;
    for (Group& group : groups) {
        for (Contender& c : group.contenders) {
            c.bOk = c.run().bOk;
        }
        const std::vector<uint8_t> data = ReadFrom(group.strWav, kWavHeaderBytes);
        std::vector<uint8_t> codes(data.size() / 4 + 1);
        codes.resize(EncodeAdpcm(data.data(), static_cast<uint32_t>(data.size()), codes.data()));
        for (const Contender& c : group.contenders) {
            const bool bAdm = c.strOutput.size() > 4 && c.strOutput.compare(c.strOutput.size() - 4, 4, ".adm") == 0;
            if (ReadFrom(c.strOutput, 0) != (bAdm ? codes : data)) {
                std::fprintf(stderr, "%s, %s: the output is not what it should be\n", group.size.pszName,
                             c.strLabel.c_str());
                bSameBytes = false;
            }
            FlushAndRemove(c.strOutput);
        }
    }

    std::mt19937 shuffler(905);
    for (int r = 0; r < nRounds; ++r) {
        for (Group& group : groups) {
            std::vector<size_t> order(group.contenders.size());
            std::iota(order.begin(), order.end(), size_t{0});
            std::shuffle(order.begin(), order.end(), shuffler);
            for (const size_t k : order) {
                Contender& c = group.contenders[k];
                if (group.size.nDataBytes >= kSettleFrom) {
                    ::sleep(nSettleSeconds);
                }
                const bench::Run run = c.run();
                c.bOk = c.bOk && run.bOk;
                c.seconds.push_back(run.dSeconds);
                c.dPeakKiB = std::max(c.dPeakKiB, run.Figure("peak_kib"));
                FlushAndRemove(c.strOutput);
            }
        }
    }

    std::printf("ConvertWav of 16-bit mono WAV files (two tones and noise) in the page cache beside a copy of the "
                "same data bytes (dd bs=1M), each run a fresh process from its start to its exit that writes a new "
                "file, %d rounds, %u s of rest before each run of 100 MiB and more:\n",
                nRounds, nSettleSeconds);
    std::printf("  (seconds: median (best-worst); median of each run against the copy of its round; median per "
                "MiB of data; per MiB that the size adds over the size below; most memory held)\n");
    for (size_t i = 0; i < nSeries; ++i) {
        std::printf("  %s of sample data:\n", groups[i].size.pszName);
        PrintGroup(groups[i], i > 0 ? &groups[i - 1] : nullptr);
    }
    std::printf("  the outputs %s\n", bSameBytes ? "are right (.snd equal to the copy, .adm to EncodeAdpcm)"
                                                 : "ARE NOT RIGHT");
    std::printf("experiment: the .snd conversion's file work alone at %s, one read and one write of the whole "
                "(as before) or in pieces:\n",
                groups.back().size.pszName);
    PrintGroup(groups.back(), nullptr);

    bool bOk = bSameBytes;
    for (const Group& group : groups) {
        for (const Contender& c : group.contenders) {
            bOk = bOk && c.bOk;
        }
    }
    if (!ownFolder) {
        for (size_t i = 0; i < nSeries; ++i) {
            ::unlink(groups[i].strWav.c_str());
        }
    }
    return bOk ? 0 : 1;
}
