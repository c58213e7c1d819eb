// SPDX-License-Identifier: MIT
#include "tests/e2e/weston_support.h"

#include <algorithm>
#include <filesystem>

#include <stdlib.h>

namespace fs = std::filesystem;

namespace e2e {

std::string Weston::Start(const Desktop& desktop, const std::string& dir, int width, int height,
                          int scale) {
    // A runtime folder of its own for the socket, private as libwayland wants it, and in
    // /tmp, since a socket's path must be short.
    char name[] = "/tmp/murvel-e2e-wayland-XXXXXX";
    if (!mkdtemp(name))
        return "no runtime folder for weston";
    runtime_ = name;
    const std::string& runtime = runtime_;
    const std::string socket = "murvel-e2e";
    env_ = desktop.Env();
    env_["XDG_RUNTIME_DIR"] = runtime;

    SpawnOptions o;
    o.env = env_;
    o.log_path = dir + "/weston.log";
    // No configuration of the user's, no locking or blanking in a long wait.
    weston_ = Spawn({"weston", "--backend=x11-backend.so", "--socket=" + socket, "--no-config",
                     "--idle-time=0", "--use-pixman", "--width=" + std::to_string(width),
                     "--height=" + std::to_string(height), "--scale=" + std::to_string(scale)},
                    o);
    // Up once its socket is there (it takes clients from then on).
    bool up = PollUntil(
        [&] {
            std::error_code ec;
            return Ended(weston_) || fs::exists(runtime + "/" + socket, ec);
        },
        Seconds(60));
    if (auto e = Ended(weston_))
        return "weston ended at start (" + e->Describe() + "); its log " + o.log_path + ":\n" +
               LogTail(o.log_path);
    if (!up)
        return "weston did not come up in time; its log " + o.log_path;
    env_["WAYLAND_DISPLAY"] = socket;
    env_["SDL_VIDEODRIVER"] = "wayland";
    env_["DISPLAY"] = std::nullopt;
    return "";
}

void Weston::Stop() {
    End(weston_);
    weston_ = -1;
    if (!runtime_.empty()) {
        std::error_code ec;
        fs::remove_all(runtime_, ec);
        runtime_.clear();
    }
}

EnvChanges Weston::Env() const {
    return env_;
}

std::optional<Rect> FindPicture(const Picture& screen, const Picture& want) {
    if (want.empty() || want.width > screen.width || want.height > screen.height)
        return std::nullopt;
    auto row = [](const Picture& p, int x, int y) {
        return p.pixels.begin() + std::ptrdiff_t(size_t(y) * size_t(p.width) + size_t(x));
    };
    for (int y = 0; y + want.height <= screen.height; ++y)
        for (int x = 0; x + want.width <= screen.width; ++x) {
            bool same = true;
            for (int r = 0; r < want.height && same; ++r)
                same = std::equal(row(want, 0, r), row(want, 0, r) + want.width,
                                  row(screen, x, y + r));
            if (same)
                return Rect{x, y, x + want.width, y + want.height};
        }
    return std::nullopt;
}

} // namespace e2e
