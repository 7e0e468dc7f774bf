// The simulated device behind the library that the download loads, for the tests to script.
#pragma once

#include "sim/SimDevice.h"

#include <string>
#include <vector>

// The device of the library beside this test binary, the one that the run binds. The first call
// loads it.
sim::IDevice& LoadedSimDevice();

// The calls as short words: "open", "W<bytes offered>", "R<bytes asked for>", "close".
std::vector<std::string> CallWords(const std::vector<sim::Call>& calls);

// The calls of the handshake and the request, as CallWords gives them.
std::vector<std::string> OpeningWords();
