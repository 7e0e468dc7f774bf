// The Convert run of the ADPCM page, without any window: it converts every listed WAV file,
// reports progress in the shared bar and labels and in the page's log, and can move each
// converted file into the FileSystem page's list.
#pragma once

#include "common/WorkerClock.h"
#include "common/WorkerView.h"

#include <cstdint>
#include <string>

// What the run may do to the main dialog. Every call is carried to the user-interface thread
// and has taken effect there when it returns (IWorkerView).
class IConvertView : public IWorkerView {
public:
    // The ADPCM page's list of WAV files and the FileSystem page's list.
    virtual IFileListView& AdpcmList() = 0;
    virtual IFileListView& FileSystemList() = 0;

    // Repaints at once the progress bar, the size label, the time label and the ADPCM list.
    virtual void RedrawAfterRun() = 0;

    // The file's size in bytes, from opening it for reading without sharing and closing it at
    // once; 0 when it cannot be opened. Real views return ExclusiveFileSize(strPath).
    virtual uint64_t FileSize(const std::string& strPath) = 0;
};

// The size of a file that ExclusiveFile can open for reading, 0 otherwise. Reads nothing.
uint64_t ExclusiveFileSize(const std::string& strPath);

// The dialog's settings as one conversion uses them, taken once when the worker starts.
struct ConvertSettings {
    bool bAdpcm = false;     // m_bAdpcm: ".adm" files, else raw ".snd" files
    bool bAutoMove = false;  // m_bAutoMoveToFileSystem
};

class ConvertRun {
public:
    ConvertRun(IConvertView& view, IWorkerClock& clock);

    // Converts the rows of the ADPCM list as they are now, in list order: ".adm" files when
    // bAdpcm is set, raw ".snd" files otherwise. With bAutoMove each converted row leaves the
    // ADPCM list and its output is appended to the FileSystem list. The settings hold for the
    // whole run. A row that fails is reported by ConvertWav and passed over; the run goes on.
    // No row may write over a listed input or the output of an earlier row of the same run.
    //
    // The rows are taken once, at the start, and the run removes a row by the identity the
    // list gave it: rows that the user adds or removes meanwhile neither change what is
    // converted nor make the run remove another row.
    void Run(const ConvertSettings& settings);

private:
    void ShowProgress(uint64_t nDone, uint64_t nTotal, int nMax, int64_t nStartSeconds);
    void EndRun();

    IConvertView& m_view;
    IWorkerClock& m_clock;
};
