// SPDX-License-Identifier: MIT
// The fixture of murvel-lab's tests that run on each processor path: the window's vessel,
// the path in use for the test (skipped where this processor has none), and the widest
// path again afterwards.
#pragma once

#include "lab/lab.h"
#include "simulation/wide.h"

#include <gtest/gtest.h>

class OnEveryPath : public ::testing::TestWithParam<wide::Path> {
  protected:
    void SetUp() override {
        lab::SetVessel();
        if (GetParam() > wide::Widest())
            GTEST_SKIP() << "this processor has no " << wide::NameOf(GetParam()) << " path";
        wide::Use(GetParam());
    }
    void TearDown() override { wide::Use(wide::Widest()); }
};
