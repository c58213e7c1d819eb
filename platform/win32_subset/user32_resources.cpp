// SPDX-License-Identifier: MIT
// What user32 hands out that is not a window: the program's named icons, the arrow cursor,
// system colours with their brushes, and screen metrics.
#include "gdi_internal.h"
#include "platform/win32_subset/display.h"
#include "user32_internal.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <strings.h>

namespace w32::user {
namespace {

struct NamedIcon {
    IconImage image;
    HICON handle = nullptr;
};

struct CaseLess {
    bool operator()(const std::string& a, const std::string& b) const {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    }
};

// Resource names are case-insensitive in Win32, so "MainIcon" finds "MAINICON".
struct Icons {
    std::mutex lock;
    std::map<std::string, std::unique_ptr<NamedIcon>, CaseLess> by_name;
};

Icons& icons() {
    static Icons i;
    return i;
}

} // namespace

bool IsSysColorBrush(HBRUSH brush) {
    UINT_PTR v = reinterpret_cast<UINT_PTR>(brush);
    return v >= 1 && v <= 31;
}

} // namespace w32::user

using namespace w32;
using namespace w32::user;

bool w32::RegisterIcon(const char* name, int width, int height, const uint32_t* argb) {
    if (!name || !*name || width <= 0 || height <= 0 || !argb)
        return false;
    Icons& i = icons();
    std::lock_guard<std::mutex> g(i.lock);
    auto& slot = i.by_name[name];
    if (!slot)
        slot = std::make_unique<NamedIcon>();
    slot->image.width = width;
    slot->image.height = height;
    slot->image.argb.assign(argb, argb + size_t(width) * size_t(height));
    slot->image.larger.clear();
    return true;
}

bool w32::RegisterIconSize(const char* name, int width, int height, const uint32_t* argb) {
    if (!name || !argb)
        return false;
    Icons& i = icons();
    std::lock_guard<std::mutex> g(i.lock);
    auto it = i.by_name.find(name);
    if (it == i.by_name.end())
        return false;
    IconImage& base = it->second->image;
    if (width <= base.width || height <= base.height)
        return false;
    auto& larger = base.larger;
    larger.erase(
        std::remove_if(larger.begin(), larger.end(),
                       [&](const IconImage& m) { return m.width == width && m.height == height; }),
        larger.end());
    IconImage image;
    image.width = width;
    image.height = height;
    image.argb.assign(argb, argb + size_t(width) * size_t(height));
    larger.push_back(std::move(image));
    std::sort(larger.begin(), larger.end(),
              [](const IconImage& a, const IconImage& b) { return a.width < b.width; });
    return true;
}

const IconImage* w32::IconImageOf(HICON icon) {
    auto* n = Get<NamedIcon>(Raw(icon), Kind::Icon);
    return n ? &n->image : nullptr;
}

// Icons live in the program's module, so they are found through its instance; like Win32's
// shared resource icons, one handle per name serves every load and is never destroyed.
HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name) {
    if (!instance || instance != GetModuleHandleA(nullptr) || !name || IS_INTRESOURCE(name))
        return nullptr;
    Icons& i = icons();
    std::lock_guard<std::mutex> g(i.lock);
    auto it = i.by_name.find(name);
    if (it == i.by_name.end())
        return nullptr;
    if (!it->second->handle)
        it->second->handle = As<HICON>(HandleNew(Kind::Icon, it->second.get()));
    return it->second->handle;
}

// The system's cursors come with no instance; the program has no cursors of its own.
HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name) {
    if (instance || name != IDC_ARROW)
        return nullptr;
    static int arrow;
    static const HCURSOR handle = As<HCURSOR>(HandleNew(Kind::Cursor, &arrow));
    return handle;
}

DWORD WINAPI GetSysColor(int index) {
    switch (index) {
    case COLOR_BTNFACE:
        return RGB(240, 240, 240);
    case COLOR_BTNSHADOW:
        return RGB(160, 160, 160);
    case COLOR_BTNHIGHLIGHT:
        return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW:
        return RGB(105, 105, 105);
    case COLOR_3DLIGHT:
        return RGB(227, 227, 227);
    case COLOR_BTNTEXT:
    case COLOR_WINDOWTEXT:
    case COLOR_WINDOWFRAME:
        return RGB(0, 0, 0);
    case COLOR_WINDOW:
        return RGB(255, 255, 255);
    case COLOR_GRAYTEXT:
        return RGB(109, 109, 109);
    case COLOR_HIGHLIGHT:
        return RGB(0, 120, 215);
    case COLOR_HIGHLIGHTTEXT:
        return RGB(255, 255, 255);
    default:
        return 0;
    }
}

namespace {

// One brush for each colour index, made at start-up rather than on first use, so that
// counting handles around some work never sees them appear in the middle of it.
constexpr int kColourIndices = 31;

const std::array<HBRUSH, kColourIndices>& SysColorBrushes() {
    static const std::array<HBRUSH, kColourIndices> brushes = [] {
        std::array<HBRUSH, kColourIndices> out{};
        for (int i = 0; i < kColourIndices; ++i)
            out[size_t(i)] = NewStockBrush(GetSysColor(i));
        return out;
    }();
    return brushes;
}

[[maybe_unused]] const bool kSysColorBrushesReady = (SysColorBrushes(), true);

} // namespace

HBRUSH WINAPI GetSysColorBrush(int index) {
    if (index < 0 || index >= kColourIndices)
        return nullptr;
    return SysColorBrushes()[size_t(index)];
}

int WINAPI GetSystemMetrics(int index) {
    const display::Backend* b = display::Get();
    if (!b)
        return 0;
    switch (index) {
    case SM_CXSCREEN:
        return b->screen_size().cx;
    case SM_CYSCREEN:
        return b->screen_size().cy;
    default:
        return 0;
    }
}
