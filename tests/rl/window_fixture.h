// A window per test, on the test X server; skipped when there is none.
#pragma once

#include <gtest/gtest.h>

#include "rl/raylib.h"
#include "tests/rl/x_display.h"

class WindowTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 256;
    static constexpr int kHeight = 96;

    void SetUp() override {
        if (!rltest::ensureDisplay()) GTEST_SKIP() << "no X server could be started";
        InitWindow(kWidth, kHeight, "rl test");
        ASSERT_FALSE(WindowShouldClose()) << "the window did not open";
        opened_ = true;
    }

    void TearDown() override {
        if (!opened_) return;
        SetTargetFPS(0);
        CloseWindow();
    }

    // One empty frame: the input poll happens at its end.
    void frame() {
        BeginDrawing();
        EndDrawing();
    }

    bool opened_ = false;
};
