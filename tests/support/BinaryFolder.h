// Where the running binary lies. Tests find the programs and libraries of their build beside
// their own binary, so that a build folder still works after it has been moved.
#pragma once

#include <string>

// The folder of the running binary, links resolved, without a '/' at its end.
std::string BinaryFolder();
