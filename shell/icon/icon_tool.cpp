// SPDX-License-Identifier: MIT
// Build-time tool: reads the icon's text grid and writes what the program and the desktop
// need from it, so the grid stays the one place the 16-pixel picture is edited.
//
//   icon_tool <grid.txt> <NAME> <out.ico> <out_image.cpp> <out-dir>
//
// The .ico is the Windows icon resource (one 16-colour image with its transparency mask),
// the C++ source registers the same pixels under NAME for our Win32 subset's LoadIconA, with
// the picture at 32 and 48 pixels beside it for the window manager. Into <out-dir> go the
// desktop's icons: NxN.png for each size of the hicolor theme and scalable.svg. The 16-pixel
// picture is the grid; every other size is drawn for its size from the design's measures
// (DrawDesign), in the grid's colours, with no pixel half covered. Nothing is written unless
// the whole grid reads cleanly; errors name the line.
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 16;
// The hicolor theme's sizes, and those of the window's icon that the window manager gets.
constexpr int kDesktopSizes[] = {16, 24, 32, 48, 64, 128, 256};
constexpr int kWindowSizes[] = {32, 48};

struct Rgb {
    uint8_t r, g, b;
};

struct PaletteColour {
    const char* name;
    Rgb rgb;
};

// The classic 16-colour palette in its Windows order, so a legend name is also the
// palette index the .ico stores.
constexpr std::array<PaletteColour, 16> kPalette = {{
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

constexpr int kTransparent = -1;

// One palette index per pixel, top row first; kTransparent where the icon shows through.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<int> index;
    int at(int x, int y) const { return index[size_t(y) * size_t(width) + size_t(x)]; }
};

// The palette indices the design is drawn in (black, yellow, red, blue).
constexpr int kBlack = 0, kYellow = 11, kRed = 9, kBlue = 12;

// The icon's design at `size` pixels, as the 16-pixel grid draws it: two squares of 3/8 of
// the side in the lower-left and upper-right corners, each a black outline around a yellow
// frame, both 1/16 of the side thick (at least a pixel), around a red (lower-left) or blue
// (upper-right) fill; and in the gap between them a yellow stroke along the diagonal that
// joins their facing corners, as thick as the outline. Every pixel is wholly one colour or
// wholly transparent, so each size is as sharp as the grid.
Picture DrawDesign(int size) {
    Picture p;
    p.width = p.height = size;
    p.index.assign(size_t(size) * size_t(size), kTransparent);
    const int side = size * 3 / 8;
    const int ring = std::max(1, size / 16);
    auto square = [&](int left, int top, int fill) {
        for (int y = top; y < top + side; ++y)
            for (int x = left; x < left + side; ++x) {
                const int in =
                    std::min({x - left, left + side - 1 - x, y - top, top + side - 1 - y});
                p.index[size_t(y) * size_t(size) + size_t(x)] = in < ring       ? kBlack
                                                                : in < 2 * ring ? kYellow
                                                                                : fill;
            }
    };
    square(0, size - side, kRed);
    square(size - side, 0, kBlue);
    for (int y = side; y < size - side; ++y)
        for (int x = side; x < size - side; ++x)
            if (std::abs(x + y - (size - 1)) < ring)
                p.index[size_t(y) * size_t(size) + size_t(x)] = kYellow;
    return p;
}

// The same design as an SVG in the grid's coordinates (16 x 16), for the scalable icon.
std::string DesignSvg() {
    std::ostringstream o;
    auto square = [&](int left, int top, const char* fill) {
        o << "  <rect x=\"" << left << "\" y=\"" << top
          << "\" width=\"6\" height=\"6\" fill=\"#000000\"/>\n"
          << "  <rect x=\"" << left + 1 << "\" y=\"" << top + 1
          << "\" width=\"4\" height=\"4\" fill=\"#ffff00\"/>\n"
          << "  <rect x=\"" << left + 2 << "\" y=\"" << top + 2
          << "\" width=\"2\" height=\"2\" fill=\"" << fill << "\"/>\n";
    };
    o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<!-- SPDX-License-Identifier: MIT -->\n"
      << "<!-- Murvel's icon: two framed squares on a diagonal, joined by a yellow stroke. -->\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" viewBox=\"0 0 16 "
         "16\">\n";
    square(0, 10, "#ff0000");
    square(10, 0, "#0000ff");
    // The pixel stroke's cells (9,6) ... (6,9) as one band between the facing corners.
    o << "  <polygon points=\"6,9 9,6 10,6 10,7 7,10 6,10\" fill=\"#ffff00\"/>\n"
      << "</svg>\n";
    return o.str();
}

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return {};
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

bool Fail(const std::string& where, const std::string& what) {
    std::cerr << where << ": " << what << "\n";
    return false;
}

bool ReadGrid(const std::string& path, Picture* out) {
    std::ifstream in(path);
    if (!in)
        return Fail(path, "cannot open");
    std::array<int, 256> legend;
    legend.fill(-2); // -2: not in the legend
    bool have_legend = false;
    std::vector<std::string> rows;
    std::vector<int> row_lines;
    std::string raw;
    for (int line_no = 1; std::getline(in, raw); ++line_no) {
        const std::string where = path + ":" + std::to_string(line_no);
        std::string line = Trim(raw);
        if (line.empty() || line[0] == '#')
            continue;
        // A legend line is "<character> = <colour>"; anything else is a row of the picture
        // ('=' never stands for a colour, so no row is mistaken for a legend line).
        size_t eq = line.find('=');
        if (eq != std::string::npos && eq > 0 && Trim(line.substr(0, eq)).size() == 1) {
            if (!rows.empty())
                return Fail(where, "legend entry after the picture has started");
            unsigned char c = static_cast<unsigned char>(Trim(line.substr(0, eq))[0]);
            std::string colour = Trim(line.substr(eq + 1));
            if (c == '#' || c == '=')
                return Fail(where, std::string("'") + char(c) + "' cannot stand for a colour");
            if (legend[c] != -2)
                return Fail(where, std::string("'") + char(c) + "' is in the legend twice");
            int index = -2;
            if (colour == "transparent")
                index = kTransparent;
            for (size_t i = 0; i < kPalette.size(); ++i)
                if (colour == kPalette[i].name)
                    index = int(i);
            if (index == -2)
                return Fail(where, "\"" + colour + "\" is not a colour of the 16-colour palette");
            legend[c] = index;
            have_legend = true;
            continue;
        }
        rows.push_back(line);
        row_lines.push_back(line_no);
    }
    if (!have_legend)
        return Fail(path, "no legend");
    if (rows.size() != size_t(kSize))
        return Fail(path, "the picture has " + std::to_string(rows.size()) + " rows, not " +
                              std::to_string(kSize));
    out->width = kSize;
    out->height = kSize;
    out->index.clear();
    for (size_t y = 0; y < rows.size(); ++y) {
        const std::string where = path + ":" + std::to_string(row_lines[y]);
        if (rows[y].size() != size_t(kSize))
            return Fail(where, "the row has " + std::to_string(rows[y].size()) +
                                   " characters, not " + std::to_string(kSize));
        for (size_t x = 0; x < rows[y].size(); ++x) {
            int index = legend[static_cast<unsigned char>(rows[y][x])];
            if (index == -2)
                return Fail(where, std::string("'") + rows[y][x] + "' in column " +
                                       std::to_string(x + 1) + " is not in the legend");
            out->index.push_back(index);
        }
    }
    return true;
}

uint32_t Argb(int index) {
    if (index == kTransparent)
        return 0;
    const Rgb& c = kPalette[size_t(index)].rgb;
    return 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b);
}

void Put16(std::string* s, unsigned v) {
    s->push_back(char(v & 0xFF));
    s->push_back(char(v >> 8 & 0xFF));
}
void Put32(std::string* s, uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

// The .ico layout: ICONDIR, one ICONDIRENTRY, then the image as a DIB without its file
// header -- BITMAPINFOHEADER (height counting the XOR bitmap and the AND mask together),
// the palette, the 4-bit XOR pixels and the 1-bit AND mask, both bottom row first with
// rows padded to 32 bits. A set mask bit lets the desktop show through; the XOR pixel
// under it is palette index 0 so that screen AND mask XOR pixel leaves the screen alone.
std::string IcoBytes(const Picture& p) {
    const uint32_t xor_stride = uint32_t((p.width * 4 + 31) / 32 * 4);
    const uint32_t and_stride = uint32_t((p.width + 31) / 32 * 4);
    const uint32_t xor_size = xor_stride * uint32_t(p.height);
    const uint32_t and_size = and_stride * uint32_t(p.height);
    const uint32_t header_size = 40;
    const uint32_t palette_size = 16 * 4;
    const uint32_t image_size = header_size + palette_size + xor_size + and_size;
    const uint32_t image_offset = 6 + 16;

    std::string s;
    // ICONDIR
    Put16(&s, 0); // reserved
    Put16(&s, 1); // 1: icon (2 would be a cursor)
    Put16(&s, 1); // one image
    // ICONDIRENTRY; a width or height of 256 would be written as 0.
    s.push_back(char(p.width & 0xFF));
    s.push_back(char(p.height & 0xFF));
    s.push_back(char(16)); // colours in the palette
    s.push_back(char(0));  // reserved
    Put16(&s, 1);          // planes
    Put16(&s, 4);          // bits per pixel
    Put32(&s, image_size);
    Put32(&s, image_offset);
    // BITMAPINFOHEADER
    Put32(&s, header_size);
    Put32(&s, uint32_t(p.width));
    Put32(&s, uint32_t(p.height * 2));
    Put16(&s, 1); // planes
    Put16(&s, 4); // bits per pixel
    Put32(&s, 0); // BI_RGB
    Put32(&s, xor_size + and_size);
    Put32(&s, 0); // pixels per metre, x
    Put32(&s, 0); // pixels per metre, y
    Put32(&s, 16);
    Put32(&s, 0); // every colour matters
    // RGBQUADs: blue, green, red, reserved
    for (const PaletteColour& c : kPalette) {
        s.push_back(char(c.rgb.b));
        s.push_back(char(c.rgb.g));
        s.push_back(char(c.rgb.r));
        s.push_back(char(0));
    }
    for (int y = p.height - 1; y >= 0; --y) {
        std::string row(xor_stride, '\0');
        for (int x = 0; x < p.width; ++x) {
            int index = p.at(x, y);
            unsigned nibble = index == kTransparent ? 0u : unsigned(index);
            // The leftmost pixel is the high nibble.
            row[size_t(x / 2)] = char(uint8_t(row[size_t(x / 2)]) | nibble << (x % 2 ? 0 : 4));
        }
        s += row;
    }
    for (int y = p.height - 1; y >= 0; --y) {
        std::string row(and_stride, '\0');
        for (int x = 0; x < p.width; ++x)
            if (p.at(x, y) == kTransparent)
                row[size_t(x / 8)] = char(uint8_t(row[size_t(x / 8)]) | 0x80u >> (x % 8));
        s += row;
    }
    return s;
}

void PixelArray(std::ostringstream& o, const char* array, const Picture& p) {
    o << "const uint32_t " << array << "[" << p.width * p.height << "] = {\n";
    char buf[16];
    for (int y = 0; y < p.height; ++y) {
        o << "   ";
        for (int x = 0; x < p.width; ++x) {
            std::snprintf(buf, sizeof buf, " 0x%08Xu,", unsigned(Argb(p.at(x, y))));
            o << buf;
        }
        o << "\n";
    }
    o << "};\n\n";
}

std::string ImageSource(const Picture& p, const std::string& name, const std::string& grid) {
    std::ostringstream o;
    o << "// Generated at build time from " << std::filesystem::path(grid).filename().string()
      << "; edit the grid, not this file.\n"
      << "#include \"platform/win32_subset/user32_ext.h\"\n\n"
      << "#include <cstdint>\n\n"
      << "namespace {\n\n"
      << "// 0xAARRGGBB, top row first.\n";
    PixelArray(o, "kPixels", p);
    for (int size : kWindowSizes)
        PixelArray(o, ("kPixels" + std::to_string(size)).c_str(), DrawDesign(size));
    o << "// Registered before main so that LoadIconA finds it like a resource; the larger\n"
      << "// pictures after it, for a window manager that shows the window's icon larger.\n"
      << "const w32::IconRegistration kRegistration(\"" << name << "\", " << p.width << ", "
      << p.height << ", kPixels);\n";
    for (int size : kWindowSizes)
        o << "const w32::IconSizeRegistration kRegistration" << size << "(\"" << name << "\", "
          << size << ", " << size << ", kPixels" << size << ");\n";
    o << "\n} // namespace\n";
    return o.str();
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    if (!out)
        return Fail(path, "cannot write");
    return true;
}

// RGBA, 8 bits a channel.
bool WritePng(const std::string& path, const Picture& p) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return Fail(path, "cannot write");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(f);
        return Fail(path, "libpng could not start");
    }
    const int w = p.width;
    const int h = p.height;
    std::vector<png_byte> pixels(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t c = Argb(p.at(x, y));
            png_byte* d = &pixels[(size_t(y) * size_t(w) + size_t(x)) * 4];
            d[0] = png_byte(c >> 16);
            d[1] = png_byte(c >> 8);
            d[2] = png_byte(c);
            d[3] = png_byte(c >> 24);
        }
    std::vector<png_bytep> rows(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
        rows[size_t(y)] = &pixels[size_t(y) * size_t(w) * 4];
    // libpng reports its errors by longjmp; nothing here needs unwinding past this point
    // but the two handles and the file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return Fail(path, "libpng failed");
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(f) != 0)
        return Fail(path, "cannot write");
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::cerr << "usage: " << argv[0]
                  << " <grid.txt> <NAME> <out.ico> <out_image.cpp> <out-dir>\n";
        return 2;
    }
    const std::string grid = argv[1];
    const std::string name = argv[2];
    if (name.empty() || name.find_first_of("\"\\\n") != std::string::npos) {
        std::cerr << "icon name must be plain text\n";
        return 2;
    }
    Picture picture;
    if (!ReadGrid(grid, &picture))
        return 1;
    const std::filesystem::path dir = argv[5];
    std::error_code made;
    std::filesystem::create_directories(dir, made);
    if (made) {
        std::cerr << dir.string() << ": " << made.message() << "\n";
        return 1;
    }
    if (!WriteFile(argv[3], IcoBytes(picture)) ||
        !WriteFile(argv[4], ImageSource(picture, name, grid)) ||
        !WriteFile((dir / "scalable.svg").string(), DesignSvg()))
        return 1;
    for (int size : kDesktopSizes) {
        const std::string png =
            (dir / (std::to_string(size) + "x" + std::to_string(size) + ".png")).string();
        if (!WritePng(png, size == kSize ? picture : DrawDesign(size)))
            return 1;
    }
    return 0;
    return 0;
}
