// SPDX-License-Identifier: MIT
#include "simulation/wide.h"

namespace wide {

namespace {

// Asked while the program's statics are made, so the processor is looked at first.
Path ProcessorsWidest() {
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512cd") &&
        __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl"))
        return Path::Avx512;
    if (__builtin_cpu_supports("avx2"))
        return Path::Avx2;
#endif
    return Path::Baseline;
}

const Path widest = ProcessorsWidest();
Path inUse = widest;

} // namespace

const char* NameOf(Path p) {
    switch (p) {
    case Path::Avx512:
        return "avx512";
    case Path::Avx2:
        return "avx2";
    case Path::Baseline:
        break;
    }
    return "baseline";
}

Path Widest() {
    return widest;
}

Path InUse() {
    return inUse;
}

void Use(Path p) {
    inUse = p < widest ? p : widest;
}

} // namespace wide
