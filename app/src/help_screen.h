// The banner box at the top of the screen and the four help pages, the last
// one followed by a grid of the speech pack's keywords that have a memory.
#pragma once

#include <array>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "app/src/app_state.h"
#include "app/src/frame_io.h"

namespace zv {

struct BannerRow {
  int y;
  std::string_view text;
  Color color;
};
// In drawing order: five box lines, then the two lines drawn over them.
extern const std::array<BannerRow, 7> banner_rows;

inline constexpr std::size_t kHelpPages = 4;
extern const std::array<std::span<const std::string_view>, kHelpPages> help_pages;
extern const std::array<std::string_view, kHelpPages> help_footers;

// One keyword of the grid: its text (trimmed, and cut when it cannot fit the
// drawing buffer) and where it is drawn.
struct GridCell {
  std::string_view text;
  int x;
  int y;
};
inline constexpr int kGridColumns = 5;
inline constexpr int kGridColumnWidth = 160;
inline constexpr std::size_t kGridCellMax = 63;  // bytes that can be drawn
inline constexpr std::size_t kGridColumnChars = 20;

// Entries without a memory, or without any keyword, take no cell.
void forEachGridCell(const SpeechPack& pack, const std::function<void(const GridCell&)>& fn);
std::vector<GridCell> keywordGrid(const SpeechPack& pack);

// One frame of the help screen: M (in either letter case) turns the page,
// any other key but a modifier leaves; the typed characters of the frame are
// thrown away.
void helpStep(AppState& app, FrameIo& io);

// Drawing into the virtual screen (texture mode already begun).
void drawBanner(const AppState& app);
void drawHelpPage(const AppState& app);

}  // namespace zv
