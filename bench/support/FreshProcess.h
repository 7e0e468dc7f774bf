// Measurements in fresh processes, for the benchmark programs.
//
// A user meets each run as the first of its kind in a new session, and the first run of a
// process can differ from the later ones: glibc serves a program's first large buffers from
// mmap and only later from its heap, and the kernel copies into the two at very different
// speeds. So a benchmark starts itself again for every timed run ("measure mode"), and times
// the programs it compares with (cat, ffmpeg) the same way, from their start to their exit.
//
// A run in measure mode prints its figures on stdout as "name value" lines, which the parent
// reads back with RunSelf.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

// The first argument that puts a benchmark program into measure mode.
inline constexpr char kMeasure[] = "--measure";

inline double SecondsSince(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1.0 : values[values.size() / 2];
}

inline double Best(const std::vector<double>& values)
{
    return values.empty() ? -1.0 : *std::min_element(values.begin(), values.end());
}

inline double Worst(const std::vector<double>& values)
{
    return values.empty() ? -1.0 : *std::max_element(values.begin(), values.end());
}

// VmHWM of /proc/self/status: the most memory the process has held, in KiB.
inline long PeakResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string strLine;
    while (std::getline(status, strLine)) {
        if (strLine.rfind("VmHWM:", 0) == 0) {
            return std::strtol(strLine.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

// What one run printed, and how long it took from its start to its exit.
struct Run {
    bool bOk = false;  // started, exited with 0
    double dSeconds = 0.0;
    std::map<std::string, double> figures;

    double Figure(const std::string& strName) const
    {
        const auto it = figures.find(strName);
        return it != figures.end() ? it->second : -1.0;
    }
};

// Starts argv[0] (looked up on PATH) with the arguments and waits for it. With strStdout, the
// program's output goes to that file (created or truncated, as a shell's '>' does); with
// bCapture, it is read back as "name value" lines; otherwise it goes where ours goes.
inline Run Spawn(const std::vector<std::string>& args, const std::string& strStdout = {},
                 bool bCapture = false)
{
    Run run;
    std::vector<char*> argv;
    for (const std::string& s : args) {
        argv.push_back(const_cast<char*>(s.c_str()));
    }
    argv.push_back(nullptr);

    int pipeFds[2] = {-1, -1};
    if (bCapture && ::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!strStdout.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, strStdout.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    } else if (bCapture) {
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    }

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const bool bStarted = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    std::string strOutput;
    if (bCapture) {
        ::close(pipeFds[1]);
        char buffer[4096];
        ssize_t n = 0;
        while (bStarted && (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) {
            strOutput.append(buffer, static_cast<size_t>(n));
        }
        ::close(pipeFds[0]);
    }
    int status = 0;
    if (!bStarted || ::waitpid(pid, &status, 0) != pid) {
        return run;
    }
    run.dSeconds = SecondsSince(start);
    run.bOk = WIFEXITED(status) && WEXITSTATUS(status) == 0;

    std::istringstream lines(strOutput);
    std::string strName;
    double dValue = 0.0;
    while (lines >> strName >> dValue) {
        run.figures[strName] = dValue;
    }
    return run;
}

// This program again, in measure mode, with the arguments after kMeasure.
inline Run RunSelf(const std::vector<std::string>& args)
{
    std::vector<std::string> all = {"/proc/self/exe", kMeasure};
    all.insert(all.end(), args.begin(), args.end());
    return Spawn(all, {}, true);
}

// One figure of a run in measure mode, for the parent to read.
inline void Report(const char* pszName, double dValue)
{
    std::printf("%s %.17g\n", pszName, dValue);
}

}  // namespace bench
