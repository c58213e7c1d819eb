// SPDX-License-Identifier: MIT
// Where an output came from, in a sidecar beside it (FILE.json): the program and its build,
// the command, the parameters, the date, the host and the final digests. The CSV itself holds
// nothing that differs between machines or dates, so that shares concatenate and builds
// compare byte for byte; what does differ goes here.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace lab {

struct Provenance {
    std::vector<std::string> command;
    // The parameters as given: name and value, in the order shown (text values are quoted).
    std::vector<std::pair<std::string, std::string>> parameters;
    std::string output; // the CSV's name as given
    uint64_t outputBytes = 0;
    std::string outputHash;  // XXH3 (64 bits) of the CSV's bytes
    std::string finalDigest; // a single run's final state's digest; empty for a sweep
};

// A JSON string of `text`.
std::string JsonString(const std::string& text);
// The sidecar's text; the date and the host are the machine's at the call.
std::string ProvenanceText(const Provenance& p);

} // namespace lab
