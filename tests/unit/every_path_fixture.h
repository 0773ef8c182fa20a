// SPDX-License-Identifier: MIT
// A fixture that runs a test once on each propagation path, skipping the paths
// this build or this CPU lacks.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "fire/propagation/propagation.h"
#include "module_fixture.h"

namespace brandolis::testing {

class EveryPath : public ModuleTest, public ::testing::WithParamInterface<PropagationPath> {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        if (!setPropagationPathForTesting(GetParam())) {
            GTEST_SKIP() << "this build or this CPU lacks " << propagationPathName(GetParam());
        }
    }
    void TearDown() override {
        resetPropagationPathForTesting();
        ModuleTest::TearDown();
    }
};

inline std::string pathName(const ::testing::TestParamInfo<PropagationPath>& info) {
    return propagationPathName(info.param);
}

}  // namespace brandolis::testing
