// SPDX-License-Identifier: MIT
#include "backends.h"

namespace display {
namespace {

// Every backend of the build, once. MURVEL_DISPLAY names one of them; the first is the one
// chosen when it names none.
const Backend* const kBackends[] = {&kSdlBackend, &kHeadlessBackend, &kNullBackend};

} // namespace

std::span<const Backend* const> Backends() {
    return kBackends;
}

} // namespace display
