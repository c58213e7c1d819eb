// SPDX-License-Identifier: MIT
// What the tests need to know of a Windows executable, read from its bytes as the PE/COFF
// format documents them: which processor and subsystem it is for, which DLLs it imports
// and what resources it carries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pe_file {

constexpr uint16_t MachineI386 = 0x014c;
constexpr uint16_t MachineAmd64 = 0x8664;
constexpr uint16_t SubsystemWindowsGui = 2;
constexpr uint16_t SubsystemWindowsConsole = 3;
constexpr uint32_t TypeIcon = 3;       // RT_ICON
constexpr uint32_t TypeGroupIcon = 14; // RT_GROUP_ICON
constexpr uint32_t TypeVersion = 16;   // RT_VERSION
constexpr uint32_t TypeManifest = 24;  // RT_MANIFEST

// One leaf of the resource tree: type, name and language, and the bytes it holds.
struct Resource {
    uint32_t type;        // for a numbered type
    std::string typeName; // for a named type
    std::string name;     // as stored, for a named resource; empty for a numbered one
    uint32_t id;          // for a numbered resource
    uint32_t language;
    std::vector<uint8_t> data;
};

struct Image {
    bool pe32Plus; // the 64-bit form of the optional header
    uint16_t machine;
    uint16_t subsystem;
    std::vector<std::string> imports;      // DLL names as stored, in table order
    std::vector<std::string> delayImports; // those loaded on first use
    std::vector<Resource> resources;
    size_t resourceOffset; // where the resource tree starts in the file
};

// The image that `file` holds, or nothing, with the reason in *error, when its headers or
// tables are not whole and consistent.
std::optional<Image> Read(const std::vector<uint8_t>& file, std::string* error);

} // namespace pe_file
