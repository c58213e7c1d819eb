// SPDX-License-Identifier: MIT
// Build-time tool: reads the icon's text grid and writes what the program and the desktop
// need from it, so the grid stays the one place the picture is edited.
//
//   icon_tool <grid.txt> <NAME> <out.ico> <out_image.cpp> <out16.png> <out48.png>
//
// The .ico is the Windows icon resource (one 16-colour image with its transparency mask),
// the C++ source registers the same pixels under NAME for our Win32 subset's LoadIconA,
// and the PNGs are the picture at 1x and 3x for desktop launchers. Nothing is written
// unless the whole grid reads cleanly; errors name the line.
#include <png.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 16;
constexpr int kPngScale = 3;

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

std::string ImageSource(const Picture& p, const std::string& name, const std::string& grid) {
    std::ostringstream o;
    o << "// Generated at build time from " << std::filesystem::path(grid).filename().string()
      << "; edit the grid, not this file.\n"
      << "#include \"platform/win32_subset/user32_ext.h\"\n\n"
      << "#include <cstdint>\n\n"
      << "namespace {\n\n"
      << "// 0xAARRGGBB, top row first.\n"
      << "const uint32_t kPixels[" << p.width * p.height << "] = {\n";
    char buf[16];
    for (int y = 0; y < p.height; ++y) {
        o << "   ";
        for (int x = 0; x < p.width; ++x) {
            std::snprintf(buf, sizeof buf, " 0x%08Xu,", unsigned(Argb(p.at(x, y))));
            o << buf;
        }
        o << "\n";
    }
    o << "};\n\n"
      << "// Registered before main so that LoadIconA finds it like a resource.\n"
      << "const w32::IconRegistration kRegistration(\"" << name << "\", " << p.width << ", "
      << p.height << ", kPixels);\n\n"
      << "} // namespace\n";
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

// RGBA, 8 bits a channel, each grid cell drawn as a scale x scale block.
bool WritePng(const std::string& path, const Picture& p, int scale) {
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
    const int w = p.width * scale;
    const int h = p.height * scale;
    std::vector<png_byte> pixels(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t c = Argb(p.at(x / scale, y / scale));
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
    if (argc != 7) {
        std::cerr << "usage: " << argv[0]
                  << " <grid.txt> <NAME> <out.ico> <out_image.cpp> <out16.png> <out48.png>\n";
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
    if (!WriteFile(argv[3], IcoBytes(picture)) ||
        !WriteFile(argv[4], ImageSource(picture, name, grid)) || !WritePng(argv[5], picture, 1) ||
        !WritePng(argv[6], picture, kPngScale))
        return 1;
    return 0;
}
