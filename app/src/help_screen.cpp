/*
 * Holds the help screen's fixed content, a boxed banner and four pages each with a footer, and the
 * logic that steps through and draws it. helpStep reads one deciding key per frame: M moves to the
 * next page until the last, and any other non-modifier key returns to input. drawHelpPage draws
 * the current page, and on the last page adds a grid of keywords from the speech pack laid out by
 * forEachGridCell. keywordGrid walks the same function, so both yield the same cells.
 */
#include "app/src/help_screen.h"

#include <cstring>

#include "app/src/screen.h"

namespace zv {

namespace {

constexpr Color kBannerTitle{255, 255, 115, 255};
constexpr Color kBannerCredit{137, 252, 110, 255};

// Box drawing in UTF-8: the console font has glyphs for exactly these.
#define ZV_DBL_H "\xE2\x95\x90"    // U+2550
#define ZV_SGL_H "\xE2\x94\x80"    // U+2500
#define ZV_H10(h) h h h h h h h h h h
// ZV_H87 pastes 87 copies of one character's bytes, eight runs of ten plus seven, so a top or
// bottom border is 89 glyphs with its two corners.
#define ZV_H87(h) ZV_H10(h) ZV_H10(h) ZV_H10(h) ZV_H10(h) ZV_H10(h) ZV_H10(h) ZV_H10(h) \
    ZV_H10(h) h h h h h h h

constexpr const char kBoxTop[] = "\xE2\x95\x94" ZV_H87(ZV_DBL_H) "\xE2\x95\x97";
constexpr const char kBoxTitle[] =
    "\xE2\x95\x91 Zentrophonics                                                            "
    "version 2.20 \xE2\x95\x91";
constexpr const char kBoxRule[] = "\xE2\x95\x9F" ZV_H87(ZV_SGL_H) "\xE2\x95\xA2";
constexpr const char kBoxRights[] =
    "\xE2\x95\x91                                                                   "
    "all rights reserved \xE2\x95\x91";
constexpr const char kBoxBottom[] = "\xE2\x95\x9A" ZV_H87(ZV_DBL_H) "\xE2\x95\x9D";
// The leading blanks place this colored text inside the box row it shares a y with, where it is
// drawn over the white row.
constexpr const char kTitleOverlay[] = "                                  D R    Z O R V A T H";
constexpr const char kCreditOverlay[] =
    "                            (C) Zentrophonics Quorix Labs. 1991-92,";

constexpr std::string_view kPage0[] = {
    "Zentrophonics DR ZORVATH, the talking psychologist: HELP",
    "",
    "Dr ZORVATH is a program that attempts to fake intelligence.",
    "Text to speech capability is added to give him more life.",
    "You may ask him any kind of questions. He will try his best to satisfy you.",
    "He performs best when you talk about your problems and in complete sentences.",
    "",
    "Dot Commands are preceded with a dot on the first column. They are listed below:",
    "QUIT             - to quit this program",
    ".COLOR c         - where c is a background color number from 0 - 8",
    ".TONE t          - where t is a digit of 0 or 1.  0=Bass  and  1=Treble tone",
    ".VOLUME v        - where v is a digit from 0 - 9. 0 for lowest volume",
    ".PITCH p         - where p is a digit from 0 - 9. 0 for lowest pitch",
    ".SPEED s         - where s is a digit from 0 - 9. 0 for lowest speed",
    ".PARAM tvps      - tvps are 4 digits representing: Tone/Volume/Pitch/Speed",
    "                   .PARAM D restores the default settings",
};
constexpr std::string_view kPage1[] = {
    "Quorix Commands, new since 1992:",
    "",
    ".FONTCOLOR c     - where c is a font color number from 0 - 9",
    ".CRT n           - 1 turns the CRT effect on, 0 turns it off",
    ".ENGINE n        - speech engine, 0=Zorvath  1=Operating system voice",
    ".BASS b          - bass boost, b is a digit from 0 - 9. 0=off (the original)",
    ".STEREO w        - stereo width, w is a digit from 0 - 9. 0=mono (the original)",
    ".REVERB r        - room reverb, r is a digit from 0 - 9. 0=off (the original)",
    ".BRAIN n         - brain, 0=Zorvath  1=Ollama",
    ".CLEAR           - clear the screen",
    ".RESET           - reset the colors, the voice and his memory",
    ".RESTART         - start over as a new patient, clearing everything",
    ".NAME            - be reminded of who you are",
    ".REV text        - say the text in reverse",
    ".MD5 text        - say the MD5 hash of the text",
    ".SHA1 text       - say the SHA1 hash of the text",
};
constexpr std::string_view kPage2[] = {
    "Topics such as friends, schools, family, love, money, dreams and emotions",
    "may arouse his special interest.",
    "",
    "He can CALCulate simple Mathematics.  Try:  CALC (2+3)*4  or  WHAT IS 12/4",
    "",
    "Try to phrase your sentences in different formats for more varied responses.",
    "",
    "He hates bad languages and can go haywire if he is overexposed to them.",
    "",
    "You may ask him to SAY anything you want.",
    "",
    "Have fun.",
};
constexpr std::string_view kPage3[] = {
    "Here are some of the keywords which DR ZORVATH recognizes.",
    "If you use them in the appropriate manner,",
    "more intelligent responses will be generated.",
};

// Page lines start at y 110 and step 20 per line, and the footer sits at y 580 on every page.
constexpr int kHelpTop = 110;
constexpr int kHelpRow = 20;
constexpr int kFooterY = 580;

// Strips blanks and asterisks from both ends, so " *MONEY* " gives "MONEY", and a keyword made
// only of them gives an empty view.
std::string_view trimKeyword(std::string_view k) {
  const std::size_t first = k.find_first_not_of(" *");
  if (first == std::string_view::npos) return {};
  const std::size_t last = k.find_last_not_of(" *");
  return k.substr(first, last - first + 1);
}

bool isModifierKey(int key) {
  switch (key) {
    case KEY_LEFT_SHIFT:
    case KEY_RIGHT_SHIFT:
    case KEY_LEFT_CONTROL:
    case KEY_RIGHT_CONTROL:
    case KEY_LEFT_ALT:
    case KEY_RIGHT_ALT:
    case KEY_LEFT_SUPER:
    case KEY_RIGHT_SUPER:
    case KEY_CAPS_LOCK:
    case KEY_NUM_LOCK:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Order matters: the five white box rows are drawn first, then the two colored overlays at y 26
// and 58 so they land on top of them.
const std::array<BannerRow, 7> banner_rows = {{
    {10, kBoxTop, WHITE},
    {26, kBoxTitle, WHITE},
    {42, kBoxRule, WHITE},
    {58, kBoxRights, WHITE},
    {74, kBoxBottom, WHITE},
    {26, kTitleOverlay, kBannerTitle},
    {58, kCreditOverlay, kBannerCredit},
}};

const std::array<std::span<const std::string_view>, kHelpPages> help_pages = {
    std::span<const std::string_view>(kPage0), std::span<const std::string_view>(kPage1),
    std::span<const std::string_view>(kPage2), std::span<const std::string_view>(kPage3)};

const std::array<std::string_view, kHelpPages> help_footers = {
    "Hit <M> now for More HELPs. However, you get more fun exploring them yourself.",
    "Hit <M> now for More HELPs, or any other key to return.",
    "Hit <M> now for More Hints, but you will miss the fun.",
    "Hit any key to return.",
};

void forEachGridCell(const SpeechPack& pack, const std::function<void(const GridCell&)>& fn) {
  // The grid begins one row below page 3's text, which has three lines, so at row 4, y 110 + 20 *
  // 4 = 190.
  int row = static_cast<int>(std::size(kPage3)) + 1;
  int column = 0;
  for (const SpeechPackEntry& entry : pack.mappings) {
    // Only entries marked memory that have at least one keyword get a cell, and only their first
    // keyword is shown.
    if (!entry.memory || entry.keywords.empty()) continue;
    std::string_view text = trimKeyword(entry.keywords[0]);
    // A keyword too long for the drawing buffer is cut to its column's width.
    if (text.size() > kGridCellMax) text = text.substr(0, kGridColumnChars);
    fn(GridCell{text, 10 + kGridColumnWidth * column, kHelpTop + kHelpRow * row});
    if (++column == kGridColumns) {
      column = 0;
      ++row;
    }
  }
}

std::vector<GridCell> keywordGrid(const SpeechPack& pack) {
  std::vector<GridCell> cells;
  forEachGridCell(pack, [&](const GridCell& cell) { cells.push_back(cell); });
  return cells;
}

void helpStep(AppState& app, FrameIo& io) {
  // A modifier on its own is no answer to the footer: Shift or Caps Lock on
  // the way to a capital M, or Left Shift held for the debug overlay, must
  // not close the help. The first other key of the frame decides.
  int key = io.nextKeyPressed();
  while (isModifierKey(key)) key = io.nextKeyPressed();
  // On the last page M is no page step, so it returns to input like any other key; a frame with no
  // key (0) leaves the help open.
  if (key == KEY_M && app.help_page + 1 < kHelpPages) {
    app.help_page += 1;
  } else if (key != 0) {
    app.state = SessionState::user_await_input;
  }
  // Empties the frame's typed-character queue, so the characters of the keys read here are not
  // left queued after the help.
  while (io.nextCharPressed() != 0) {
  }
}

void drawBanner(const AppState& app) {
  for (const BannerRow& row : banner_rows) {
    drawConsoleText(app, row.text, 10, row.y, row.color);
  }
}

void drawHelpPage(const AppState& app) {
  // A page number past the end draws the last page rather than indexing beyond help_pages.
  const std::size_t page = app.help_page < kHelpPages ? app.help_page : kHelpPages - 1;
  const Color color = fontColor(app);
  int y = kHelpTop;
  for (std::string_view line : help_pages[page]) {
    drawConsoleText(app, line, 10, y, color);
    y += kHelpRow;
  }
  // Only the last page adds the keyword grid below its three lines.
  if (page == kHelpPages - 1) {
    forEachGridCell(app.speech_pack, [&](const GridCell& cell) {
      drawConsoleText(app, cell.text, cell.x, cell.y, color);
    });
  }
  drawConsoleText(app, help_footers[page], 10, kFooterY, YELLOW);
}

}  // namespace zv
