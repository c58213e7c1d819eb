// SPDX-License-Identifier: MIT
// The Windows programs by inspection, for every architecture whose murvel.exe was given:
// murvel.exe a GUI program for its processor and murvel-lab.exe (in lab/ beside it) a
// console one, both importing system DLLs only and carrying their version information and
// their manifest; murvel.exe also its icon as one 16 x 16 image of 16 colours in the group
// "MAINICON", language 1049. The 32-bit ones cannot run on this machine at all, so this is
// how they are checked.
#include "tests/windows_exe/pe_file_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using pe_file::Image;
using pe_file::Resource;

struct Program {
    std::string name; // the architecture, and for murvel-lab "_lab"
    std::string path;
    std::string file; // its own name, as its version information gives it
    bool gui;         // murvel.exe; murvel-lab.exe is a console program
    uint16_t machine;
    bool pe32Plus;
};

void PrintTo(const Program& p, std::ostream* os) {
    *os << p.name;
}

std::vector<Program> Programs() {
    std::vector<Program> out;
    auto add = [&](const std::string& arch, const std::string& program, uint16_t machine,
                   bool pe32Plus) {
        const std::string dir = program.substr(0, program.find_last_of('/') + 1);
        out.push_back({arch, program, "murvel.exe", true, machine, pe32Plus});
        out.push_back({arch + "_lab", dir + "lab/murvel-lab.exe", "murvel-lab.exe", false, machine,
                       pe32Plus});
    };
    if (*MURVEL_WINDOWS_PROGRAM_I686)
        add("i686", MURVEL_WINDOWS_PROGRAM_I686, pe_file::MachineI386, false);
    if (*MURVEL_WINDOWS_PROGRAM)
        add("x86_64", MURVEL_WINDOWS_PROGRAM, pe_file::MachineAmd64, true);
    return out;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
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
        ASSERT_FALSE(bytes_.empty()) << "no program at " << GetParam().path
                                     << ": build it with cmake --build --preset windows-"
                                     << GetParam().name.substr(0, GetParam().name.find('_', 1));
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

TEST_P(WindowsExe, IsAProgramOfItsKindForItsProcessor) {
    EXPECT_EQ(image_.pe32Plus, GetParam().pe32Plus) << (image_.pe32Plus ? "PE32+" : "PE32");
    EXPECT_EQ(image_.machine, GetParam().machine) << std::hex << image_.machine;
    EXPECT_EQ(image_.subsystem,
              GetParam().gui ? pe_file::SubsystemWindowsGui : pe_file::SubsystemWindowsConsole);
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
    // The program's own calls: threads and sleeps, windows and messages, fonts and transfers;
    // murvel-lab's threads and files only.
    std::vector<const char*> needed = {"kernel32.dll"};
    if (GetParam().gui)
        needed.insert(needed.end(), {"user32.dll", "gdi32.dll"});
    for (const char* dll : needed)
        EXPECT_TRUE(found.count(dll)) << dll << " missing from: " << list;
    EXPECT_TRUE(image_.delayImports.empty()) << image_.delayImports.front();
}

// The icon group names its images by number, each with the fields of its .ico entry; the
// one image must be the one the build drew from the grid into mainicon.ico, byte for byte.
TEST_P(WindowsExe, MainIconIsOneSixteenColourImageInLanguage1049) {
    if (!GetParam().gui) {
        EXPECT_TRUE(OfType(pe_file::TypeGroupIcon).empty()) << "murvel-lab has no window";
        return;
    }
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

// ---- VERSIONINFO --------------------------------------------------------------------------

// One block of a VS_VERSIONINFO tree: wLength, wValueLength, wType (1: the value is text),
// the key in UTF-16 with its terminator, padding to 32 bits, the value, padding, children.
struct VersionBlock {
    std::string key;
    std::vector<uint8_t> value; // as stored; text still in UTF-16
    bool text = false;
    std::vector<VersionBlock> children;
};

// Reads the block at `at`, which must end by `end`; false when it does not fit.
bool ReadVersionBlock(const std::vector<uint8_t>& b, size_t at, size_t end, VersionBlock* out) {
    auto align = [](size_t v) { return (v + 3) & ~size_t{3}; };
    if (at + 6 > end)
        return false;
    const size_t length = U16(b, at), valueLength = U16(b, at + 2);
    out->text = U16(b, at + 4) == 1;
    if (length < 6 || at + length > end)
        return false;
    end = at + length;
    size_t pos = at + 6;
    out->key.clear();
    for (;; pos += 2) {
        if (pos + 2 > end)
            return false;
        unsigned c = U16(b, pos);
        if (c == 0)
            break;
        out->key.push_back(c < 0x80 ? char(c) : '?');
    }
    pos = align(pos + 2);
    const size_t valueBytes = out->text ? valueLength * 2 : valueLength;
    if (pos + valueBytes > end)
        return false;
    out->value.assign(b.begin() + long(pos), b.begin() + long(pos + valueBytes));
    pos = align(pos + valueBytes);
    while (pos < end) {
        VersionBlock child;
        if (!ReadVersionBlock(b, pos, end, &child))
            return false;
        pos = align(pos + U16(b, pos));
        out->children.push_back(std::move(child));
    }
    return true;
}

// A text value as ASCII, without its terminator ('?' for anything beyond ASCII).
std::string TextOf(const VersionBlock& block) {
    std::string s;
    for (size_t i = 0; i + 1 < block.value.size(); i += 2) {
        unsigned c = U16(block.value, i);
        if (c == 0)
            break;
        s.push_back(c < 0x80 ? char(c) : '?');
    }
    return s;
}

const VersionBlock* Child(const VersionBlock& parent, const std::string& key) {
    for (const VersionBlock& c : parent.children)
        if (c.key == key)
            return &c;
    return nullptr;
}

// The version of the build, as VERSIONINFO's numbers: major.minor in the high word pair,
// patch.0 in the low one.
std::pair<uint32_t, uint32_t> VersionNumbers() {
    unsigned major = 0, minor = 0, patch = 0;
    EXPECT_EQ(std::sscanf(MURVEL_VERSION, "%u.%u.%u", &major, &minor, &patch), 3) << MURVEL_VERSION;
    return {major << 16 | minor, patch << 16};
}

// Explorer's Details tab: the fixed version numbers and the strings a person reads there,
// all of the build's version, in the one US English table the translation names.
TEST_P(WindowsExe, VersionInfoNamesTheProgramItsMakersAndItsVersion) {
    std::vector<const Resource*> versions = OfType(pe_file::TypeVersion);
    ASSERT_EQ(versions.size(), 1u) << "VERSIONINFO resources";
    EXPECT_EQ(versions[0]->id, 1u);
    VersionBlock root;
    ASSERT_TRUE(ReadVersionBlock(versions[0]->data, 0, versions[0]->data.size(), &root))
        << "the VERSIONINFO tree does not read whole";
    EXPECT_EQ(root.key, "VS_VERSION_INFO");

    // VS_FIXEDFILEINFO: signature, structure version, then the file and product versions.
    const std::vector<uint8_t>& fixed = root.value;
    ASSERT_EQ(fixed.size(), 52u);
    EXPECT_EQ(U32(fixed, 0), 0xFEEF04BDu);
    const auto [high, low] = VersionNumbers();
    EXPECT_EQ(U32(fixed, 8), high) << "file version, high";
    EXPECT_EQ(U32(fixed, 12), low) << "file version, low";
    EXPECT_EQ(U32(fixed, 16), high) << "product version, high";
    EXPECT_EQ(U32(fixed, 20), low) << "product version, low";
    EXPECT_EQ(U32(fixed, 28) & U32(fixed, 24), 0u)
        << "file flags: no debug, pre-release or patched build";
    EXPECT_EQ(U32(fixed, 32), 0x40004u) << "file OS: 32-bit Windows on NT";
    EXPECT_EQ(U32(fixed, 36), 1u) << "file type: an application";

    const VersionBlock* translations = Child(root, "VarFileInfo");
    ASSERT_NE(translations, nullptr);
    const VersionBlock* translation = Child(*translations, "Translation");
    ASSERT_NE(translation, nullptr);
    ASSERT_EQ(translation->value.size(), 4u);
    EXPECT_EQ(U16(translation->value, 0), 0x0409u) << "US English";
    EXPECT_EQ(U16(translation->value, 2), 1200u) << "Unicode";

    const VersionBlock* stringInfo = Child(root, "StringFileInfo");
    ASSERT_NE(stringInfo, nullptr);
    ASSERT_EQ(stringInfo->children.size(), 1u) << "string tables";
    const VersionBlock& table = stringInfo->children[0];
    EXPECT_EQ(Lower(table.key), "040904b0") << "the table the translation names";
    std::map<std::string, std::string> strings;
    for (const VersionBlock& s : table.children) {
        EXPECT_TRUE(s.text) << s.key;
        strings[s.key] = TextOf(s);
    }
    const std::map<std::string, std::string> want = {
        {"CompanyName", "the Murvel developers"}, {"ProductName", "Murvel"},
        {"FileVersion", MURVEL_VERSION},          {"ProductVersion", MURVEL_VERSION},
        {"OriginalFilename", GetParam().file},
    };
    for (const auto& [key, value] : want)
        EXPECT_EQ(strings[key], value) << key;
    EXPECT_NE(strings["FileDescription"].find("Murvel"), std::string::npos)
        << strings["FileDescription"];
    const std::string& copyright = strings["LegalCopyright"];
    EXPECT_NE(copyright.find("the Murvel developers"), std::string::npos) << copyright;
    EXPECT_NE(copyright.find("MIT"), std::string::npos) << copyright;
}

// ---- The manifest -------------------------------------------------------------------------

// The elements of an XML text by their names (namespace prefixes left as written), each
// with its attributes, and whether every start tag has its end tag in order.
struct XmlElement {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::string text; // the text directly inside it
};

bool ReadXml(const std::string& xml, std::vector<XmlElement>* elements, std::string* error) {
    std::vector<size_t> open;
    size_t pos = 0;
    if (xml.compare(0, 5, "<?xml") != 0)
        return *error = "no XML declaration first", false;
    while ((pos = xml.find('<', pos)) != std::string::npos) {
        size_t close = xml.find('>', pos);
        if (close == std::string::npos)
            return *error = "a tag is not closed", false;
        std::string tag = xml.substr(pos + 1, close - pos - 1);
        size_t next = close + 1;
        if (tag.compare(0, 3, "!--") == 0) {
            size_t end = xml.find("-->", pos);
            if (end == std::string::npos)
                return *error = "a comment is not closed", false;
            pos = end + 3;
            continue;
        }
        if (tag[0] == '?') {
            pos = next;
            continue;
        }
        if (tag[0] == '/') {
            if (open.empty() || (*elements)[open.back()].name != tag.substr(1))
                return *error = "</" + tag.substr(1) + "> closes nothing open", false;
            open.pop_back();
            pos = next;
            continue;
        }
        const bool empty = tag.back() == '/';
        if (empty)
            tag.pop_back();
        XmlElement e;
        size_t i = tag.find_first_of(" \t\r\n");
        e.name = tag.substr(0, i);
        while (i != std::string::npos && i < tag.size()) {
            size_t eq = tag.find('=', i);
            if (eq == std::string::npos)
                break;
            std::string key = tag.substr(i, eq - i);
            key.erase(0, key.find_first_not_of(" \t\r\n"));
            if (eq + 1 >= tag.size() || tag[eq + 1] != '"')
                return *error = "attribute " + key + " is not quoted", false;
            size_t end = tag.find('"', eq + 2);
            if (end == std::string::npos)
                return *error = "attribute " + key + " is not closed", false;
            e.attributes[key] = tag.substr(eq + 2, end - eq - 2);
            i = end + 1;
        }
        size_t text_end = xml.find('<', next);
        if (!empty && text_end != std::string::npos) {
            std::string t = xml.substr(next, text_end - next);
            t.erase(0, t.find_first_not_of(" \t\r\n"));
            t.erase(t.find_last_not_of(" \t\r\n") + 1);
            e.text = t;
        }
        elements->push_back(e);
        if (!empty)
            open.push_back(elements->size() - 1);
        pos = next;
    }
    if (!open.empty())
        return *error = "<" + (*elements)[open.back()].name + "> is never closed", false;
    return true;
}

// The manifest Windows reads at start: the program runs as whoever starts it, is written
// for Vista to 10/11, is not DPI aware (Windows scales its fixed-pixel window) and asks for
// no Common Controls 6 (its controls keep the classic look).
TEST_P(WindowsExe, ManifestAsksForNoRightsDpiScalingAndClassicControls) {
    std::vector<const Resource*> manifests = OfType(pe_file::TypeManifest);
    ASSERT_EQ(manifests.size(), 1u) << "manifests";
    EXPECT_EQ(manifests[0]->id, 1u) << "the one CreateProcess reads";
    const std::string xml(manifests[0]->data.begin(), manifests[0]->data.end());
    std::vector<XmlElement> elements;
    std::string error;
    ASSERT_TRUE(ReadXml(xml, &elements, &error)) << error << "\n" << xml;
    auto all = [&](const std::string& name) {
        std::vector<const XmlElement*> out;
        for (const XmlElement& e : elements)
            if (e.name == name)
                out.push_back(&e);
        return out;
    };
    ASSERT_FALSE(elements.empty());
    EXPECT_EQ(elements[0].name, "assembly");
    EXPECT_EQ(elements[0].attributes["xmlns"], "urn:schemas-microsoft-com:asm.v1");
    EXPECT_EQ(elements[0].attributes["manifestVersion"], "1.0");

    ASSERT_EQ(all("assemblyIdentity").size(), 1u);
    const XmlElement& identity = *all("assemblyIdentity")[0];
    EXPECT_EQ(identity.attributes.at("processorArchitecture"),
              GetParam().pe32Plus ? "amd64" : "x86");
    EXPECT_EQ(identity.attributes.at("version"), std::string(MURVEL_VERSION) + ".0");

    ASSERT_EQ(all("requestedExecutionLevel").size(), 1u);
    EXPECT_EQ(all("requestedExecutionLevel")[0]->attributes.at("level"), "asInvoker");
    EXPECT_EQ(all("requestedExecutionLevel")[0]->attributes.at("uiAccess"), "false");

    // Vista, 7, 8, 8.1, 10 and 11 (these two share one id).
    std::set<std::string> os;
    for (const XmlElement* e : all("supportedOS"))
        os.insert(Lower(e->attributes.at("Id")));
    const std::set<std::string> want = {
        "{e2011457-1546-43c5-a5fe-008deee3d3f0}", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
        "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
        "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"};
    EXPECT_EQ(os, want);

    ASSERT_EQ(all("dpiAware").size(), 1u);
    EXPECT_EQ(all("dpiAware")[0]->text, "false");
    ASSERT_EQ(all("dpiAwareness").size(), 1u);
    EXPECT_EQ(all("dpiAwareness")[0]->text, "unaware");

    EXPECT_TRUE(all("dependency").empty()) << "a dependent assembly (Common Controls 6?)";
    EXPECT_EQ(Lower(xml).find("common-controls"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Programs, WindowsExe, ::testing::ValuesIn(Programs()),
                         [](const auto& info) { return info.param.name; });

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
