// SPDX-License-Identifier: MIT
// The jammed gas: 24 particles packed wall to wall in two rows under the piston, with a dozen
// piston contacts and some thirty collisions in every step, many of them of the same
// particles. It is where the step renews the most copies and rows and keeps the most values
// in the x87 unit's form between tests, so the worker's form is held to the plain
// transcription after every step, on every path.
#include "lab/lab.h"

#include "simulation/bodies.h"
#include "simulation/body_fields.h"
#include "simulation/wide.h"
#include "tests/lab/on_every_path.h"
#include "tests/reference/reference_step.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Seed 7 at divisor 150 after 4 000 000 steps (bench/jammed.state, the step benchmarks'
// jammed state).
const char* const Jammed = R"(murvel-lab state 1
step 4000000
seed 7
divisor 150
1 0xc.8p+3 0x8.77ded8126aa6163p+5 0x0p+0 0xf.b2bf012a2a0595p-4
2 0xb.4060aa384ea8caep+4 0x9.0fa8fca94d7b0b9p+5 -0xd.df922d9284e94a8p-34 0x9.c9ebbb67d760a7cp-42
3 0xa.a09c6560db01141p+4 0x9.0ff4bfbc35476fcp+5 -0xd.a18d11f1e22569fp-34 0xb.1fea916583c2deap-40
4 0xe.fea7cf87748c5fcp+3 0x8.c194a6e6fa945a9p+5 -0xa.f4858855a568037p-39 -0x8.b5531d031317a9p-39
5 0xd.c235371129fafbap+3 0x9.0fe103bd908bcd2p+5 -0xc.974314da7ae2442p-34 -0xe.33314e12cff1d02p-41
6 0xc.7e667065fd9f9f3p+4 0x8.c0f2f8bbf66a1c4p+5 0xe.55f7abecda8aad8p-37 -0xe.1d6a34befd59d9ep-41
7 0x9.fecb84ad1e24283p+4 0x8.c09272ce10896eap+5 -0xb.7e1ae84839b57a6p-39 0x9.f3426d79ea19a1fp-39
8 0xb.3e9706edae9b6b3p+4 0x8.c0587e27d05c4d6p+5 0xe.32343bd08d43527p-40 0x9.ecfe298643e5627p-41
9 0x8.bef038ff586d893p+4 0x8.c035c59b6c8153cp+5 -0xd.2a674f1781fd74p-37 -0xa.aa937583460f16fp-43
10 0xd.bfd2c79c09452b9p+3 0x8.c01fc572e577362p+5 -0xd.68a05168623e815p-37 0x8.c823a8fff1cdfb8p-39
11 0x9.60bbbccd43c63e7p+4 0x9.0ff977fc03a421bp+5 0xc.5b9ca97d23b06e4p-34 0xb.24fdaae51738a04p-42
12 0xd.1fe9484dae20327p+4 0x9.0ffdc1820e2b849p+5 0x8.381b0a5b5e3e74dp-35 -0xd.3308176e5dbd6eep-43
13 0x8.1f09a9a050e0126p+4 0x8.c013d9ce29030a5p+5 0xc.0cd1c09d60767bfp-37 0x8.da1aee32be2838fp-40
14 0xa.9ea2cdbeee9263p+4 0x8.c00c5494fd9a62ap+5 0xf.a9274d2d8684a6dp-38 0x8.19886a38b48b9acp-40
15 0x9.5ef1950dadf1bf5p+4 0x8.c007ea420795d7fp+5 0xb.3669d85875f641fp-37 -0xc.7094bf4e4bda57cp-40
16 0xf.0201daa02f6c8ccp+3 0x9.0e6c60c65ac08b6p+5 -0xd.899e15cad9a55a7p-35 0xa.f07ef270ce512ffp-40
17 0xc.8235956c3d92b75p+3 0x9.0ffbd82e8a25ecap+5 0xd.c196cad43dbe423p-34 0xd.4f96c80e0edf3acp-42
18 0xc.802d6f1882b63a1p+3 0x8.c004b9a83c94172p+5 0x8.866f91d14e40956p-37 0x8.bd808996d510c9bp-41
19 0x8.c0e5fb313eb5d3bp+4 0x9.0fcbbd5223ab32bp+5 0xf.a8e1acfee951e35p-36 0xb.9c4b1e4dcd05e85p-43
20 0xd.1e4d1135607b08fp+4 0x8.c0038c051fe1be9p+5 -0xb.b01d7d1ce8c4689p-37 -0xf.7fed6cbd6ee2f2fp-42
21 0xa.00bacc92dc9f7edp+4 0x9.0f6ed6f4b6546e8p+5 0xd.f868789bc046da7p-35 0xd.c982d49e8b5538ep-43
22 0xb.de96a168512092dp+4 0x8.c002a4e735a5765p+5 -0xf.950e685bb3549f7p-38 0x9.4cc2b93556cc624p-40
23 0x8.20e609a2c33c4c8p+4 0x9.0fedbb7b6566db2p+5 -0xf.93d3dc36176e3b2p-36 0x9.17c71265c736c4ap-42
24 0xc.803b83e4804b019p+4 0x9.0f0df8d5b3dbeb1p+5 0xc.6852bd3b6de64cbp-34 -0xa.4b1c2a69d55b8dap-47
25 0xb.e03e5919fdc2118p+4 0x9.0ffed5a174d1a94p+5 0xd.d4f9e61f5bafa41p-35 0x8.bab4e75f9afd615p-41
)";

using JammedGas = OnEveryPath;

TEST_P(JammedGas, EveryStepEqualsTheTranscriptions) {
    const lab::StateOrError s = lab::ReadState(Jammed);
    ASSERT_TRUE(s.state) << s.error;
    Body start[BodyCount + 1]{};
    for (int k = Piston; k <= BodyCount; ++k) {
        start[k].x = s.state->motion.x[k];
        start[k].y = s.state->motion.y[k];
        start[k].vx = s.state->motion.vx[k];
        start[k].vy = s.state->motion.vy[k];
    }
    std::memcpy(Bodies, start, sizeof start);
    Body observed[BodyCount + 1];
    std::memcpy(observed, start, sizeof start);
    fields::Table t;
    fields::Load(t, start);
    const fields::Vessel vessel = fields::VesselOf(VesselRect);
    for (int n = 1; n <= 2000; ++n) {
        ReferenceStep();
        fields::Step(t, vessel);
        fields::Store(t, observed);
        for (int k = Piston; k <= BodyCount; ++k)
            for (auto v : {&Body::x, &Body::y, &Body::vx, &Body::vy})
                ASSERT_EQ(std::memcmp(&(observed[k].*v), &(Bodies[k].*v), 10), 0)
                    << "step " << n << ", body " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, JammedGas, ::testing::ValuesIn(wide::AllPaths()),
                         [](const auto& info) { return std::string(wide::NameOf(info.param)); });

} // namespace
