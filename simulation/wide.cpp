// SPDX-License-Identifier: MIT
#include "simulation/wide.h"

#include "simulation/kernels/kernel.h"

namespace wide {

namespace {

// Asked while the program's statics are made, so the processor is looked at first.
Path ProcessorsWidest() {
#if defined(__x86_64__)
    __builtin_cpu_init();
    // All five are required because the kernels in wide_avx512.cpp are compiled for all five; a
    // processor lacking any one falls through to the AVX2 test.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512cd") &&
        __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl"))
        return Path::Avx512;
    if (__builtin_cpu_supports("avx2"))
        return Path::Avx2;
#endif
    return Path::Baseline;
}

KernelTable KernelsOf(Path p) {
    KernelTable k{};
    switch (p) {
#if defined(__x86_64__)
    case Path::Avx512:
        FillAvx512(k);
        break;
    case Path::Avx2:
        FillAvx2(k);
        break;
#endif
    default:
        FillBaseline(k);
        break;
    }
    return k;
}

// Must stay defined before inUse and Kernels, whose initialisers read it: statics of one file are
// initialised in order of definition.
const Path widest = ProcessorsWidest();
Path inUse = widest;

} // namespace

KernelTable Kernels = KernelsOf(widest);

Path Widest() {
    return widest;
}

Path InUse() {
    return inUse;
}

void Use(Path p) {
    // Relies on Path's values rising from narrow to wide: where widest is Avx2, asking for Avx512
    // gives Avx2.
    inUse = p < widest ? p : widest;
    Kernels = KernelsOf(inUse);
}

} // namespace wide
