// SPDX-License-Identifier: MIT
// Steps the fixed states and writes this build's record of them to the file named on the
// command line, for a build of another word size to compare with.
#include "tests/step_bits/fixed_states_support.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s RECORD-FILE\n", argv[0]);
        return 2;
    }
    step_bits::Record record = step_bits::MakeRecord();
    std::vector<uint8_t> bytes = step_bits::Serialize(record);
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%zu bytes of checkpoints from a build with %u-byte long double, in %s\n",
                record.checkpoints.size(), record.longDoubleBytes, argv[1]);
    return 0;
}
