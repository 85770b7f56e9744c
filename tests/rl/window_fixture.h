// Window tests share one window per test program: opening a GL context on
// a software renderer costs about a second. A test that ends the window's
// life (close request, reopening) leaves it to the next test to reopen.
#pragma once

#include <gtest/gtest.h>

#include "rl/internal.h"
#include "rl/raylib.h"
#include "tests/rl/x_display.h"

class WindowTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 256;
    static constexpr int kHeight = 96;

    void SetUp() override {
        if (!rltest::ensureDisplay()) GTEST_SKIP() << "no X server could be started";
        if (WindowShouldClose()) {
            CloseWindow();  // no-op unless a close was requested
            InitWindow(kWidth, kHeight, "rl test");
        }
        ASSERT_FALSE(WindowShouldClose()) << "the window did not open";
        // Each test starts from a quiet keyboard and unpaced frames.
        SetTargetFPS(0);
        SetExitKey(KEY_ESCAPE);
        frame();
        rl::resetInput();
        opened_ = true;
    }

    // One empty frame: the input poll happens at its end.
    void frame() {
        BeginDrawing();
        EndDrawing();
    }

    bool opened_ = false;
};
