// ByteDigest: a running 64-bit digest (XXH3) of a stream of bytes, the same however the stream
// is cut into pieces. The download keeps one of what it sends and one of the file read again,
// and compares them.
#pragma once

#include <cstddef>
#include <cstdint>

struct XXH3_state_s;

class ByteDigest {
public:
    ByteDigest() = default;
    ~ByteDigest();
    ByteDigest(const ByteDigest&) = delete;
    ByteDigest& operator=(const ByteDigest&) = delete;

    // Starts a new stream, taking the digest's state from the heap the first time. False when
    // the memory cannot be had; Add and Value must not be called then.
    bool Start();

    void Add(const void* pBytes, size_t nCount);

    // The digest of every byte added since Start.
    uint64_t Value() const;

private:
    XXH3_state_s* m_pState = nullptr;
};
