// SPDX-License-Identifier: MIT
// The paths of the step's kernels and their names: the one list that the step's choice,
// murvel-lab's --path, the benchmarks and the tests all go through. It asks nothing of the
// rest of the program, so that a test of the command line can include it alone.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wide {

// The ways the step can make its free moves, narrowest first.
enum class Path { Baseline, Avx2, Avx512 };

struct NamedPath {
    Path path;
    const char* name;
};

// Every path, narrowest first, each with its name.
inline constexpr NamedPath Paths[] = {
    {Path::Baseline, "baseline"}, {Path::Avx2, "avx2"}, {Path::Avx512, "avx512"}};

inline const char* NameOf(Path p) {
    for (const NamedPath& n : Paths)
        if (n.path == p)
            return n.name;
    return Paths[0].name;
}

inline std::vector<Path> AllPaths() {
    std::vector<Path> all;
    for (const NamedPath& n : Paths)
        all.push_back(n.path);
    return all;
}

// The path of that name, or nothing.
inline std::optional<Path> PathNamed(std::string_view name) {
    for (const NamedPath& n : Paths)
        if (name == n.name)
            return n.path;
    return std::nullopt;
}

// The names of every path, as a list for messages: "baseline, avx2 and avx512".
inline std::string PathNames() {
    std::string list;
    constexpr size_t count = sizeof Paths / sizeof Paths[0];
    for (size_t i = 0; i < count; ++i)
        list += std::string(i == 0 ? "" : i + 1 == count ? " and " : ", ") + Paths[i].name;
    return list;
}

} // namespace wide
