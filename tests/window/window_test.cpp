// The window on SDL's offscreen video driver: what it shows read back from
// its pixels as cells, keys injected into SDL's queue, the waits, closing,
// and the frames it draws while nothing changes.
#include "window/window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console/keyboard.h"
#include "console/program_end.h"
#include "support/bell_cases.h"
#include "support/window_picture.h"

namespace {

using console::Cell;
using console::CursorLook;
using console::KeyPress;
using window::Window;

KeyPress ordinary(std::uint8_t code) { return {KeyPress::Kind::Ordinary, code}; }
KeyPress extended(std::uint8_t scan) { return {KeyPress::Kind::Extended, scan}; }

// The offscreen driver with SDL's own software renderer: exact pixels, and
// no GPU library whose leaks would drown the sanitizers' report.
bool offscreen() {
  // The static initialiser runs this probe once per process and every later call returns the
  // stored answer. The hints stay set afterwards, so windows built later use them too. Video is
  // started and shut down again only to learn whether the driver works.
  static const bool works = [] {
    // Override priority is needed because SDL lets an environment variable such as SDL_VIDEODRIVER
    // beat a hint of lower priority.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_OVERRIDE);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return true;
  }();
  return works;
}

// Queues what one keystroke produces: key down, then the typed text if there is any, then key up.
// Only the scancode and modifiers are filled in; the keycode stays zero. A failed ASSERT leaves
// this helper, not the calling test.
void pushKey(SDL_Scancode key, std::uint16_t modifiers = KMOD_NONE, const char* text = nullptr) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym.scancode = key;
  event.key.keysym.mod = modifiers;
  ASSERT_EQ(SDL_PushEvent(&event), 1);
  if (text) {
    SDL_Event typed{};
    typed.type = SDL_TEXTINPUT;
    SDL_strlcpy(typed.text.text, text, sizeof typed.text.text);
    ASSERT_EQ(SDL_PushEvent(&typed), 1);
  }
  // The same event is reused, so the release carries the scancode and modifiers of the press.
  event.type = SDL_KEYUP;
  event.key.state = SDL_RELEASED;
  ASSERT_EQ(SDL_PushEvent(&event), 1);
}

// Each test gets a fresh window whose time is the clock member, so time moves only when a test
// assigns it. The pixel helpers read the last captured picture, while cellAt takes the layout from
// the window as it is now: capture again after any change before reading.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp skips the test body, so no test dereferences an empty window.
    ASSERT_TRUE(offscreen()) << "SDL's offscreen video driver cannot start: " << SDL_GetError();
    window.emplace([this] { return clock; });
  }

  void capture() { picture = window->capture(); }
  // The mask drops the top byte, leaving colours to compare as 0xRRGGBB.
  std::uint32_t pixel(int x, int y) const { return picture.at(x, y) & 0xffffff; }
  // The paper argument is the background colour expected behind the glyph. A blank cell reads back
  // as character 32 with ink -1, since no dot shows its foreground.
  std::optional<window_picture::SeenCell> cellAt(int row, int column, int paper = 0) const {
    return window_picture::readCell([this](int x, int y) { return pixel(x, y); }, window->layout(),
                                    window->columns(), window->glyphs(), row, column, paper);
  }

  std::uint64_t clock = 0;
  std::optional<Window> window;
  Window::Picture picture;
};

// SDL falls back to a headless driver where no display opens: that is no
// display to play on unless SDL_VIDEODRIVER asked for it, and the error
// names the display that could not be opened.
TEST(WindowDisplay, WithoutADisplayTheWindowSaysWhichOneCouldNotBeOpened) {
  // The value is copied into a string because the pointer from getenv may not survive the setenv
  // and unsetenv calls below. An unset variable becomes nullopt, distinct from one set to nothing.
  const auto saved = [](const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  const auto restore = [](const char* name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  };
  const auto x = saved("DISPLAY"), wayland = saved("WAYLAND_DISPLAY"), driver = saved("SDL_VIDEODRIVER");
  unsetenv("SDL_VIDEODRIVER");
  // Override priority again, to replace the offscreen hint that an earlier test may have left in
  // this process.
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "", SDL_HINT_OVERRIDE);
  // A null pointer in a row means that the variable is unset for that case.
  struct {
    const char* x;
    const char* wayland;
    const char* message;
  } const kCases[] = {
      {nullptr, nullptr, "no display (DISPLAY or WAYLAND_DISPLAY is not set)"},
      {":7391", nullptr, "the X display :7391 (DISPLAY) could not be opened"},
      {nullptr, "krawls-no-such-socket", "the Wayland display krawls-no-such-socket (WAYLAND_DISPLAY) could not be opened"},
  };
  for (const auto& c : kCases) {
    restore("DISPLAY", c.x ? std::optional<std::string>(c.x) : std::nullopt);
    restore("WAYLAND_DISPLAY", c.wayland ? std::optional<std::string>(c.wayland) : std::nullopt);
    try {
      Window window;
      const std::string opened = SDL_GetCurrentVideoDriver();
      // A machine whose console's graphics SDL may drive has a display.
      if (opened != "kmsdrm") ADD_FAILURE() << c.message << ": a window opened on " << opened;
    } catch (const window::WindowError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
  restore("DISPLAY", x);
  restore("WAYLAND_DISPLAY", wayland);
  restore("SDL_VIDEODRIVER", driver);
  // The offscreen hint has to be put back by hand: offscreen() sets it only on its first call, so
  // later tests in this process would otherwise miss it.
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
}

TEST_F(WindowTest, ThePictureShowsTheCellsScaledWithTheBorderAround) {
  EXPECT_EQ(window->startColumns(), 80);
  // Rows and columns count from 1, so these two are the opposite corners of the 25 by 80 screen.
  window->putCell(1, 1, Cell{'K', 7});
  window->putCell(25, 80, Cell{176, 14});
  capture();
  auto layout = window->layout();
  EXPECT_EQ(layout.scale, 1);
  EXPECT_GT(layout.left, 0);
  EXPECT_GT(layout.top, 0);
  EXPECT_EQ(cellAt(1, 1), (window_picture::SeenCell{'K', 7, 0}));
  EXPECT_EQ(cellAt(25, 80), (window_picture::SeenCell{176, 14, 0}));

  // The mode switch comes first because it clears the screen; cells put before it would be lost.
  window->setColumns(40);
  window->setBorder(4);
  window->putCell(3, 5, Cell{254, 14});
  window->putCell(3, 6, Cell{'A', 1});
  // Attribute 0x47 is background 4 with foreground 7; on a space only the background can be seen.
  window->putCell(7, 9, Cell{' ', 0x47});
  // Twice the size and a little more: scale 2, centred in the red border.
  window->resize(2 * 640 + 50, 2 * 400 + 30);
  window->pause(0);
  capture();
  layout = window->layout();
  ASSERT_EQ(layout.scale, 2);
  // The window is 1330 by 830 and the doubled picture 1280 by 800, which leaves 50 / 2 = 25 and 30
  // / 2 = 15 on each side.
  EXPECT_EQ(layout.left, 25);
  EXPECT_EQ(layout.top, 15);
  EXPECT_EQ(pixel(0, 0), 0xaa0000u);
  EXPECT_EQ(pixel(picture.width - 1, picture.height - 1), 0xaa0000u);
  EXPECT_EQ(pixel(layout.left, layout.top), 0x000000u) << "the picture starts there";
  EXPECT_EQ(pixel(layout.left - 1, layout.top), 0xaa0000u);
  EXPECT_EQ(cellAt(3, 5), (window_picture::SeenCell{254, 14, 0}));
  EXPECT_EQ(cellAt(3, 6), (window_picture::SeenCell{'A', 1, 0}));
  EXPECT_EQ(cellAt(7, 9, 4), (window_picture::SeenCell{32, -1, 4}));
  EXPECT_EQ(cellAt(1, 1), (window_picture::SeenCell{32, -1, 0})) << "the mode switch blanked the screen";

  // The picture is the renderer's, dot for dot.
  kit::ScreenImage screen;
  screen.columns = 40;
  screen.at(3, 5) = Cell{254, 14};
  screen.at(3, 6) = Cell{'A', 1};
  screen.at(7, 9) = Cell{' ', 0x47};
  // 640 by 400 at scale 2; the 1280 passed to the renderer is the length of a row in pixels.
  std::vector<std::uint32_t> expected(1280 * 800);
  kit::renderPicture(screen, {}, window->glyphs(), 2, expected.data(), 1280);
  // Mismatches are counted and checked once, so a wrong picture gives one failure instead of up to
  // 1,024,000.
  int wrong = 0;
  for (int y = 0; y < 800; ++y) {
    for (int x = 0; x < 1280; ++x) wrong += pixel(layout.left + x, layout.top + y) != (expected[y * 1280 + x] & 0xffffff);
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(WindowTest, CursorAndBlinkingCellsChangeWithTheClock) {
  window->setColumns(40);
  // 0x8e is the blink bit 0x80 plus foreground 14.
  window->putCell(5, 5, Cell{'X', 0x8e});
  window->placeCursor(10, 7, CursorLook{true, 4, 7});
  capture();
  EXPECT_EQ(cellAt(5, 5), (window_picture::SeenCell{'X', 14, 0}));
  EXPECT_EQ(cellAt(10, 7), (window_picture::SeenCell{220, 7, 0})) << "the lower half: a half-block cursor";
  // At 70 frames a second 120 ms is frame 8, where the cursor turns off after 8 frames. Characters
  // hold each phase for 16 frames, so X is still shown; 240 ms is frame 16, where X goes and the
  // cursor returns.
  clock = 120;  // the cursor's off phase
  capture();
  EXPECT_EQ(cellAt(10, 7), (window_picture::SeenCell{32, -1, 0}));
  EXPECT_EQ(cellAt(5, 5), (window_picture::SeenCell{'X', 14, 0}));
  clock = 240;  // blinking characters off, the cursor on again
  capture();
  EXPECT_EQ(cellAt(5, 5), (window_picture::SeenCell{32, -1, 0}));
  EXPECT_EQ(cellAt(10, 7), (window_picture::SeenCell{220, 7, 0}));
}

TEST_F(WindowTest, DrawsAFrameOnlyWhenSomethingShownChanges) {
  window->setColumns(40);
  // Draws what the mode switch left pending, so that the count below starts from a settled screen.
  window->pause(0);
  const auto drawn = window->framesDrawn();
  for (int i = 0; i < 20; ++i) {
    clock += 50;
    window->pause(0);
  }
  EXPECT_EQ(window->framesDrawn(), drawn) << "a hidden cursor and no blinking: nothing to draw";

  // Two identical puts before one pause must cost a single frame.
  window->putCell(2, 2, Cell{'A', 1});
  window->putCell(2, 2, Cell{'A', 1});
  window->pause(0);
  EXPECT_EQ(window->framesDrawn(), drawn + 1);

  window->placeCursor(3, 3, CursorLook{true, 7, 7});
  window->pause(0);
  EXPECT_EQ(window->framesDrawn(), drawn + 2);
  clock = 1000;  // frame 70, the cursor on
  window->pause(0);
  const auto before = window->framesDrawn();
  // The forty pauses take the clock from 1000 to 1920 ms, frames 70 to 134, which are phases 8 to
  // 16 of 8 frames each: about eight redraws, not forty.
  for (int step = 0; step < 8; ++step) {  // 8 phases of the cursor
    for (int i = 0; i < 5; ++i) {
      clock += 23;  // five steps of 23 ms: one phase, 114 or 115 ms
      window->pause(0);
    }
  }
  EXPECT_GE(window->framesDrawn() - before, 7u);
  EXPECT_LE(window->framesDrawn() - before, 8u);
}

TEST_F(WindowTest, TheBellFlashesTheBorderOnceAndTheWaitEndsTheFlash) {
  window->setBorder(1);
  window->pause(0);
  window->ringBell();
  clock = 40;
  // A flash lasts 100 ms from the ring that began it. Were this ring to extend it, it would last
  // until 140 and the check at 100 would fail.
  window->ringBell();  // within the flash: the same flash
  window->pause(0);
  capture();
  EXPECT_EQ(pixel(0, 0), 0xffffffu);
  EXPECT_EQ(pixel(window->layout().left, window->layout().top), 0x000000u) << "the picture stays as it is";
  const auto frames = window->framesDrawn();
  // Nothing else to show: the wait still wakes to end the flash on time.
  clock = 99;
  window->pause(0);
  EXPECT_EQ(window->framesDrawn(), frames);
  clock = 100;
  window->pause(0);
  EXPECT_EQ(window->framesDrawn(), frames + 1);
  capture();
  EXPECT_EQ(pixel(0, 0), 0x0000aau);
}

// The window's border is its pixels around the picture.
class WindowBell : public bell_cases::BellProbe {
 public:
  void setBorder(int colour) override { window_.setBorder(colour); }
  void ringBell(std::uint64_t milliseconds) override {
    clock_ = milliseconds;
    window_.ringBell();
  }
  // Moves the clock, lets the window draw, and keeps the capture for pictureShown. A corner pixel
  // that is no palette colour gives -1.
  int borderShownAt(std::uint64_t milliseconds) override {
    clock_ = milliseconds;
    window_.pause(0);
    picture_ = window_.capture();
    return window_picture::colourNumber(picture_.at(0, 0) & 0xffffff).value_or(-1);
  }
  // Reads the capture made by the last borderShownAt, so that call has to come first.
  int pictureShown() override {
    const kit::PictureLayout where = window_.layout();
    return window_picture::colourNumber(picture_.at(where.left, where.top) & 0xffffff).value_or(-1);
  }
  // Only the width grows, by the same amount on both sides, so the border lies left and right of
  // the picture with none above or below.
  void leaveBorder(int pixels) override {
    window_.resize(kit::PICTURE_WIDTH + 2 * pixels, kit::PICTURE_HEIGHT);
    window_.pause(0);
  }

 private:
  // Declared before window_, whose clock function reads it: members are initialised in order of
  // declaration.
  std::uint64_t clock_ = 0;
  Window window_{[this] { return clock_; }};
  Window::Picture picture_;
};

TEST_F(WindowTest, TheBellKeepsTheRuleEveryPictureHostKeeps) {
  bell_cases::runBellCases([] { return std::make_unique<WindowBell>(); });
}

TEST_F(WindowTest, AFullKeyBufferDropsTheKeyWithTheBell) {
  window->setBorder(1);
  // A buffer exactly full loses nothing and must stay silent; three keys more are dropped and must
  // flash.
  for (const std::size_t typed : {kit::KEY_BUFFER_CAPACITY, kit::KEY_BUFFER_CAPACITY + 3}) {
    clock += 1000;  // past any flash
    for (std::size_t i = 0; i < typed; ++i) pushKey(SDL_SCANCODE_A, KMOD_NONE, "a");
    std::size_t kept = 0;
    while (window->takeKey()) ++kept;
    // Had takeKey fetched events one at a time, each key taken would free a place and all would be
    // kept. The count therefore also checks that waiting events are read before the first key is
    // handed out.
    EXPECT_EQ(kept, kit::KEY_BUFFER_CAPACITY) << typed << " typed";
    window->pause(0);
    capture();
    EXPECT_EQ(pixel(0, 0), typed > kit::KEY_BUFFER_CAPACITY ? 0xffffffu : 0x0000aau) << typed << " typed";
  }
}

TEST_F(WindowTest, OutOfRangeArgumentsAreInternalErrors) {
  // Each case lies just outside a limit: row 0 or 26, column 0, 81, or 41 in the 40-column mode,
  // border 16, and a width that is neither 40 nor 80.
  const std::function<void(Window&)> kCases[] = {
      [](Window& w) { w.putCell(26, 1, Cell{}); },
      [](Window& w) { w.putCell(1, 0, Cell{}); },
      [](Window& w) { w.putCell(1, 81, Cell{}); },
      [](Window& w) { w.setColumns(40); w.putCell(1, 41, Cell{}); },
      [](Window& w) { w.placeCursor(0, 1, CursorLook{}); },
      [](Window& w) { w.setColumns(40); w.placeCursor(1, 41, CursorLook{}); },
      [](Window& w) { w.setBorder(16); },
      [](Window& w) { w.setColumns(60); },
  };
  int i = 0;
  for (const auto& act : kCases) {
    // Some cases switch to 40 columns before they throw, so the width is reset for the next one.
    window->setColumns(80);
    EXPECT_THROW(act(*window), console::InternalError) << "case " << i++;
  }
}

TEST_F(WindowTest, KeysArriveInOrderAndAKeysOwnTextIsNotTypedAgain) {
  pushKey(SDL_SCANCODE_H, KMOD_NONE, "h");
  pushKey(SDL_SCANCODE_RETURN);
  pushKey(SDL_SCANCODE_X, KMOD_LALT, "x");  // some systems type the letter of Alt+X as well
  // The text decides the code here, not the key: É is 144 in code page 437, whatever scancode came
  // with it.
  pushKey(SDL_SCANCODE_E, KMOD_RSHIFT, "\u00c9");
  pushKey(SDL_SCANCODE_F1);
  pushKey(SDL_SCANCODE_RETURN, KMOD_LALT);  // full screen: the window's, no key
  pushKey(SDL_SCANCODE_PAUSE, KMOD_LCTRL);
  std::vector<KeyPress> keys;
  while (auto key = window->takeKey()) keys.push_back(*key);
  const std::vector<KeyPress> expected{ordinary('h'), ordinary(13), extended(45), ordinary(144), extended(59),
                                       KeyPress{KeyPress::Kind::Break, 0}};
  EXPECT_EQ(keys, expected);
}

TEST_F(WindowTest, ACharacterThatGivesNoKeyFlashesTheBell) {
  constexpr std::uint32_t FLASH = 0xffffff, BLUE = 0x0000aa;
  window->setBorder(1);
  // The last, a heart, has a picture in code page 437 at code 3, yet typing it must give no key
  // either.
  const char* const kCharacters[] = {"\u20ac", "\U0001F600", "\uff41", "\u2665"};
  for (const char* typed : kCharacters) {
    clock += 1000;  // past the last flash
    window->pause(0);
    capture();
    ASSERT_EQ(pixel(0, 0), BLUE);
    // With an unknown scancode the key itself means nothing, so only the text can cause the flash.
    pushKey(SDL_SCANCODE_UNKNOWN, KMOD_NONE, typed);
    // Seen while the game waits, not only when it takes a key.
    window->pause(0);
    capture();
    EXPECT_EQ(pixel(0, 0), FLASH) << typed;
    EXPECT_EQ(window->takeKey(), std::nullopt) << typed;
  }
  clock += 1000;
  pushKey(SDL_SCANCODE_E, KMOD_RSHIFT, "\u00c9");
  EXPECT_EQ(window->takeKey(), ordinary(144));
  window->pause(0);
  capture();
  EXPECT_EQ(pixel(0, 0), BLUE) << "a character of code page 437 is no refusal";
}

TEST_F(WindowTest, ForcedCapitalsComeFromTheWindowItself) {
  // The window serves as both collaborators of the keyboard.
  console::Keyboard keyboard(*window, *window);
  pushKey(SDL_SCANCODE_K, KMOD_CAPS, "K");
  keyboard.forceCapitals();
  pushKey(SDL_SCANCODE_K, KMOD_CAPS, "K");
  // The press gives no string of its own: the third poll already returns the letter typed after
  // it.
  pushKey(SDL_SCANCODE_CAPSLOCK);
  pushKey(SDL_SCANCODE_K, KMOD_NONE, "k");
  EXPECT_EQ(keyboard.pollKey(), "K") << "typed before the switch";
  EXPECT_EQ(keyboard.pollKey(), "K");
  EXPECT_EQ(keyboard.pollKey(), "k");
}

TEST_F(WindowTest, PauseKeepsTheKeysThatArrive) {
  pushKey(SDL_SCANCODE_ESCAPE);
  // The pause handles the waiting events but must leave the key for takeKey, which then returns it
  // once.
  window->pause(1);
  EXPECT_EQ(window->takeKey(), ordinary(27));
  EXPECT_EQ(window->takeKey(), std::nullopt);
}

TEST_F(WindowTest, WakeEndsAWaitFromAnotherThread) {
  window->wake();
  window->waitForEvent();  // a wake before the wait ends the next one
  // The wake may come before or during the wait, and either order must end it. The join keeps the
  // window alive until the thread has finished with it.
  std::thread waker([this] { window->wake(); });
  window->waitForEvent();
  waker.join();
}

TEST_F(WindowTest, ClosingTheWindowEndsTheProgramAsAQuit) {
  const std::function<void(Window&)> kWaits[] = {
      [](Window& w) { w.waitForEvent(); },
      [](Window& w) { w.pause(10'000); },
  };
  for (const auto& wait : kWaits) {
    // Each wait gets a new window, since the one before has already been closed.
    window.emplace([this] { return clock; });
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // Queued before the wait begins, so the wait must notice it rather than run its course.
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    try {
      wait(*window);
      ADD_FAILURE() << "the wait returned";
    } catch (const console::ProgramEnd& end) {
      // Status 0, no signal and an empty report make this an ordinary end, not a failure.
      EXPECT_EQ(end.status, 0);
      EXPECT_EQ(end.signal, 0);
      EXPECT_TRUE(end.report.empty());
    }
  }
}

}  // namespace
