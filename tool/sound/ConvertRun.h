// The Convert run, without any window: it converts every listed WAV file,
// reports its progress and log, and can move each converted file into the list of files for
// the image.
#pragma once

#include "common/ExclusiveFile.h"
#include "common/RunOutcome.h"
#include "common/RunReport.h"
#include "common/WorkerClock.h"

#include <cstdint>
#include <functional>
#include <string>

// What a conversion reports beyond what every run does, and the lists it works on.
class IConvertReport : public IRunReport {
public:
    // The WAV files to convert, and the list that converted files move into.
    virtual IFileRows& Inputs() = 0;
    virtual IFileRows& Outputs() = 0;

    // The run has gone through its list: what it showed last is to be seen at once.
    virtual void Finished() = 0;
};

// The settings of one conversion, taken once when the worker starts.
struct ConvertSettings {
    bool bAdpcm = false;     // ".adm" files, else raw ".snd" files
    bool bAutoMove = false;  // each converted file moves into the Outputs list
};

// A file's size in bytes, 0 when it cannot be had.
using FileSizeQuery = std::function<uint64_t(const std::string& strPath)>;

class ConvertRun {
public:
    // The run weighs its files by fileSize: by what an exclusive open finds, unless a test or
    // a benchmark gives sizes of its own.
    ConvertRun(IConvertReport& report, IWorkerClock& clock,
               FileSizeQuery fileSize = ExclusiveFileSize);

    // Converts the rows of the Inputs list as they are now, in list order: ".adm" files when
    // bAdpcm is set, raw ".snd" files otherwise. With bAutoMove each converted row leaves the
    // Inputs list and its output is appended to the Outputs list. The settings hold for the
    // whole run. A row that fails is reported by ConvertWav and passed over; the run goes on.
    // No row may write over a listed input or the output of an earlier row of the same run.
    //
    // The rows are taken once, at the start, and the run removes a row by the identity the
    // list gave it: rows that the user adds or removes meanwhile neither change what is
    // converted nor make the run remove another row.
    //
    // Completed when every row was converted, and after the message that there is no list;
    // Failed when a row was passed over.
    RunOutcome Run(const ConvertSettings& settings);

private:
    void ShowProgress(uint64_t nDone, uint64_t nTotal, int nMax, int64_t nStartSeconds);
    void EndRun();

    IConvertReport& m_report;
    IWorkerClock& m_clock;
    FileSizeQuery m_fileSize;
};
