// The Simple FileSystem image: the entry record CSimpleFS, the entry-name rule and the layout.
//
// An image is a chain of 16-byte headers, then a pool of NUL-terminated names, then the
// files' bytes, packed back to back. Every pointer in it is an absolute address for the place
// in flash where the image will sit (the base B), so the device can walk the chain in place.
// All addresses are taken modulo 2^32; whether an image fits below the end of the address
// space is the caller's question (SfsImageFits).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One header's four values while the image is laid out. Construction sets nothing (a record
// is always filled before it is read); `CSimpleFS rec{}` gives a zeroed one where that matters.
class CSimpleFS {
public:
    CSimpleFS() = default;
    virtual ~CSimpleFS() {}
    CSimpleFS(const CSimpleFS&) = default;
    CSimpleFS& operator=(const CSimpleFS&) = default;

    uint32_t GetNextAddr() const { return m_dwNextAddr; }
    uint32_t GetNameAddr() const { return m_dwNameAddr; }
    uint32_t GetSize() const { return m_dwSize; }
    uint32_t GetDataAddr() const { return m_dwDataAddr; }

    void SetNextAddr(uint32_t dwNextAddr) { m_dwNextAddr = dwNextAddr; }
    void SetNameAddr(uint32_t dwNameAddr) { m_dwNameAddr = dwNameAddr; }
    void SetSize(uint32_t dwSize) { m_dwSize = dwSize; }
    void SetDataAddr(uint32_t dwDataAddr) { m_dwDataAddr = dwDataAddr; }

private:
    uint32_t m_dwNextAddr;
    uint32_t m_dwNameAddr;
    uint32_t m_dwSize;
    uint32_t m_dwDataAddr;
};

// The header as it stands in the image: four little-endian 32-bit fields.
constexpr size_t kSfsHeaderSize = 16;
constexpr size_t kSfsNextAddrField = 0;
constexpr size_t kSfsNameAddrField = 4;
constexpr size_t kSfsSizeField = 8;
constexpr size_t kSfsDataAddrField = 12;

using SfsHeaderBytes = std::array<unsigned char, kSfsHeaderSize>;
SfsHeaderBytes EncodeSfsHeader(const CSimpleFS& rec);

// The entry name of a listed file: its file name without the folder part and without
// everything from the file name's last '.' on. Both searches step whole multibyte characters
// of the locale, and a '.' in a folder name plays no part.
std::string SfsEntryName(const std::string& strPath);

// A file as the layout sees it: its entry name and its length in bytes.
struct SfsSource {
    std::string strName;
    uint64_t nLength = 0;
};

// The laid-out image: record k for file k, and the image's length in bytes (not reduced
// modulo 2^32, so that a caller can see an image that would not fit).
struct SfsLayout {
    std::vector<CSimpleFS> records;
    uint64_t nImageLength = 0;
};

// Lays an image out at base dwBase for the files in list order. A record's size is the low
// 32 bits of the file's length; addresses wrap modulo 2^32. The last header's next address is 0.
SfsLayout LayoutSimpleFS(uint32_t dwBase, const std::vector<SfsSource>& files);

// True when an image of nImageLength bytes placed at dwBase ends at or below the end of the
// 32-bit address space, so that no address inside it wraps and only the last header's next
// address is 0.
bool SfsImageFits(uint32_t dwBase, uint64_t nImageLength);

// A length the size field cannot hold.
constexpr uint64_t kSfsSizeLimit = uint64_t{1} << 32;
