/*
 * Turns a list of sources into header records and encodes each record as bytes. LayoutSimpleFS
 * makes two passes: the first sets the next and name addresses while summing name lengths, and the
 * second places the data behind the whole name pool. EncodeSfsHeader then serialises each record,
 * and SfsImageFits checks the unreduced length.
 */
#include "sfs/SimpleFS.h"

#include "common/LittleEndian.h"
#include "common/TextFormat.h"

namespace {

// Addresses in the device are 32 bits wide.
constexpr uint64_t kAddressSpaceSize = uint64_t{1} << 32;

// The address of the byte at nOffset in an image based at dwBase, modulo 2^32.
uint32_t AddressAt(uint32_t dwBase, uint64_t nOffset)
{
    // A base near the top wraps: base 0xFFFFFFF0 plus offset 0x20 gives 0x10.
    return static_cast<uint32_t>(dwBase + nOffset);
}

}  // namespace

SfsHeaderBytes EncodeSfsHeader(const CSimpleFS& rec)
{
    SfsHeaderBytes bytes{};
    PutLe32(bytes.data() + kSfsNextAddrField, rec.GetNextAddr());
    PutLe32(bytes.data() + kSfsNameAddrField, rec.GetNameAddr());
    PutLe32(bytes.data() + kSfsSizeField, rec.GetSize());
    PutLe32(bytes.data() + kSfsDataAddrField, rec.GetDataAddr());
    return bytes;
}

std::string SfsEntryName(const std::string& strPath)
{
    const std::string strFileName = FileNamePart(strPath);
    const auto dot = FindLastChar(strFileName, '.');
    return dot == std::string::npos ? strFileName : strFileName.substr(0, dot);
}

SfsLayout LayoutSimpleFS(uint32_t dwBase, const std::vector<SfsSource>& files)
{
    SfsLayout layout;
    const size_t n = files.size();
    layout.records.resize(n);

    uint64_t nOffset = uint64_t{kSfsHeaderSize} * n;  // the name pool follows the headers
    for (size_t k = 0; k < n; ++k) {
        CSimpleFS& rec = layout.records[k];
        rec.SetNextAddr(k + 1 < n ? AddressAt(dwBase, uint64_t{kSfsHeaderSize} * (k + 1)) : 0);
        rec.SetNameAddr(AddressAt(dwBase, nOffset));
        rec.SetSize(static_cast<uint32_t>(files[k].nLength));
        nOffset += files[k].strName.size() + 1;  // the name and its NUL
    }
    // Data starts only after every name is counted: for names "a" and "bc" at base 0, the names
    // sit at 32 and 34, and the first file's data at 37.
    for (size_t k = 0; k < n; ++k) {
        layout.records[k].SetDataAddr(AddressAt(dwBase, nOffset));
        nOffset += files[k].nLength;
    }
    layout.nImageLength = nOffset;
    return layout;
}

bool SfsImageFits(uint32_t dwBase, uint64_t nImageLength)
{
    // This cannot underflow: dwBase is below 2^32, so the right side is at least 1.
    return nImageLength <= kAddressSpaceSize - dwBase;
}
