#include "sound/ConvertWav.h"

#include "common/AlignedBuffer.h"
#include "common/ExclusiveFile.h"
#include "common/LittleEndian.h"
#include "common/TextFormat.h"
#include "common/RunReport.h"
#include "sound/AdpcmEncoder.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

constexpr char kCanNotOpen[] = "Can not open \"%s\"";
constexpr char kFailedRead[] = "Faild read data from \"%s\"";
constexpr char kUnsupportedFormat[] = "Error, Unsupport Wave Format";
constexpr char kAdpcmOnlyMono16[] = "Err, ADPCM support only 16bit PCM MONO";
constexpr char kNoMemory[] = "Not enough memory to convert \"%s\"";
constexpr char kCanNotWrite[] = "Can not write \"%s\"";
constexpr char kCanNotWriteOverInput[] = "Can not write \"%s\", it is the input file";
constexpr char kCanNotWriteAgain[] = "Can not write \"%s\", it was written by this run already";
constexpr char kCanNotWriteOverListed[] = "Can not write \"%s\", it is listed for conversion";

constexpr uint16_t kFormatPcm = 1;
constexpr uint32_t kCanonicalFmtSize = 16;
constexpr uint64_t kFirstChunkOffset = 12;  // behind "RIFF", its size and "WAVE"
constexpr size_t kChunkHeaderSize = 8;


WAV_HEADER ParseWavHeader(const uint8_t* p)
{
    WAV_HEADER h{};
    std::memcpy(h.riffId, p + 0, 4);
    h.riffSize = GetLe32(p + 4);
    std::memcpy(h.waveId, p + 8, 4);
    std::memcpy(h.fmtId, p + 12, 4);
    h.fmtSize = GetLe32(p + 16);
    h.formatTag = GetLe16(p + 20);
    h.channels = GetLe16(p + 22);
    h.sampleRate = GetLe32(p + 24);
    h.byteRate = GetLe32(p + 28);
    h.blockAlign = GetLe16(p + 32);
    h.bitsPerSample = GetLe16(p + 34);
    std::memcpy(h.dataId, p + 36, 4);
    h.dataSize = GetLe32(p + 40);
    return h;
}

// Identifiers are compared byte for byte, letter case included.
bool IdIs(const char (&id)[4], const char* pszExpected)
{
    return std::memcmp(id, pszExpected, 4) == 0;
}

struct SampleData {
    uint64_t nOffset = 0;
    uint32_t nLength = 0;
};

enum class Locate { Found, NoDataChunk, ReadFailed };

// Where the sample data lies, and how much of what the header claims is really in the file.
Locate LocateSampleData(ExclusiveFile& input, const WAV_HEADER& header, SampleData& where)
{
    const int64_t nFileLength = input.Length();
    if (nFileLength < 0) {
        return Locate::ReadFailed;
    }
    const auto nFileSize = static_cast<uint64_t>(nFileLength);

    const bool bCanonical = header.fmtSize == kCanonicalFmtSize;
    uint64_t nClaimed = 0;
    if (bCanonical && IdIs(header.dataId, "data")) {
        where.nOffset = kWavHeaderSize;
        nClaimed = header.dataSize;
    } else {
        // Walk the chunks from the first one ("fmt ") to "data". Chunk bodies are padded to
        // an even length.
        uint64_t nPos = kFirstChunkOffset;
        for (;;) {
            if (nFileSize < nPos + kChunkHeaderSize) {
                if (!bCanonical) {
                    return Locate::NoDataChunk;
                }
                // No chunk is named "data": behind a 16-byte "fmt " the canonical header is
                // taken as it stands, whatever the name at offset 36.
                where.nOffset = kWavHeaderSize;
                nClaimed = header.dataSize;
                break;
            }
            uint8_t chunk[kChunkHeaderSize];
            if (!input.Seek(nPos) || input.Read(chunk, sizeof chunk) != static_cast<int64_t>(sizeof chunk)) {
                return Locate::ReadFailed;
            }
            const uint32_t nBodySize = GetLe32(chunk + 4);
            if (std::memcmp(chunk, "data", 4) == 0) {
                where.nOffset = nPos + kChunkHeaderSize;
                nClaimed = nBodySize;
                break;
            }
            nPos += kChunkHeaderSize + nBodySize + (nBodySize & 1u);
        }
    }

    // A header may promise more than the file holds (a cut-off copy, a recorder that never
    // filled the size in): convert what is there and never reserve memory for the rest.
    const uint64_t nPresent = nFileSize > where.nOffset ? nFileSize - where.nOffset : 0;
    where.nLength = static_cast<uint32_t>(std::min(nClaimed, nPresent));
    return Locate::Found;
}

// Reads nCount bytes into pBuffer, a piece at a time. False when fewer arrive.
bool ReadInPieces(ExclusiveFile& input, uint8_t* pBuffer, size_t nCount)
{
    for (size_t nDone = 0; nDone < nCount;) {
        const size_t nPiece = std::min(kSoundPieceBytes, nCount - nDone);
        if (input.Read(pBuffer + nDone, nPiece) != static_cast<int64_t>(nPiece)) {
            return false;
        }
        nDone += nPiece;
    }
    return true;
}

// Writes nCount bytes from pBytes, a piece at a time. False on a write failure.
bool WriteInPieces(ExclusiveFile& output, const uint8_t* pBytes, size_t nCount)
{
    for (size_t nDone = 0; nDone < nCount;) {
        const size_t nPiece = std::min(kSoundPieceBytes, nCount - nDone);
        if (!output.Write(pBytes + nDone, nPiece)) {
            return false;
        }
        nDone += nPiece;
    }
    return true;
}

// Encodes nCount bytes of sample data a piece at a time, in one encoder state from the first
// piece to the last, and writes each piece's codes before the next piece is encoded. pCodes
// holds one piece's codes. False on a write failure.
bool EncodeInPieces(ExclusiveFile& output, const uint8_t* pSamples, size_t nCount, uint8_t* pCodes)
{
    AdpcmState state;
    for (size_t nDone = 0; nDone < nCount;) {
        const size_t nPiece = std::min(kSoundPieceBytes, nCount - nDone);
        const uint32_t nCodes = EncodeAdpcmPiece(state, pSamples + nDone, static_cast<uint32_t>(nPiece), pCodes);
        if (!output.Write(pCodes, nCodes)) {
            return false;
        }
        nDone += nPiece;
    }
    return true;
}

bool IsOneOf(const FileStamp& file, const std::vector<FileStamp>& files)
{
    return std::any_of(files.begin(), files.end(),
                       [&file](const FileStamp& other) { return file.IsSameFile(other); });
}

// Whether an earlier row of the run made this output of another input than this one. An input
// listed twice gives its output the same bytes again, and nothing is lost.
bool IsAnotherInputsOutput(const FileStamp& output, const FileStamp& input,
                           const std::vector<ConvertRunFiles::Written>& written)
{
    return std::any_of(written.begin(), written.end(), [&](const ConvertRunFiles::Written& earlier) {
        return earlier.output.IsSameFile(output) && !earlier.input.IsSameFile(input);
    });
}

// The message that refuses an output path before anything is created, or empty text when the
// output may be written: it must replace neither the input, under its own name or through a
// link, nor, within a run, what an earlier row made of another input or a file still to be
// converted.
std::string OutputRefusal(const std::string& strOutPath, const FileStamp& input,
                          const ConvertRunFiles* pRunFiles)
{
    FileStamp existing;
    if (!StampOfPath(strOutPath, existing)) {
        return {};
    }
    if (existing.IsSameFile(input)) {
        return FormatText(kCanNotWriteOverInput, strOutPath.c_str());
    }
    if (pRunFiles != nullptr && IsAnotherInputsOutput(existing, input, pRunFiles->written)) {
        return FormatText(kCanNotWriteAgain, strOutPath.c_str());
    }
    if (pRunFiles != nullptr && IsOneOf(existing, pRunFiles->inputs)) {
        return FormatText(kCanNotWriteOverListed, strOutPath.c_str());
    }
    return {};
}

// Writes an output's bytes into the file just created for it. False on a write failure.
using OutputBytes = std::function<bool(ExclusiveFile& output)>;

// Creates the output and writes to it what writeBytes gives. Returns the output's path, or empty
// text with a message when it was refused, could not be created or not written whole (it is then
// removed again). A written output joins the run's files.
std::string WriteOutput(const std::string& strOutPath, const OutputBytes& writeBytes,
                        const FileStamp& input, ConvertRunFiles* pRunFiles,
                        IRunReport& report)
{
    const std::string strRefusal = OutputRefusal(strOutPath, input, pRunFiles);
    if (!strRefusal.empty()) {
        report.ShowMessage(strRefusal);
        return {};
    }
    ExclusiveFile output;
    if (!output.Open(strOutPath, ExclusiveFile::Mode::CreateWrite)) {
        report.ShowMessage(FormatText(kCanNotWrite, strOutPath.c_str()));
        return {};
    }
    // Some file systems tell a write error only when the file is closed: the output counts as
    // written once its close has succeeded (a failed close has taken it back already).
    FileStamp written;
    if (!writeBytes(output) || !output.Stamp(written) || !output.CloseWritten()) {
        output.Discard();
        report.ShowMessage(FormatText(kCanNotWrite, strOutPath.c_str()));
        return {};
    }
    if (pRunFiles != nullptr) {
        pRunFiles->written.push_back({written, input});
    }
    return strOutPath;
}

}  // namespace

std::string SoundOutputPath(const std::string& strWavPath, const char* pszExtension)
{
    // A '.' in a folder name is no extension: cutting there would write into another folder.
    const std::string strFileName = FileNamePart(strWavPath);
    const auto nDot = FindLastChar(strFileName, '.');
    if (nDot == std::string::npos) {
        return strWavPath + "." + pszExtension;
    }
    const size_t nKeep = strWavPath.size() - strFileName.size() + nDot + 1;
    return strWavPath.substr(0, nKeep) + pszExtension;
}

std::string ConvertWav(std::string strWavPath, int nAdpcm, IRunReport& report,
                       ConvertRunFiles* pRunFiles)
{
    const char* pszPath = strWavPath.c_str();

    ExclusiveFile input;
    FileStamp inputStamp;
    if (!input.Open(strWavPath, ExclusiveFile::Mode::Read) || !input.Stamp(inputStamp)) {
        report.ShowMessage(FormatText(kCanNotOpen, pszPath));
        return {};
    }

    uint8_t rawHeader[kWavHeaderSize];
    if (input.Read(rawHeader, sizeof rawHeader) != static_cast<int64_t>(sizeof rawHeader)) {
        report.ShowMessage(FormatText(kFailedRead, pszPath));
        return {};
    }
    const WAV_HEADER header = ParseWavHeader(rawHeader);
    if (!IdIs(header.riffId, "RIFF") || !IdIs(header.waveId, "WAVE") || !IdIs(header.fmtId, "fmt ") ||
        header.formatTag != kFormatPcm) {
        report.ShowMessage(kUnsupportedFormat);
        return {};
    }
    if (nAdpcm != 0 && (header.channels != 1 || header.bitsPerSample != 16)) {
        report.ShowMessage(kAdpcmOnlyMono16);
        return {};
    }

    SampleData where;
    switch (LocateSampleData(input, header, where)) {
    case Locate::Found:
        break;
    case Locate::NoDataChunk:
        report.ShowMessage(kUnsupportedFormat);
        return {};
    case Locate::ReadFailed:
        report.ShowMessage(FormatText(kFailedRead, pszPath));
        return {};
    }

    const AlignedBytes samples = AllocateAligned(where.nLength);
    if (!samples) {
        report.ShowMessage(FormatText(kNoMemory, pszPath));
        return {};
    }
    if (!input.Seek(where.nOffset) || !ReadInPieces(input, samples.get(), where.nLength)) {
        report.ShowMessage(FormatText(kFailedRead, pszPath));
        return {};
    }

    if (nAdpcm == 0) {
        // The input stays held until its copy is written.
        return WriteOutput(
            SoundOutputPath(strWavPath, "snd"),
            [&](ExclusiveFile& output) { return WriteInPieces(output, samples.get(), where.nLength); },
            inputStamp, pRunFiles, report);
    }

    const AlignedBytes codes = AllocateAligned(kSoundPieceBytes / 4);
    if (!codes) {
        report.ShowMessage(FormatText(kNoMemory, pszPath));
        return {};
    }
    input.Close();
    return WriteOutput(
        SoundOutputPath(strWavPath, "adm"),
        [&](ExclusiveFile& output) { return EncodeInPieces(output, samples.get(), where.nLength, codes.get()); },
        inputStamp, pRunFiles, report);
}
