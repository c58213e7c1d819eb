// SPDX-License-Identifier: MIT
#include "shell/program.h"

int main() {
    return MurvelMain();
}
