// One WAV file into one device sound file, written next to it:
//   raw mode   -> ".snd", the sample-data bytes unchanged;
//   ADPCM mode -> ".adm", the 4-bit code stream of EncodeAdpcm (16-bit mono input only).
// Neither output has a header.
#pragma once

#include "common/ExclusiveFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class IRunReport;

// The first 44 bytes of a WAV file, fields in host order (the file holds them little-endian).
struct WAV_HEADER {
    char riffId[4];          // "RIFF"
    uint32_t riffSize;
    char waveId[4];          // "WAVE"
    char fmtId[4];           // "fmt "
    uint32_t fmtSize;        // 16 in the canonical layout
    uint16_t formatTag;      // 1: uncompressed PCM
    uint16_t channels;
    uint32_t sampleRate;
    uint32_t byteRate;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    char dataId[4];          // "data" in the canonical layout
    uint32_t dataSize;
};

constexpr size_t kWavHeaderSize = 44;

// The sample data passes through its one buffer in pieces of this size: it is read into the
// buffer a piece at a time, and written from it, or encoded and its codes written, a piece at a
// time. For a write of 2 MiB or more, Linux gives the output's page cache in blocks of 2 MiB; a
// virtual machine hands free blocks of that size back to its host, and the first write into each
// then waits for the host to supply its memory again. The write of a 1 GiB ".snd" in one call
// took four times as long as in writes of 1 MiB, whose pages come from memory the machine still
// holds. The buffer itself stays whole: a ".snd" output is created only once all of its input
// has been read. An ".adm" output's codes go through a buffer of one piece's codes, each piece's
// written before the next piece is encoded. A whole number of sample pairs, so that no code byte
// straddles two pieces.
constexpr size_t kSoundPieceBytes = size_t{1} << 20;

// The files of one Convert run that none of its outputs may replace.
struct ConvertRunFiles {
    // An output written so far, and the input it was made from.
    struct Written {
        FileStamp output;
        FileStamp input;
    };

    std::vector<FileStamp> inputs;  // every listed input, taken when the run starts
    std::vector<Written> written;
};

// The output's path: the text after the last '.' of the file's own name (a multibyte-aware
// search) replaced by pszExtension, or '.' and pszExtension appended when the file name has no
// '.'. The output always stays in the input's folder: "/a.b/c" gives "/a.b/c.snd".
std::string SoundOutputPath(const std::string& strWavPath, const char* pszExtension);

// Converts strWavPath (multibyte text) in raw mode (nAdpcm 0) or ADPCM mode (nAdpcm 1).
// Returns the output's full path, or empty text when no output was made.
//
// The input is read from the canonical layout (a 16-byte "fmt " chunk followed directly by the
// "data" chunk); any other layout is read by walking its chunks to "data", and a 16-byte
// "fmt " chunk whose file holds no chunk named "data" is read as the canonical layout. Only
// sample bytes that are in the file are converted, however many the header promises.
//
// Every refusal and failure is shown through report.ShowMessage. An output is refused before it
// is created when its path names the input itself (a link to it included) or, within a Convert
// run, another input of the run or the output that an earlier row made of another input
// (pRunFiles; a written output is added to it). The same input listed again, by any of its
// names, is converted again: its output gets the same bytes. An output that could not be
// written whole is removed again. The input and the output are held without sharing; the
// input is released before an ".adm" output is created, and held while a ".snd" output is
// written. The sample data is read whole into one buffer before any output is created.
std::string ConvertWav(std::string strWavPath, int nAdpcm, IRunReport& report,
                       ConvertRunFiles* pRunFiles = nullptr);
