// SPDX-License-Identifier: MIT
// The program icon: the grid it is drawn in, the image LoadIconA finds, the .ico the build
// writes, what the picture shows, and the tool refusing grids it cannot read.
#include "platform/win32_subset/user32_ext.h"
#include "platform/winapi.h"

#include <gtest/gtest.h>
#include <png.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 16;

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

// The classic 16-colour palette in the order Windows numbers it, written out again here and
// not taken from the icon tool, so that the tool's own table is checked rather than repeated.
const std::array<std::pair<const char*, Rgb>, 16> kClassic = {{
    {"black", {0, 0, 0}},
    {"maroon", {128, 0, 0}},
    {"green", {0, 128, 0}},
    {"olive", {128, 128, 0}},
    {"navy", {0, 0, 128}},
    {"purple", {128, 0, 128}},
    {"teal", {0, 128, 128}},
    {"silver", {192, 192, 192}},
    {"gray", {128, 128, 128}},
    {"red", {255, 0, 0}},
    {"lime", {0, 255, 0}},
    {"yellow", {255, 255, 0}},
    {"blue", {0, 0, 255}},
    {"fuchsia", {255, 0, 255}},
    {"aqua", {0, 255, 255}},
    {"white", {255, 255, 255}},
}};

const Rgb* ClassicColour(const std::string& name) {
    for (const auto& [n, rgb] : kClassic)
        if (name == n)
            return &rgb;
    return nullptr;
}

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The grid as a person reads it: legend lines "c = colour", then the rows.
struct Grid {
    std::map<char, std::string> legend;
    std::vector<std::string> rows;
};

Grid ReadGrid() {
    Grid g;
    std::istringstream in(ReadText(MURVEL_MAINICON_GRID));
    std::string line;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        size_t eq = line.find('=');
        if (eq != std::string::npos && Trim(line.substr(0, eq)).size() == 1)
            g.legend[Trim(line.substr(0, eq))[0]] = Trim(line.substr(eq + 1));
        else
            g.rows.push_back(line);
    }
    return g;
}

// The grid's pixels as the program should show them: 0xAARRGGBB, top row first.
std::vector<uint32_t> ExpectedArgb(const Grid& g) {
    std::vector<uint32_t> out;
    for (const std::string& row : g.rows)
        for (char c : row) {
            const std::string& name = g.legend.at(c);
            if (name == "transparent") {
                out.push_back(0);
                continue;
            }
            const Rgb* rgb = ClassicColour(name);
            out.push_back(0xFF000000u | uint32_t(rgb->r) << 16 | uint32_t(rgb->g) << 8 |
                          uint32_t(rgb->b));
        }
    return out;
}

Rgb RgbOf(uint32_t argb) {
    return {int(argb >> 16 & 0xFF), int(argb >> 8 & 0xFF), int(argb & 0xFF)};
}

const w32::IconImage* MainIcon() {
    HICON icon = LoadIconA(GetModuleHandleA(nullptr), "MAINICON");
    return w32::IconImageOf(icon);
}

// ---- The grid ---------------------------------------------------------------------------

TEST(IconGrid, IsSixteenRowsOfSixteenLegendCharacters) {
    Grid g = ReadGrid();
    ASSERT_FALSE(g.legend.empty());
    ASSERT_EQ(g.rows.size(), size_t(kSize));
    for (size_t y = 0; y < g.rows.size(); ++y) {
        EXPECT_EQ(g.rows[y].size(), size_t(kSize)) << "row " << y;
        for (char c : g.rows[y])
            EXPECT_TRUE(g.legend.count(c)) << "'" << c << "' in row " << y;
    }
}

TEST(IconGrid, LegendNamesAtMostSixteenClassicColours) {
    Grid g = ReadGrid();
    std::set<std::string> colours;
    for (const auto& [c, name] : g.legend) {
        EXPECT_TRUE(name == "transparent" || ClassicColour(name)) << c << " = " << name;
        if (name != "transparent")
            colours.insert(name);
    }
    EXPECT_LE(colours.size(), 16u);
    // The colours the picture is made of, as the legend spells them.
    const std::pair<const char*, Rgb> needed[] = {
        {"black", {0, 0, 0}},
        {"yellow", {255, 255, 0}},
        {"red", {255, 0, 0}},
        {"blue", {0, 0, 255}},
    };
    for (const auto& [name, rgb] : needed) {
        EXPECT_TRUE(colours.count(name)) << name;
        ASSERT_NE(ClassicColour(name), nullptr);
        EXPECT_EQ(*ClassicColour(name), rgb) << name;
    }
}

// ---- What LoadIconA finds -----------------------------------------------------------------

TEST(IconRegistered, LoadIconFindsMainIconWithTheGridsPixels) {
    HINSTANCE module = GetModuleHandleA(nullptr);
    HICON icon = LoadIconA(module, "MAINICON");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(LoadIconA(module, "MainIcon"), icon);
    const w32::IconImage* image = w32::IconImageOf(icon);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, kSize);
    EXPECT_EQ(image->height, kSize);
    std::vector<uint32_t> expected = ExpectedArgb(ReadGrid());
    ASSERT_EQ(image->argb.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(image->argb[i], expected[i]) << "x " << i % kSize << " y " << i / kSize;
}

TEST(IconRegistered, PixelsAreFullyOpaqueOrFullyTransparent) {
    const w32::IconImage* image = MainIcon();
    ASSERT_NE(image, nullptr);
    size_t transparent = 0;
    for (uint32_t p : image->argb) {
        uint32_t alpha = p >> 24;
        EXPECT_TRUE(alpha == 0 || alpha == 0xFF) << std::hex << p;
        transparent += alpha == 0;
    }
    // The icon is two squares and a stroke on nothing, not a filled tile.
    EXPECT_GT(transparent, image->argb.size() / 4);
    EXPECT_LT(transparent, image->argb.size());
}

// ---- The .ico file ------------------------------------------------------------------------

struct Ico {
    std::vector<uint8_t> bytes;
    unsigned U8(size_t at) const { return at < bytes.size() ? bytes[at] : 0xFFFFFFFFu; }
    unsigned U16(size_t at) const { return U8(at) | U8(at + 1) << 8; }
    uint32_t U32(size_t at) const { return U16(at) | uint32_t(U16(at + 2)) << 16; }
};

Ico ReadIco() {
    std::string s = ReadText(MURVEL_MAINICON_ICO);
    return Ico{std::vector<uint8_t>(s.begin(), s.end())};
}

// Rows of 16 pixels: 4-bit pixels take 8 bytes, the 1-bit mask 2 bytes padded to 4.
constexpr uint32_t kXorStride = kSize * 4 / 8;
constexpr uint32_t kAndStride = 4;
constexpr uint32_t kDirSize = 6 + 16;
constexpr uint32_t kHeaderSize = 40;
constexpr uint32_t kPaletteOffset = kDirSize + kHeaderSize;
constexpr uint32_t kXorOffset = kPaletteOffset + 16 * 4;
constexpr uint32_t kAndOffset = kXorOffset + kXorStride * kSize;
constexpr uint32_t kImageBytes = kHeaderSize + 16 * 4 + (kXorStride + kAndStride) * kSize;

struct Field {
    const char* name;
    size_t offset;
    int width; // bytes
    uint32_t expected;
};

TEST(IconFile, HeaderFieldsDescribeOneSixteenColourImage) {
    Ico ico = ReadIco();
    ASSERT_EQ(ico.bytes.size(), kDirSize + kImageBytes);
    const Field fields[] = {
        {"ICONDIR reserved", 0, 2, 0},
        {"ICONDIR type (icon)", 2, 2, 1},
        {"ICONDIR count", 4, 2, 1},
        {"entry width", 6, 1, kSize},
        {"entry height", 7, 1, kSize},
        {"entry colour count", 8, 1, 16},
        {"entry reserved", 9, 1, 0},
        {"entry planes", 10, 2, 1},
        {"entry bits per pixel", 12, 2, 4},
        {"entry bytes in resource", 14, 4, kImageBytes},
        {"entry image offset", 18, 4, kDirSize},
        {"biSize", kDirSize + 0, 4, kHeaderSize},
        {"biWidth", kDirSize + 4, 4, kSize},
        {"biHeight (XOR and AND)", kDirSize + 8, 4, 2 * kSize},
        {"biPlanes", kDirSize + 12, 2, 1},
        {"biBitCount", kDirSize + 14, 2, 4},
        {"biCompression (BI_RGB)", kDirSize + 16, 4, 0},
        {"biSizeImage", kDirSize + 20, 4, (kXorStride + kAndStride) * kSize},
    };
    for (const Field& f : fields) {
        uint32_t v = f.width == 1   ? ico.U8(f.offset)
                     : f.width == 2 ? ico.U16(f.offset)
                                    : ico.U32(f.offset);
        EXPECT_EQ(v, f.expected) << f.name;
    }
    // biClrUsed is 0 (all 2^4) or 16, the same thing.
    uint32_t used = ico.U32(kDirSize + 32);
    EXPECT_TRUE(used == 0 || used == 16) << used;
}

TEST(IconFile, PaletteIsTheClassicSixteenColours) {
    Ico ico = ReadIco();
    for (size_t i = 0; i < kClassic.size(); ++i) {
        size_t at = kPaletteOffset + i * 4;
        Rgb rgb{int(ico.U8(at + 2)), int(ico.U8(at + 1)), int(ico.U8(at))}; // RGBQUAD is BGR0
        EXPECT_EQ(rgb, kClassic[i].second) << kClassic[i].first;
        EXPECT_EQ(ico.U8(at + 3), 0u) << kClassic[i].first;
    }
}

unsigned XorIndex(const Ico& ico, int x, int y) {
    size_t at = kXorOffset + size_t(kSize - 1 - y) * kXorStride + size_t(x / 2);
    return x % 2 ? ico.U8(at) & 0xF : ico.U8(at) >> 4;
}

bool AndBit(const Ico& ico, int x, int y) {
    size_t at = kAndOffset + size_t(kSize - 1 - y) * kAndStride + size_t(x / 8);
    return ico.U8(at) >> (7 - x % 8) & 1;
}

TEST(IconFile, MaskIsSetExactlyWhereTheGridIsTransparent) {
    Ico ico = ReadIco();
    std::vector<uint32_t> expected = ExpectedArgb(ReadGrid());
    ASSERT_EQ(expected.size(), size_t(kSize * kSize));
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x)
            EXPECT_EQ(AndBit(ico, x, y), expected[size_t(y * kSize + x)] == 0)
                << "x " << x << " y " << y;
        // The padding that takes each mask row to 32 bits is clear.
        size_t row = kAndOffset + size_t(y) * kAndStride;
        EXPECT_EQ(ico.U8(row + 2) | ico.U8(row + 3), 0u) << "mask row " << y;
    }
}

TEST(IconFile, XorPixelsAreTheGridTurnedBottomUp) {
    Ico ico = ReadIco();
    std::vector<uint32_t> expected = ExpectedArgb(ReadGrid());
    ASSERT_EQ(expected.size(), size_t(kSize * kSize));
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            uint32_t want = expected[size_t(y * kSize + x)];
            unsigned index = XorIndex(ico, x, y);
            ASSERT_LT(index, 16u);
            if (want == 0)
                EXPECT_EQ(index, 0u) << "transparent x " << x << " y " << y;
            else
                EXPECT_EQ(kClassic[index].second, RgbOf(want)) << "x " << x << " y " << y;
        }
}

// What the desktop draws: screen AND mask, then XOR the pixel's colour. Over any background
// the icon must show its colours and leave the transparent parts as they were.
TEST(IconFile, DrawnOverABackgroundShowsTheGrid) {
    Ico ico = ReadIco();
    std::vector<uint32_t> expected = ExpectedArgb(ReadGrid());
    ASSERT_EQ(expected.size(), size_t(kSize * kSize));
    const Rgb backgrounds[] = {{255, 255, 255}, {0, 0, 0}, {37, 140, 201}};
    for (const Rgb& bg : backgrounds)
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                int mask = AndBit(ico, x, y) ? 0xFF : 0;
                Rgb c = kClassic[XorIndex(ico, x, y) & 0xF].second;
                Rgb shown{(bg.r & mask) ^ c.r, (bg.g & mask) ^ c.g, (bg.b & mask) ^ c.b};
                uint32_t want = expected[size_t(y * kSize + x)];
                EXPECT_EQ(shown, want == 0 ? bg : RgbOf(want))
                    << "x " << x << " y " << y << " over " << bg.r << "," << bg.g << "," << bg.b;
            }
}

// ---- The launcher pictures -------------------------------------------------------------------

// A PNG as 0xAARRGGBB, top row first; empty when it cannot be read.
std::vector<uint32_t> ReadPngArgb(const char* path, int* width, int* height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path))
        return {};
    image.format = PNG_FORMAT_BGRA; // little-endian BGRA bytes are 0xAARRGGBB words
    std::vector<uint32_t> out(size_t(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    *width = int(image.width);
    *height = int(image.height);
    return out;
}

// The launcher's 16-pixel icon is the window's: the grid, pixel for pixel, transparent where
// the grid is.
TEST(IconLauncherPng, SixteenPixelsIsTheGrid) {
    const std::vector<uint32_t> grid = ExpectedArgb(ReadGrid());
    int w = 0, h = 0;
    std::vector<uint32_t> png = ReadPngArgb(MURVEL_MAINICON_PNG16, &w, &h);
    ASSERT_EQ(w, 16);
    ASSERT_EQ(h, 16);
    int wrong = 0;
    for (size_t i = 0; i < png.size(); ++i)
        // Where nothing shows, the colour channels do not matter.
        if (grid[i] == 0 ? png[i] >> 24 != 0 : png[i] != grid[i])
            ++wrong;
    EXPECT_EQ(wrong, 0);
}

// Every other size shows the same design drawn for its size, not the grid enlarged: two
// squares in the lower-left and upper-right corners, each a black outline and a yellow
// frame of one thickness around a red (lower-left) or blue (upper-right) fill, and in the gap
// between them a yellow stroke on the diagonal joining their facing corners; nothing else.
// Every pixel is wholly one of those colours or wholly transparent, so no size is blurred.
struct Drawn {
    int size;
    std::vector<uint32_t> argb;
};

void ExpectTheDesign(const Drawn& d) {
    const int n = d.size;
    ASSERT_EQ(d.argb.size(), size_t(n) * size_t(n));
    auto at = [&](int x, int y) { return d.argb[size_t(y) * size_t(n) + size_t(x)]; };
    const uint32_t black = 0xFF000000u, yellow = 0xFFFFFF00u, red = 0xFFFF0000u, blue = 0xFF0000FFu;
    int blurred = 0;
    for (uint32_t c : d.argb)
        if (c >> 24 != 0 && c != black && c != yellow && c != red && c != blue)
            ++blurred;
    EXPECT_EQ(blurred, 0) << "pixels half covered or of another colour";

    // The squares' side and ring thickness, measured from the lower-left corner: black along
    // the diagonal for the outline, then yellow for the frame, then the fill.
    int outline = 0;
    while (outline < n && at(outline, n - 1 - outline) == black)
        ++outline;
    int frame = 0;
    while (outline + frame < n && at(outline + frame, n - 1 - outline - frame) == yellow)
        ++frame;
    int side = 0;
    while (side < n && at(side, n - 1) == black)
        ++side;
    ASSERT_GE(outline, 1);
    EXPECT_EQ(frame, outline) << "the frame as thick as the outline";
    EXPECT_GE(outline, n / 16) << "the outline thinned out at this size";
    ASSERT_GT(side, 2 * (outline + frame)) << "room for a fill";
    EXPECT_GE(side, n / 3);
    ASSERT_LT(2 * side, n) << "no gap between the squares";

    struct Square {
        int left, top;
        uint32_t fill;
    };
    const Square squares[] = {{0, n - side, red}, {n - side, 0, blue}};
    auto inSquare = [&](int x, int y) {
        for (const Square& q : squares)
            if (x >= q.left && x < q.left + side && y >= q.top && y < q.top + side)
                return true;
        return false;
    };
    int wrong = 0;
    for (const Square& q : squares)
        for (int y = q.top; y < q.top + side; ++y)
            for (int x = q.left; x < q.left + side; ++x) {
                const int ring =
                    std::min({x - q.left, q.left + side - 1 - x, y - q.top, q.top + side - 1 - y});
                const uint32_t want = ring < outline ? black : ring < 2 * outline ? yellow : q.fill;
                if (at(x, y) != want)
                    ++wrong;
            }
    EXPECT_EQ(wrong, 0) << "pixels of the squares not as the design has them";

    // Outside the squares: the stroke in the gap, and transparent everywhere else.
    int stray = 0, stroke = 0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            if (inSquare(x, y) || at(x, y) >> 24 == 0)
                continue;
            const bool inGap = x >= side && x < n - side && y >= side && y < n - side;
            if (at(x, y) == yellow && inGap)
                ++stroke;
            else
                ++stray;
        }
    EXPECT_EQ(stray, 0) << "opaque pixels outside the squares and the gap's stroke";
    // The whole diagonal from the red square's corner to the blue one's, and a stroke (at most
    // as wide as the outline on each side of it), not the gap filled.
    for (int x = side; x < n - side; ++x)
        EXPECT_EQ(at(x, n - 1 - x), yellow) << "the stroke is broken at x " << x;
    const int gap = n - 2 * side;
    EXPECT_LE(stroke, gap * (2 * outline - 1)) << "the stroke is wider than the outline";
}

TEST(IconLauncherPng, EachSizeIsTheDesignDrawnForItsSize) {
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE("size " + std::to_string(size));
        const std::string path = std::string(MURVEL_ICON_DIR) + "/" + std::to_string(size) + "x" +
                                 std::to_string(size) + ".png";
        int w = 0, h = 0;
        Drawn d{size, ReadPngArgb(path.c_str(), &w, &h)};
        ASSERT_EQ(w, size) << path;
        ASSERT_EQ(h, size) << path;
        ExpectTheDesign(d);
    }
}

// The window's icon carries, beside the 16-pixel resource, the design at 32 and 48 pixels,
// for a window manager that shows it larger (docks, Alt+Tab).
TEST(IconRegistered, LargerSizesForTheWindowManagerAreTheDesign) {
    const w32::IconImage* icon = w32::IconImageOf(LoadIconA(GetModuleHandleA(nullptr), "MAINICON"));
    ASSERT_NE(icon, nullptr);
    std::vector<int> sizes;
    for (const w32::IconImage& image : icon->larger) {
        SCOPED_TRACE("size " + std::to_string(image.width));
        sizes.push_back(image.width);
        ASSERT_EQ(image.width, image.height);
        ExpectTheDesign({image.width, image.argb});
    }
    EXPECT_EQ(sizes, (std::vector<int>{32, 48}));
}

// A larger size goes with a registered name only; one of a size already there replaces it;
// registering the name again starts its picture afresh.
TEST(IconRegistered, SizesJoinTheirNameAndAFreshRegistrationDropsThem) {
    const uint32_t small[4] = {1, 2, 3, 4};
    const uint32_t big[9] = {5, 5, 5, 5, 5, 5, 5, 5, 5};
    const uint32_t other[9] = {6, 6, 6, 6, 6, 6, 6, 6, 6};
    EXPECT_FALSE(w32::RegisterIconSize("SIZESNONE", 3, 3, big)) << "no such name";
    ASSERT_TRUE(w32::RegisterIcon("SIZESTEST", 2, 2, small));
    EXPECT_FALSE(w32::RegisterIconSize("SIZESTEST", 2, 2, big)) << "not larger";
    EXPECT_TRUE(w32::RegisterIconSize("SIZESTEST", 3, 3, big));
    EXPECT_TRUE(w32::RegisterIconSize("SizesTest", 3, 3, other)) << "names are case-blind";
    const w32::IconImage* icon =
        w32::IconImageOf(LoadIconA(GetModuleHandleA(nullptr), "SIZESTEST"));
    ASSERT_NE(icon, nullptr);
    ASSERT_EQ(icon->larger.size(), 1u);
    EXPECT_EQ(icon->larger[0].argb, std::vector<uint32_t>(other, other + 9));
    ASSERT_TRUE(w32::RegisterIcon("SIZESTEST", 2, 2, small));
    EXPECT_TRUE(icon->larger.empty());
}

// ---- What the picture shows ---------------------------------------------------------------

struct Box {
    int left, top, right, bottom; // inclusive
    bool Contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

class IconPicture : public ::testing::Test {
  protected:
    void SetUp() override {
        const w32::IconImage* image = MainIcon();
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->width, kSize);
        ASSERT_EQ(image->height, kSize);
        pixels_ = image->argb;
    }
    uint32_t At(int x, int y) const { return pixels_[size_t(y * kSize + x)]; }
    static bool InRange(int x, int y) { return x >= 0 && y >= 0 && x < kSize && y < kSize; }

    // The black outlines: each 4-connected group of black pixels, as its bounding box.
    std::vector<Box> Outlines() const {
        std::vector<bool> seen(pixels_.size());
        std::vector<Box> boxes;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                if (seen[size_t(y * kSize + x)] || At(x, y) != kBlack)
                    continue;
                Box b{x, y, x, y};
                std::vector<std::pair<int, int>> todo{{x, y}};
                seen[size_t(y * kSize + x)] = true;
                while (!todo.empty()) {
                    auto [px, py] = todo.back();
                    todo.pop_back();
                    b = {std::min(b.left, px), std::min(b.top, py), std::max(b.right, px),
                         std::max(b.bottom, py)};
                    const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
                    for (const auto& s : steps) {
                        int nx = px + s[0], ny = py + s[1];
                        if (InRange(nx, ny) && !seen[size_t(ny * kSize + nx)] &&
                            At(nx, ny) == kBlack) {
                            seen[size_t(ny * kSize + nx)] = true;
                            todo.push_back({nx, ny});
                        }
                    }
                }
                boxes.push_back(b);
            }
        return boxes;
    }

    static constexpr uint32_t kBlack = 0xFF000000u;
    static constexpr uint32_t kYellow = 0xFFFFFF00u;
    static constexpr uint32_t kRed = 0xFFFF0000u;
    static constexpr uint32_t kBlue = 0xFF0000FFu;
    std::vector<uint32_t> pixels_;
};

TEST_F(IconPicture, TwoFramedSquaresRedLowerLeftBlueUpperRight) {
    std::vector<Box> boxes = Outlines();
    ASSERT_EQ(boxes.size(), 2u);
    std::map<uint32_t, Box> by_fill;
    for (const Box& b : boxes) {
        const int w = b.right - b.left + 1, h = b.bottom - b.top + 1;
        EXPECT_EQ(w, h) << "a square";
        ASSERT_GE(w, 5) << "room for an outline, a frame and a fill";
        const uint32_t fill = At(b.left + 2, b.top + 2);
        for (int y = b.top; y <= b.bottom; ++y)
            for (int x = b.left; x <= b.right; ++x) {
                const int ring = std::min({x - b.left, b.right - x, y - b.top, b.bottom - y});
                const uint32_t want = ring == 0 ? kBlack : ring == 1 ? kYellow : fill;
                EXPECT_EQ(At(x, y), want) << "x " << x << " y " << y;
            }
        by_fill[fill] = b;
    }
    ASSERT_TRUE(by_fill.count(kRed));
    ASSERT_TRUE(by_fill.count(kBlue));
    const Box red = by_fill[kRed], blue = by_fill[kBlue];
    // On a diagonal and apart: the red one wholly left of and below the blue one.
    EXPECT_LT(red.right, blue.left);
    EXPECT_GT(red.top, blue.bottom);
}

TEST_F(IconPicture, YellowDiagonalStrokeJoinsTheSquaresOnNothing) {
    std::vector<Box> boxes = Outlines();
    ASSERT_EQ(boxes.size(), 2u);
    Box red = boxes[0], blue = boxes[1];
    if (At(red.left + 2, red.top + 2) != kRed)
        std::swap(red, blue);
    ASSERT_EQ(At(red.left + 2, red.top + 2), kRed);
    ASSERT_EQ(At(blue.left + 2, blue.top + 2), kBlue);

    // Everything outside the two squares is the stroke or transparent.
    std::vector<std::pair<int, int>> stroke; // from the bottom row up
    for (int y = kSize - 1; y >= 0; --y)
        for (int x = 0; x < kSize; ++x) {
            if (red.Contains(x, y) || blue.Contains(x, y))
                continue;
            if (At(x, y) == kYellow)
                stroke.push_back({x, y});
            else
                EXPECT_EQ(At(x, y) >> 24, 0u) << "x " << x << " y " << y;
        }
    ASSERT_GE(stroke.size(), 2u) << "a stroke, not a dot";
    // Short: a link between the squares, not a line across the icon.
    EXPECT_LT(stroke.size(), size_t(kSize / 2));
    // One pixel wide, rising to the right a pixel per row, in the gap between the squares.
    for (size_t i = 0; i < stroke.size(); ++i) {
        auto [x, y] = stroke[i];
        EXPECT_GT(x, red.right);
        EXPECT_LT(x, blue.left);
        EXPECT_LT(y, red.top);
        EXPECT_GT(y, blue.bottom);
        if (i > 0) {
            EXPECT_EQ(x, stroke[i - 1].first + 1) << "pixel " << i;
            EXPECT_EQ(y, stroke[i - 1].second - 1) << "pixel " << i;
        }
    }
    // Its ends touch the squares' facing corners.
    auto touches = [](std::pair<int, int> p, int cx, int cy) {
        return std::abs(p.first - cx) <= 1 && std::abs(p.second - cy) <= 1;
    };
    EXPECT_TRUE(touches(stroke.front(), red.right, red.top));
    EXPECT_TRUE(touches(stroke.back(), blue.left, blue.bottom));
}

// ---- The tool refuses grids it cannot read --------------------------------------------------

struct BrokenGrid {
    const char* name;
    // Turns the real grid's text into a broken one.
    std::string (*damage)(const std::string& grid);
    const char* complaint;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const BrokenGrid& b, std::ostream* os) {
    *os << b.name;
}

std::string ReplaceFirst(std::string s, const std::string& from, const std::string& to) {
    size_t at = s.find(from);
    return at == std::string::npos ? s : s.replace(at, from.size(), to);
}

// The position of the picture's first row: the first line made of legend characters only.
size_t FirstRow(const std::string& s) {
    Grid g = ReadGrid();
    return s.find(g.rows.front());
}

const BrokenGrid kBroken[] = {
    {"row too short",
     [](const std::string& s) { return s.substr(0, FirstRow(s)) + s.substr(FirstRow(s) + 1); },
     "characters, not 16"},
    {"row missing",
     [](const std::string& s) {
         return s.substr(0, FirstRow(s)) + s.substr(s.find('\n', FirstRow(s)) + 1);
     },
     "rows, not 16"},
    {"row too many", [](const std::string& s) { return s + ReadGrid().rows.front() + "\n"; },
     "rows, not 16"},
    {"character outside the legend",
     [](const std::string& s) {
         std::string t = s;
         t[FirstRow(t)] = '@';
         return t;
     },
     "not in the legend"},
    {"colour outside the palette",
     [](const std::string& s) { return ReplaceFirst(s, "= red", "= crimson"); }, "not a colour"},
    {"character in the legend twice",
     [](const std::string& s) { return ReplaceFirst(s, "R = red", "R = red\nR = blue"); }, "twice"},
    {"legend after the picture", [](const std::string& s) { return s + "Z = white\n"; },
     "after the picture"},
    {"no legend", [](const std::string& s) { return s.substr(FirstRow(s)); }, "no legend"},
};

class IconTool : public ::testing::TestWithParam<BrokenGrid> {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("murvel_icon_tool_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Runs the tool on `grid`; its exit status, with what it said in *said.
    int Run(const std::string& grid, std::string* said) {
        std::ofstream(dir_ / "grid.txt", std::ios::binary) << grid;
        std::string command = std::string("'") + MURVEL_ICON_TOOL + "' '" +
                              (dir_ / "grid.txt").string() + "' TESTICON";
        for (const char* out : {"out.ico", "out.cpp", "icons"})
            command += " '" + (dir_ / out).string() + "'";
        command += " 2> '" + (dir_ / "said.txt").string() + "'";
        int status = std::system(command.c_str());
        *said = ReadText((dir_ / "said.txt").string());
        return status;
    }
    bool AnyOutput() const {
        for (const char* out : {"out.ico", "out.cpp", "icons"})
            if (std::filesystem::exists(dir_ / out))
                return true;
        return false;
    }
    std::filesystem::path dir_;
};

// The untouched grid goes through, so a refusal below is the damage's doing.
TEST_F(IconTool, ReadsTheProgramsGrid) {
    std::string said;
    EXPECT_EQ(Run(ReadText(MURVEL_MAINICON_GRID), &said), 0) << said;
    EXPECT_TRUE(std::filesystem::exists(dir_ / "icons" / "48x48.png"));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "icons" / "scalable.svg"));
    EXPECT_EQ(ReadText((dir_ / "out.ico").string()), ReadText(MURVEL_MAINICON_ICO));
}

TEST_P(IconTool, RefusesBrokenGridAndWritesNothing) {
    const BrokenGrid& b = GetParam();
    std::string grid = ReadText(MURVEL_MAINICON_GRID);
    std::string broken = b.damage(grid);
    ASSERT_NE(broken, grid) << "the damage changed nothing";
    std::string said;
    EXPECT_NE(Run(broken, &said), 0);
    EXPECT_NE(said.find(b.complaint), std::string::npos) << said;
    EXPECT_FALSE(AnyOutput());
}

INSTANTIATE_TEST_SUITE_P(Grids, IconTool, ::testing::ValuesIn(kBroken),
                         [](const ::testing::TestParamInfo<BrokenGrid>& info) {
                             std::string n = info.param.name;
                             for (char& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return n;
                         });

} // namespace
