// SPDX-License-Identifier: MIT
#include "tests/windows_exe/pe_file_support.h"

#include <algorithm>
#include <cstdio>

namespace pe_file {

namespace {

// Why the bytes are no whole image; thrown by the readers below and caught by Read.
struct Malformed {
    std::string reason;
};

std::string Hex(uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(v));
    return text;
}

struct Section {
    std::string name;
    uint32_t rva, virtualSize, rawOffset, rawSize;
};

// Bytes at a file offset, and how many of them belong to the section they lie in.
struct Span {
    uint64_t offset, available;
};

struct Reader {
    const std::vector<uint8_t>& file;
    std::vector<Section> sections;

    void Need(uint64_t at, uint64_t n, const std::string& what) const {
        if (at + n > file.size())
            throw Malformed{what + " runs past the end of the file (" + Hex(at + n) + " of " +
                            Hex(file.size()) + " bytes)"};
    }
    uint32_t Little(uint64_t at, int n, const std::string& what) const {
        Need(at, static_cast<uint64_t>(n), what);
        uint32_t v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = v << 8 | file[at + static_cast<uint64_t>(i)];
        return v;
    }
    uint16_t U16(uint64_t at, const std::string& what) const {
        return static_cast<uint16_t>(Little(at, 2, what));
    }
    uint32_t U32(uint64_t at, const std::string& what) const { return Little(at, 4, what); }

    // Where n bytes at an address of the loaded image (an RVA) lie in the file: wholly
    // inside one section's data, as the tables of an image must.
    Span At(uint32_t rva, uint32_t n, const std::string& what) const {
        for (const Section& s : sections) {
            // A section holds its virtual size of data, of which the file stores at most
            // rawSize bytes; the rest is zeros made at load time, which no table is in.
            uint64_t size = s.virtualSize ? std::min(s.virtualSize, s.rawSize) : s.rawSize;
            if (rva >= s.rva && uint64_t{rva} - s.rva + n <= size)
                return {s.rawOffset + (uint64_t{rva} - s.rva), size - (uint64_t{rva} - s.rva)};
        }
        throw Malformed{what + " (RVA " + Hex(rva) + ", " + std::to_string(n) +
                        " bytes) lies in no section's data"};
    }

    // A NUL-terminated name at an RVA, within its section.
    std::string Text(uint32_t rva, const std::string& what) const {
        Span span = At(rva, 1, what);
        std::string out;
        for (uint64_t i = 0; i < span.available && i < 256; ++i) {
            char c = static_cast<char>(file[span.offset + i]);
            if (c == 0)
                return out;
            out += c;
        }
        throw Malformed{what + " at RVA " + Hex(rva) + " has no end"};
    }

    // The table of DLLs, one descriptor of `stride` bytes each with the RVA of the DLL's
    // name at `nameAt`, up to a descriptor of zeros.
    std::vector<std::string> Dlls(uint32_t rva, uint32_t stride, uint32_t nameAt,
                                  const std::string& what) const {
        std::vector<std::string> out;
        if (rva == 0)
            return out;
        for (uint32_t i = 0;; ++i) {
            Span entry = At(rva + i * stride, stride, what);
            const uint8_t* bytes = &file[entry.offset];
            if (std::all_of(bytes, bytes + stride, [](uint8_t b) { return b == 0; }))
                return out;
            out.push_back(Text(U32(entry.offset + nameAt, what), "a DLL name in " + what));
        }
    }

    struct Entry {
        bool named;
        uint32_t id;   // for a numbered entry; for a named one, where its name is
        bool subtree;  // the entry leads to another directory, else to a data entry
        uint32_t down; // from the start of the resource tree
    };

    // One directory of the resource tree: its named entries, then its numbered ones.
    std::vector<Entry> Directory(uint32_t base, uint32_t at, const std::string& what) const {
        Span head = At(base + at, 16, what);
        uint32_t count = uint32_t{U16(head.offset + 12, what)} + U16(head.offset + 14, what);
        std::vector<Entry> out;
        for (uint32_t i = 0; i < count; ++i) {
            Span e = At(base + at + 16 + 8 * i, 8, what + "'s entries");
            uint32_t name = U32(e.offset, what), target = U32(e.offset + 4, what);
            out.push_back(
                {(name >> 31) != 0, name & 0x7fffffff, (target >> 31) != 0, target & 0x7fffffff});
        }
        return out;
    }

    // A name in the tree: a 16-bit length and as many UTF-16 units, shown here in ASCII.
    std::string Name(uint32_t base, uint32_t at) const {
        Span head = At(base + at, 2, "a resource name");
        uint32_t length = U16(head.offset, "a resource name");
        Span units = At(base + at + 2, 2 * length, "a resource name");
        std::string out;
        for (uint32_t i = 0; i < length; ++i) {
            uint16_t u = U16(units.offset + 2 * i, "a resource name");
            out += u < 0x80 ? static_cast<char>(u) : '?';
        }
        return out;
    }

    // The tree is three levels deep, type, name and language, with the data below the last.
    std::vector<Resource> Resources(uint32_t base) const {
        std::vector<Resource> out;
        for (const Entry& type : Directory(base, 0, "the resource directory")) {
            if (!type.subtree)
                throw Malformed{"a resource type leads to data, not to its names"};
            for (const Entry& name : Directory(base, type.down, "a resource type's directory")) {
                if (!name.subtree)
                    throw Malformed{"a resource name leads to data, not to its languages"};
                for (const Entry& language :
                     Directory(base, name.down, "a resource name's directory")) {
                    if (language.subtree)
                        throw Malformed{"a resource language leads to a fourth level"};
                    Span leaf = At(base + language.down, 16, "a resource's data entry");
                    uint32_t rva = U32(leaf.offset, "a resource's data entry");
                    uint32_t size = U32(leaf.offset + 4, "a resource's data entry");
                    Span data = At(rva, size, "a resource's data");
                    Resource r;
                    r.type = type.named ? 0 : type.id;
                    r.typeName = type.named ? Name(base, type.id) : "";
                    r.name = name.named ? Name(base, name.id) : "";
                    r.id = name.named ? 0 : name.id;
                    r.language = language.id;
                    r.data.assign(file.begin() + static_cast<std::ptrdiff_t>(data.offset),
                                  file.begin() + static_cast<std::ptrdiff_t>(data.offset + size));
                    out.push_back(std::move(r));
                }
            }
        }
        return out;
    }

    Image Parse() {
        if (U16(0, "the MS-DOS header") != 0x5a4d)
            throw Malformed{"no \"MZ\" at the start: not an executable"};
        uint32_t pe = U32(0x3c, "the MS-DOS header");
        if (U32(pe, "the PE signature") != 0x00004550)
            throw Malformed{"no PE signature at " + Hex(pe)};

        Image image{};
        const uint64_t header = uint64_t{pe} + 4, optional = header + 20;
        image.machine = U16(header, "the file header");
        uint32_t sectionCount = U16(header + 2, "the file header");
        uint32_t optionalSize = U16(header + 16, "the file header");

        // The optional header's two forms differ in where the subsystem's followers and the
        // data directories lie.
        uint16_t magic = U16(optional, "the optional header");
        if (magic != 0x10b && magic != 0x20b)
            throw Malformed{"optional header magic " + Hex(magic) + " is neither PE32 nor PE32+"};
        image.pe32Plus = magic == 0x20b;
        const uint32_t countAt = image.pe32Plus ? 108 : 92;
        const uint32_t directoriesAt = countAt + 4;
        if (optionalSize < directoriesAt)
            throw Malformed{"the optional header is too short for its form"};
        Need(optional, optionalSize, "the optional header");
        image.subsystem = U16(optional + 68, "the optional header");
        uint32_t directoryCount = U32(optional + countAt, "the optional header");
        if (directoryCount > 16 || directoriesAt + 8 * directoryCount > optionalSize)
            throw Malformed{"the data directories do not fit the optional header"};
        auto directory = [&](uint32_t i) -> std::pair<uint32_t, uint32_t> {
            if (i >= directoryCount)
                return {0, 0};
            uint64_t at = optional + directoriesAt + 8 * i;
            return {U32(at, "the data directories"), U32(at + 4, "the data directories")};
        };

        const uint64_t table = optional + optionalSize;
        Need(table, 40 * uint64_t{sectionCount}, "the section table");
        for (uint32_t i = 0; i < sectionCount; ++i) {
            uint64_t at = table + 40 * i;
            Section s;
            for (int c = 0; c < 8 && file[at + c]; ++c)
                s.name += static_cast<char>(file[at + c]);
            s.virtualSize = U32(at + 8, "the section table");
            s.rva = U32(at + 12, "the section table");
            s.rawSize = U32(at + 16, "the section table");
            s.rawOffset = U32(at + 20, "the section table");
            if (s.rawSize)
                Need(s.rawOffset, s.rawSize, "the data of section " + s.name);
            sections.push_back(s);
        }

        image.imports = Dlls(directory(1).first, 20, 12, "the import table");
        image.delayImports = Dlls(directory(13).first, 32, 4, "the delay-load import table");
        if (uint32_t resources = directory(2).first) {
            image.resourceOffset = At(resources, 16, "the resource directory").offset;
            image.resources = Resources(resources);
        }
        return image;
    }
};

} // namespace

std::optional<Image> Read(const std::vector<uint8_t>& file, std::string* error) {
    try {
        return Reader{file, {}}.Parse();
    } catch (const Malformed& m) {
        *error = m.reason;
        return std::nullopt;
    }
}

} // namespace pe_file
