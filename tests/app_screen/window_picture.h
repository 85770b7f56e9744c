// What the window shows, as the X server has it. Kept apart from the tests:
// the X headers' macros clash with names of ours.
#pragma once

#include <vector>

namespace zv {

using Picture = std::vector<unsigned char>;

// The current window's top left `width` x `height` as RGBA, as the screen
// shows it once the last swap has reached the X server (the window must be
// on the screen and uncovered); empty when it cannot be read.
Picture windowPicture(int width, int height);

}  // namespace zv
