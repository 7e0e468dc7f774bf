// A close() that fails for one file, as a network file system's or a quota's does when the data
// written could not be stored after all: the descriptor is released, as Linux always releases
// it, and the call gives -1 with errno EIO.
//
// A test binary that links FailingClose.cpp has this close() in place of the C library's for
// every call of its own code and of the tool's libraries linked into it. Until a test names a
// file, every close is the C library's.
#pragma once

#include <string>

namespace failingclose {

// From now on every close of a descriptor of the file that strPath names fails: the file opened
// by that name, its folder's links resolved. The file need not exist yet.
void FailClosesOf(const std::string& strPath);

// Every close is the C library's again.
void Reset();

// How many closes have failed since the last FailClosesOf.
int FailedCloses();

// Resets when it goes out of scope, so that a failed assertion leaves no close failing behind.
class Scope {
public:
    explicit Scope(const std::string& strPath) { FailClosesOf(strPath); }
    ~Scope() { Reset(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

}  // namespace failingclose
