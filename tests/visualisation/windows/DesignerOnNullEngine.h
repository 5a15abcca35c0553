#pragma once
#include <cstdlib>

#include "tests/designer/DesignerFixture.h"

// The designer's fixture with the engine's null driver: offscreen, no X
// server needed.
class DesignerOnNullEngine : public DesignerTest {
protected:
    void SetUp() override {
        setenv("KANDOR_3D_DRIVER", "null", 1);
        DesignerTest::SetUp();
    }
};
