// Times a Create of 200 files of 2.5 MB against `cat` of the same files into one file.
//
// Both write through the page cache into the same folder, each after a sync(), so the figure
// compares the run's own cost (layout pass, per-file headers and names, copying) with the
// plainest possible copy. cat copies inside the kernel (copy_file_range); the run reads and
// writes through one 1 MiB buffer.
// Usage: sfs_create_bench [folder] [rounds]   (default: a new folder under /tmp, 5 rounds)
#include "SilentView.h"
#include "download/ExclusiveFile.h"
#include "download/TextFormat.h"
#include "sfs/CreateRun.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kFiles = 200;
constexpr size_t kFileSize = 2621440;  // 2.5 MB

class BenchList : public IFileListView {
public:
    std::vector<FileListRow> TakeRows() override { return rows; }
    void RemoveRow(uint64_t) override {}
    void AddRow(const std::string&) override {}
    std::vector<FileListRow> rows;
};

class SilentCreateView : public SilentView<ICreateView> {
public:
    IFileListView& FileSystemList() override { return list; }
    void HandOverToDownload(const std::string&, const std::string&) override {}
    void UpdateDataFromControls() override {}
    BenchList list;
};

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double TimeCreate(SilentCreateView& view, const std::string& strImage)
{
    ::sync();  // neither side pays for the other's write-back
    SystemWorkerClock clock;
    const auto t0 = std::chrono::steady_clock::now();
    if (CreateFsRun(view, clock).Run({strImage, 0x00020000, false}) != CreateFsRun::kExitDone) {
        std::exit(1);
    }
    return Seconds(t0);
}

// `cat f1 ... f200 > out`, started directly (no shell) with its output redirected.
double TimeCat(const std::vector<std::string>& paths, const std::string& strOut)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("cat"));
    for (const auto& p : paths) {
        argv.push_back(const_cast<char*>(p.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, strOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::sync();
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    int status = 0;
    if (posix_spawnp(&pid, "cat", &actions, nullptr, argv.data(), environ) != 0 ||
        waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "cat failed\n");
        std::exit(1);
    }
    const double s = Seconds(t0);
    posix_spawn_file_actions_destroy(&actions);
    return s;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    std::string strDir;
    if (argc > 1) {
        strDir = argv[1];
        std::filesystem::create_directories(strDir);
    } else {
        char templ[] = "/tmp/kx905-sfs-bench-XXXXXX";
        if (::mkdtemp(templ) == nullptr) {
            return 1;
        }
        strDir = templ;
    }
    const int nRounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    SilentCreateView view;
    std::vector<std::string> paths;
    std::vector<unsigned char> bytes(kFileSize);
    for (int i = 0; i < kFiles; ++i) {
        for (size_t j = 0; j < kFileSize; ++j) {
            bytes[j] = static_cast<unsigned char>(i * 31 + j * 7);
        }
        paths.push_back(FormatText("%s/sound%03d.adm", strDir.c_str(), i));
        ExclusiveFile f;
        if (!f.Open(paths.back(), ExclusiveFile::Mode::CreateWrite) || !f.Write(bytes.data(), bytes.size())) {
            std::fprintf(stderr, "cannot write %s\n", paths.back().c_str());
            return 1;
        }
        view.list.rows.push_back({static_cast<uint64_t>(i + 1), paths.back()});
    }
    const std::string strImage = strDir + "/sfs.bin";
    const std::string strCat = strDir + "/cat.bin";
    ::sync();

    // One untimed round of each warms the cache and the output files' blocks alike.
    TimeCreate(view, strImage);
    TimeCat(paths, strCat);

    std::vector<double> create, cat;
    for (int r = 0; r < nRounds; ++r) {
        // Alternate the order so neither always follows the other's write-back.
        if (r % 2 == 0) {
            create.push_back(TimeCreate(view, strImage));
            cat.push_back(TimeCat(paths, strCat));
        } else {
            cat.push_back(TimeCat(paths, strCat));
            create.push_back(TimeCreate(view, strImage));
        }
    }

    const double dMb = static_cast<double>(kFiles) * static_cast<double>(kFileSize) / 1e6;
    std::printf("Create of %d files x %zu bytes (%.0f MB), %d rounds\n", kFiles, kFileSize, dMb, nRounds);
    std::printf("  Create: best %.3f s, median %.3f s (%.0f MB/s)\n",
                *std::min_element(create.begin(), create.end()), Median(create), dMb / Median(create));
    std::printf("  cat:    best %.3f s, median %.3f s (%.0f MB/s)\n",
                *std::min_element(cat.begin(), cat.end()), Median(cat), dMb / Median(cat));
    std::printf("  Create / cat (median): %.2f\n", Median(create) / Median(cat));

    if (argc <= 1) {
        std::filesystem::remove_all(strDir);
    }
    return 0;
}
