// SPDX-License-Identifier: MIT
// Window classes: the program's and the built-in "BUTTON" and "EDIT", found by name or atom.
#include "user32_internal.h"

#include <algorithm>
#include <memory>
#include <strings.h>
#include <vector>

namespace w32::user {
namespace {

struct ClassTable {
    std::vector<std::unique_ptr<Class>> classes;
    ATOM next_atom = 0xC000;
};

ClassTable& Classes() {
    static ClassTable t;
    return t;
}

bool SameName(const std::string& a, LPCSTR b) {
    return strcasecmp(a.c_str(), b) == 0;
}

bool Names(const Class& c, LPCSTR name) {
    return IS_INTRESOURCE(name) ? c.atom == static_cast<ATOM>(ULONG_PTR(name))
                                : SameName(c.name, name);
}

// The module's own class first; with `builtin_too` a built-in one of that name after it.
Class* FindClass(LPCSTR name, HINSTANCE instance, bool builtin_too) {
    ClassTable& t = Classes();
    for (auto& c : t.classes)
        if (Names(*c, name) && c->instance == instance)
            return c.get();
    if (!builtin_too)
        return nullptr;
    for (auto& c : t.classes)
        if (Names(*c, name) && c->instance == nullptr)
            return c.get();
    return nullptr;
}

// "BUTTON", "EDIT" and the popup menus' "#32768" are there before the program registers
// anything, as in Win32; they take double clicks like the system's own control classes do.
void AddBuiltins() {
    ClassTable& t = Classes();
    if (!t.classes.empty())
        return;
    for (auto [name, proc] : {std::pair{"BUTTON", &ButtonProc}, std::pair{"EDIT", &EditProc},
                              std::pair{"#32768", &MenuProc}}) {
        auto c = std::make_unique<Class>();
        c->name = name;
        c->style = CS_DBLCLKS;
        c->proc = proc;
        c->atom = t.next_atom++;
        c->cursor = LoadCursorA(nullptr, IDC_ARROW);
        t.classes.push_back(std::move(c));
    }
}

} // namespace

HINSTANCE ModuleInstance(HINSTANCE instance) {
    return instance ? instance : GetModuleHandleA(nullptr);
}

Class* ClassForWindow(LPCSTR class_name, HINSTANCE instance) {
    AddBuiltins();
    return FindClass(class_name, ModuleInstance(instance), true);
}

} // namespace w32::user

using namespace w32;
using namespace w32::user;

ATOM WINAPI RegisterClassA(const WNDCLASSA* wc) {
    if (!OnWindowThread() || !wc || !wc->lpfnWndProc || !wc->lpszClassName ||
        IS_INTRESOURCE(wc->lpszClassName) || !*wc->lpszClassName)
        return 0;
    AddBuiltins();
    HINSTANCE instance = ModuleInstance(wc->hInstance);
    if (FindClass(wc->lpszClassName, instance, false))
        return 0;
    auto c = std::make_unique<Class>();
    c->name = wc->lpszClassName;
    c->instance = instance;
    c->style = wc->style;
    c->proc = wc->lpfnWndProc;
    c->background = wc->hbrBackground;
    c->icon = wc->hIcon;
    c->cursor = wc->hCursor;
    c->atom = Classes().next_atom++;
    ATOM atom = c->atom;
    Classes().classes.push_back(std::move(c));
    return atom;
}

BOOL WINAPI UnregisterClassA(LPCSTR class_name, HINSTANCE instance) {
    if (!OnWindowThread() || !class_name)
        return FALSE;
    AddBuiltins();
    Class* c = FindClass(class_name, ModuleInstance(instance), false);
    if (!c || c->windows > 0)
        return FALSE;
    auto& all = Classes().classes;
    all.erase(std::find_if(all.begin(), all.end(), [&](auto& p) { return p.get() == c; }));
    return TRUE;
}
