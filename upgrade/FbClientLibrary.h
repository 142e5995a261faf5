#pragma once

#include <string>
#include <vector>

namespace velm {

// The Firebird client library that reaches the product databases. Linux
// links libfbclient with the program; on Windows it is the shop's
// fbclient.dll, loaded at its first use, so that the program starts without
// it and its environment check can say where it looked.
struct FbClientSearch {
    bool loaded = false;
    // One line per place tried, in order: the file and why it was not taken.
    std::vector<std::string> looked;
};

// Looks for the client once per process; later calls give the same answer.
const FbClientSearch& fbClient();

// The environment check's text when the client is missing (Windows-1252).
std::string missingFbClientText(const FbClientSearch& search);

}  // namespace velm
