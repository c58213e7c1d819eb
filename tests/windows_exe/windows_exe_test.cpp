// SPDX-License-Identifier: MIT
// The Windows programs by inspection, for every architecture whose murvel.exe was given: a
// GUI program for its processor, importing system DLLs only, and carrying its icon as one
// 16 x 16 image of 16 colours in the group "MAINICON", language 1049. The 32-bit one cannot
// run on this machine at all, so this is how it is checked.
#include "tests/windows_exe/pe_file_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

using pe_file::Image;
using pe_file::Resource;

struct Program {
    const char* name;
    const char* path;
    uint16_t machine;
    bool pe32Plus;
};

void PrintTo(const Program& p, std::ostream* os) {
    *os << p.name;
}

std::vector<Program> Programs() {
    std::vector<Program> out;
    if (*MURVEL_WINDOWS_PROGRAM_I686)
        out.push_back({"i686", MURVEL_WINDOWS_PROGRAM_I686, pe_file::MachineI386, false});
    if (*MURVEL_WINDOWS_PROGRAM)
        out.push_back({"x86_64", MURVEL_WINDOWS_PROGRAM, pe_file::MachineAmd64, true});
    return out;
}

std::vector<uint8_t> ReadBytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

unsigned U16(const std::vector<uint8_t>& b, size_t at) {
    return at + 2 <= b.size() ? b[at] | b[at + 1] << 8 : 0xffffffffu;
}

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return at + 4 <= b.size() ? U16(b, at) | uint32_t(U16(b, at + 2)) << 16 : 0xffffffffu;
}

class WindowsExe : public ::testing::TestWithParam<Program> {
  protected:
    void SetUp() override {
        bytes_ = ReadBytes(GetParam().path);
        ASSERT_FALSE(bytes_.empty())
            << "no program at " << GetParam().path
            << ": build it with cmake --build --preset windows-" << GetParam().name;
        std::string error;
        std::optional<Image> image = pe_file::Read(bytes_, &error);
        ASSERT_TRUE(image) << GetParam().path << ": " << error;
        image_ = *image;
    }

    std::vector<const Resource*> OfType(uint32_t type) const {
        std::vector<const Resource*> out;
        for (const Resource& r : image_.resources)
            if (r.typeName.empty() && r.type == type)
                out.push_back(&r);
        return out;
    }

    std::vector<uint8_t> bytes_;
    Image image_;
};

TEST_P(WindowsExe, IsAGuiProgramForItsProcessor) {
    EXPECT_EQ(image_.pe32Plus, GetParam().pe32Plus) << (image_.pe32Plus ? "PE32+" : "PE32");
    EXPECT_EQ(image_.machine, GetParam().machine) << std::hex << image_.machine;
    EXPECT_EQ(image_.subsystem, pe_file::SubsystemWindowsGui);
}

TEST_P(WindowsExe, ImportsSystemDllsOnly) {
    std::string list;
    for (const std::string& dll : image_.imports)
        list += (list.empty() ? "" : ", ") + dll;
    std::cout << GetParam().name << " program " << GetParam().path << " (" << bytes_.size()
              << " bytes) imports: " << list << "\n";

    const std::set<std::string> system = {"kernel32.dll", "user32.dll", "gdi32.dll", "msvcrt.dll"};
    std::set<std::string> found;
    for (const std::string& dll : image_.imports) {
        EXPECT_TRUE(system.count(Lower(dll)))
            << dll << " is none of KERNEL32, USER32, GDI32 and msvcrt";
        found.insert(Lower(dll));
    }
    // The program's own calls: threads and sleeps, windows and messages, fonts and transfers.
    for (const char* needed : {"kernel32.dll", "user32.dll", "gdi32.dll"})
        EXPECT_TRUE(found.count(needed)) << needed << " missing from: " << list;
    EXPECT_TRUE(image_.delayImports.empty()) << image_.delayImports.front();
}

// The icon group names its images by number, each with the fields of its .ico entry; the
// one image must be the one the build drew from the grid into mainicon.ico, byte for byte.
TEST_P(WindowsExe, MainIconIsOneSixteenColourImageInLanguage1049) {
    std::vector<const Resource*> groups = OfType(pe_file::TypeGroupIcon);
    ASSERT_EQ(groups.size(), 1u) << "icon groups";
    const Resource& group = *groups[0];
    EXPECT_EQ(group.name, "MAINICON");
    EXPECT_EQ(group.language, 1049u);

    // GRPICONDIR: reserved, type 1 (icon), count; then one 14-byte entry per image.
    const std::vector<uint8_t>& g = group.data;
    ASSERT_EQ(U16(g, 0), 0u);
    ASSERT_EQ(U16(g, 2), 1u);
    ASSERT_EQ(U16(g, 4), 1u) << "images in the group";
    ASSERT_EQ(g.size(), 6u + 14u);
    EXPECT_EQ(g[6], 16u) << "width";
    EXPECT_EQ(g[7], 16u) << "height";
    EXPECT_EQ(g[8], 16u) << "colours";
    EXPECT_EQ(U16(g, 10), 1u) << "planes";
    EXPECT_EQ(U16(g, 12), 4u) << "bits per pixel";
    const uint32_t imageBytes = U32(g, 14);
    const unsigned imageId = U16(g, 18);

    std::vector<const Resource*> icons = OfType(pe_file::TypeIcon);
    ASSERT_EQ(icons.size(), 1u) << "icon images in the program";
    const Resource& icon = *icons[0];
    EXPECT_TRUE(icon.name.empty());
    EXPECT_EQ(icon.id, imageId) << "the image the group names";
    EXPECT_EQ(icon.language, 1049u);
    ASSERT_EQ(icon.data.size(), imageBytes);
    // A bitmap header of 16 x 16 at 4 bits, its height counting the colours and the mask.
    EXPECT_EQ(U32(icon.data, 4), 16u);
    EXPECT_EQ(U32(icon.data, 8), 32u);
    EXPECT_EQ(U16(icon.data, 14), 4u);

    // ICONDIR, one 16-byte entry (the group's first twelve bytes, then where the image lies).
    std::vector<uint8_t> ico = ReadBytes(MURVEL_MAINICON_ICO);
    ASSERT_GE(ico.size(), 6u + 16u) << MURVEL_MAINICON_ICO;
    ASSERT_EQ(U16(ico, 4), 1u) << MURVEL_MAINICON_ICO;
    EXPECT_TRUE(std::equal(g.begin() + 6, g.begin() + 18, ico.begin() + 6))
        << "the group entry differs from the .ico's";
    const uint32_t at = U32(ico, 18);
    ASSERT_LE(uint64_t{at} + imageBytes, ico.size());
    auto [mine, theirs] = std::mismatch(icon.data.begin(), icon.data.end(), ico.begin() + at);
    EXPECT_TRUE(mine == icon.data.end())
        << "the embedded image differs from mainicon.ico's at byte " << mine - icon.data.begin();
}

INSTANTIATE_TEST_SUITE_P(Programs, WindowsExe, ::testing::ValuesIn(Programs()),
                         [](const auto& info) { return std::string(info.param.name); });

// The reader refuses what is not a whole image, each for its own reason, and reads the
// file it was made from.
struct Damage {
    const char* name;
    void (*apply)(std::vector<uint8_t>& file, const Image& image);
    const char* reason;
};

uint32_t PeAt(const std::vector<uint8_t>& file) {
    return U32(file, 0x3c);
}

const Damage damages[] = {
    {"cut inside the file header",
     [](std::vector<uint8_t>& f, const Image&) { f.resize(PeAt(f) + 10); }, "the file header"},
    {"no PE signature", [](std::vector<uint8_t>& f, const Image&) { f[PeAt(f)] = 'N'; },
     "no PE signature"},
    {"cut inside the resource section",
     [](std::vector<uint8_t>& f, const Image& image) { f.resize(image.resourceOffset + 8); },
     "the data of section .rsrc"},
    {"resource table in no section",
     [](std::vector<uint8_t>& f, const Image& image) {
         // The resource directory's RVA: the third data directory of the optional header.
         size_t at = PeAt(f) + 24 + (image.pe32Plus ? 112 : 96) + 8 * 2;
         for (int i = 0; i < 4; ++i)
             f[at + size_t(i)] = i == 3 ? 0x7f : 0xf0;
     },
     "lies in no section's data"},
};

TEST(PeFileRead, RefusesDamagedImages) {
    ASSERT_FALSE(Programs().empty());
    const std::vector<uint8_t> whole = ReadBytes(Programs().front().path);
    std::string error;
    std::optional<Image> image = pe_file::Read(whole, &error);
    ASSERT_TRUE(image) << error;
    for (const Damage& d : damages) {
        std::vector<uint8_t> damaged = whole;
        d.apply(damaged, *image);
        ASSERT_NE(damaged, whole) << d.name;
        error.clear();
        EXPECT_FALSE(pe_file::Read(damaged, &error)) << d.name;
        EXPECT_NE(error.find(d.reason), std::string::npos) << d.name << ": " << error;
    }
}

} // namespace
