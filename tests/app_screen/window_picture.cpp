/*
 * Captures what the current SDL window shows by reading the X root window over the window's area.
 * It finds where the window sits on the screen, grabs that rectangle with XGetImage and repacks
 * each pixel, row by row, into four RGBA bytes. It returns an empty picture when SDL is not
 * running on X11 or the grab fails.
 */
#include "tests/app_screen/window_picture.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace zv {

Picture windowPicture(int width, int height) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(SDL_GL_GetCurrentWindow(), &info) || info.subsystem != SDL_SYSWM_X11) return {};
  Display* display = info.info.x11.display;
  // Flushes pending requests and waits for the server, so the grab sees the frame most recently
  // drawn.
  XSync(display, False);
  // Read from the screen: the window's own picture cannot be read on every
  // visual, the screen's can.
  Window root = DefaultRootWindow(display);
  Window child = 0;
  int x = 0;
  int y = 0;
  // Gives the window's origin in root coordinates, which is where the grab on the root starts.
  XTranslateCoordinates(display, info.info.x11.window, root, 0, 0, &x, &y, &child);
  XImage* image = XGetImage(display, root, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            AllPlanes, ZPixmap);
  if (image == nullptr) return {};
  Picture rgba(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      unsigned char* out = &rgba[(static_cast<size_t>(y) * width + x) * 4];
      out[0] = static_cast<unsigned char>((pixel & image->red_mask) >> 16);
      out[1] = static_cast<unsigned char>((pixel & image->green_mask) >> 8);
      out[2] = static_cast<unsigned char>(pixel & image->blue_mask);
      out[3] = 255;
    }
  }
  XDestroyImage(image);
  return rgba;
}

}  // namespace zv
