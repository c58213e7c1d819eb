// SPDX-License-Identifier: MIT
#include "lab/provenance.h"

#include "simulation/wide.h"

#include <cstdio>
#include <ctime>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace lab {

namespace {

// An empty string stands for a name the system would not give, and ProvenanceText then writes
// "host": "".
std::string Host() {
#ifdef _WIN32
    char name[MAX_COMPUTERNAME_LENGTH + 1];
    // Goes in as the buffer's capacity and comes back as the name's length without its terminator.
    DWORD size = sizeof name;
    if (GetComputerNameA(name, &size))
        return std::string(name, size);
#else
    // Zeroed, with the last byte held back from gethostname, so that a name cut short still ends
    // in a NUL.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) == 0)
        return name;
#endif
    return "";
}

std::string Now() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
#ifdef _WIN32
    // The Windows function takes the result first, gmtime_r the time first.
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

} // namespace

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative, pass for less than
        // 0x20 and be escaped; as unsigned it is copied unchanged.
        const unsigned char b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (b < 0x20 || b == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", b);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string ProvenanceText(const Provenance& p) {
    std::string out = "{\n";
    out += "  \"program\": \"murvel-lab\",\n";
    out += "  \"version\": " + JsonString(MURVEL_VERSION) + ",\n";
#ifdef _WIN32
    const char* system = "Windows";
#else
    const char* system = "Linux";
#endif
#ifdef __clang__
    const std::string compiler = "Clang " __clang_version__;
#else
    const std::string compiler = "GCC " __VERSION__;
#endif
    out += "  \"build\": {\"system\": \"" + std::string(system) +
           "\", \"bits\": " + std::to_string(sizeof(void*) * 8) +
           ", \"compiler\": " + JsonString(compiler) + "},\n";
    out += "  \"path\": " + JsonString(wide::NameOf(wide::InUse())) + ",\n";
    out += "  \"command\": [";
    for (size_t i = 0; i < p.command.size(); ++i)
        out += (i ? ", " : "") + JsonString(p.command[i]);
    out += "],\n  \"parameters\": {";
    // The value goes in as it stands, so it must already be valid JSON: a bare number, or text
    // quoted beforehand. Only the name is quoted here.
    for (size_t i = 0; i < p.parameters.size(); ++i)
        out += (i ? ", " : "") + JsonString(p.parameters[i].first) + ": " + p.parameters[i].second;
    out += "},\n";
    out += "  \"date\": " + JsonString(Now()) + ",\n";
    out += "  \"host\": " + JsonString(Host()) + ",\n";
    out += "  \"output\": {\"file\": " + JsonString(p.output) +
           ", \"bytes\": " + std::to_string(p.outputBytes) +
           ", \"xxh3\": " + JsonString(p.outputHash) + "},\n";
    // An empty digest becomes a bare null, not an empty string, so a reader can tell that there is
    // none.
    out += "  \"final_digest\": " + (p.finalDigest.empty() ? "null" : JsonString(p.finalDigest)) +
           "\n}\n";
    return out;
}

} // namespace lab
