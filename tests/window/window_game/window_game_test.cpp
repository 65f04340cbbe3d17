// The whole game in a window on SDL's offscreen video driver: keys go into
// SDL's queue each time the game waits, and what the game shows is read
// back from the window's pixels.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "console/program_end.h"
#include "game/game_state.h"
#include "game/title.h"
#include "sound/audio.h"
#include "support/window_picture.h"
#include "window/window.h"

namespace {

using window::Window;

// What the window shows, as text and cells.
struct Seen {
  int columns = 0;
  std::vector<std::string> rows;  // rows[r - 1]
  // Row and column count from 1. The function refers to locals of `Players::act()`, the captured
  // picture among them, so it may be called only from a step's `ready` or `check` and must not be
  // kept.
  std::function<std::optional<window_picture::SeenCell>(int, int)> cell;

  bool shows(const std::string& text) const {
    for (const auto& row : rows) {
      if (row.find(text) != std::string::npos) return true;
    }
    return false;
  }
};

// A step of the players: once the window shows what `ready` looks for,
// `check` looks at it and `keys` are typed.
struct Step {
  std::string name;
  std::function<bool(const Seen&)> ready;
  // May be null for a step that only types its keys; `act()` tests it before the call.
  std::function<void(const Seen&)> check;
  std::vector<SDL_Event> keys;
};

// Without `text` no text event is queued between key down and key up, as for Return. Only the
// scancode is filled in; the rest of the keysym stays zero.
std::vector<SDL_Event> press(SDL_Scancode key, const char* text = nullptr) {
  std::vector<SDL_Event> events;
  SDL_Event down{};
  down.type = SDL_KEYDOWN;
  down.key.state = SDL_PRESSED;
  down.key.keysym.scancode = key;
  events.push_back(down);
  if (text) {
    SDL_Event typed{};
    typed.type = SDL_TEXTINPUT;
    SDL_strlcpy(typed.text.text, text, sizeof typed.text.text);
    events.push_back(typed);
  }
  SDL_Event up = down;
  up.type = SDL_KEYUP;
  up.key.state = SDL_RELEASED;
  events.push_back(up);
  return events;
}

// The player closes the window, which ends the program as a quit.
SDL_Event closing() {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = SDL_WINDOWEVENT_CLOSE;
  return event;
}

// Takes small letters a to z only, since the scancode is counted from A: 'n' - 'a' is 13, which
// gives SDL_SCANCODE_N. Return is added at the end to enter the line.
std::vector<SDL_Event> typing(const std::string& letters) {
  std::vector<SDL_Event> events;
  for (char c : letters) {
    const auto key = static_cast<SDL_Scancode>(SDL_SCANCODE_A + (c - 'a'));
    const char text[2] = {c, 0};
    for (const auto& e : press(key, text)) events.push_back(e);
  }
  for (const auto& e : press(SDL_SCANCODE_RETURN)) events.push_back(e);
  return events;
}

// The one wait of the game, watched: each time the game waits, the window
// is read back; when the next step is ready its keys go into SDL's queue.
class Players : public console::Waiter {
 public:
  Players(Window& window, std::vector<Step> steps) : window_(window), steps_(std::move(steps)) {}

  // Blocks in the window's own wait only when `act()` has just queued a step's events. Nothing
  // else here types keys, so in every other case a short pause lets the game go on and the picture
  // be read again at its next wait.
  void waitForEvent() override {
    if (act()) {
      window_.waitForEvent();
    } else {
      window_.pause(5);  // the screen is still being drawn, or a note plays
    }
  }
  void pause(int milliseconds) override { window_.pause(milliseconds); }
  void wake() override { window_.wake(); }

  std::size_t stepsDone() const { return next_; }

 private:
  bool act() {
    // With no step left nothing is read back, and later waits are just pauses.
    if (next_ == steps_.size()) return false;
    const Window::Picture picture = window_.capture();
    Seen seen;
    seen.columns = window_.columns();
    // Drops the top byte, leaving the 24-bit colour that the decoder is given.
    const auto pixel = [&picture](int x, int y) { return picture.at(x, y) & 0xffffff; };
    const auto layout = window_.layout();
    for (int row = 1; row <= kit::SCREEN_ROWS; ++row) {
      seen.rows.push_back(window_picture::readRow(pixel, layout, seen.columns, window_.glyphs(), row));
    }
    seen.cell = [&](int row, int column) {
      return window_picture::readCell(pixel, layout, seen.columns, window_.glyphs(), row, column);
    };
    Step& step = steps_[next_];
    if (!step.ready(seen)) {
      // The ten seconds run from the last finished step, or from construction for the first one,
      // not from the start of the whole game.
      if (std::chrono::steady_clock::now() - since_ > std::chrono::seconds(10)) {
        ADD_FAILURE() << "never shown: " << step.name;
        // Skipping the remaining steps reports the failure once; the quit event then asks the game
        // to end, so the test need not wait for a picture that never comes.
        next_ = steps_.size();
        quit();
      }
      return false;
    }
    if (step.check) step.check(seen);
    // SDL_PushEvent copies the event into its queue, so a loop variable is enough.
    for (SDL_Event event : step.keys) SDL_PushEvent(&event);
    ++next_;
    since_ = std::chrono::steady_clock::now();
    return true;
  }

  static void quit() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
  }

  Window& window_;
  std::vector<Step> steps_;
  std::size_t next_ = 0;
  std::chrono::steady_clock::time_point since_ = std::chrono::steady_clock::now();
};

// A fixed time makes the board repeatable, which the positions checked in the last step depend on.
struct FixedClock : console::WallClock {
  console::TimeOfDay now() const override { return {9, 41, 27, 0}; }
};

TEST(WindowGame, TitleThenTheBoardAtAKnownClockReadFromThePixels) {
  // Both hints must be set before the Window is built, as SDL reads them when it starts video and
  // creates a renderer. The override priority makes them win over environment variables.
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
  SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_OVERRIDE);
  Window window;

  std::vector<Step> steps;
  steps.push_back({"the title at 80 columns",
                   [](const Seen& s) { return s.columns == 80 && s.shows("PRESS ANY KEY TO CONTINUE"); },
                   [](const Seen& s) {
                     const auto banner = game::titleBanner();
                     for (std::size_t r = 0; r < banner.size(); ++r) {
                       EXPECT_EQ(s.rows[r].substr(0, banner[r].size()), banner[r]) << "title row " << r + 1;
                     }
                     EXPECT_EQ(s.rows[21].substr(0, 32), "       PRESS ANY KEY TO CONTINUE");
                   },
                   press(SDL_SCANCODE_SPACE, " ")});
  steps.push_back({"the instructions question at 40 columns",
                   [](const Seen& s) { return s.columns == 40 && s.shows("DO YOU WANT INSTRUCTIONS? (Y OR N)"); },
                   nullptr, press(SDL_SCANCODE_N, "n")});
  steps.push_back({"the number of players", [](const Seen& s) { return s.shows("HOW MANY PLAYERS? (1 TO 4)"); },
                   nullptr, press(SDL_SCANCODE_1, "1")});
  steps.push_back({"the players confirmed", [](const Seen& s) { return s.shows("RIGHT? (Y OR N)"); }, nullptr,
                   press(SDL_SCANCODE_Y, "y")});
  steps.push_back({"the name", [](const Seen& s) { return s.shows("TYPE THE NAME FOR PLAYER  1"); }, nullptr,
                   typing("ann")});
  steps.push_back(
      {"the board",
       [](const Seen& s) { return s.shows("ANN, TYPE A KRAWL'S SYMBOL"); },
       [](const Seen& s) {
         // 09:41:27 gives the seed 2741 and this board.
         const int krawls[4][2] = {{11, 6}, {10, 19}, {8, 19}, {9, 10}};
         // Each pair is row, column, in the order of the letters A to D.
         for (int k = 0; k < 4; ++k) {
           EXPECT_EQ(s.cell(krawls[k][0], krawls[k][1]),
                     (window_picture::SeenCell{static_cast<std::uint8_t>('A' + k), 1, 0}))
               << "krawl " << char('A' + k);
         }
         // The field is 10 rows by 15 columns, 150 cells; the four krawls stand on four of them,
         // leaving 146 of ore.
         int ore = 0;
         for (int row = 3; row <= 12; ++row) {
           for (int column = 5; column <= 19; ++column) ore += s.cell(row, column) == window_picture::SeenCell{254, 14, 0};
         }
         EXPECT_EQ(ore, 146);
         // The literal is split before E because a hex escape takes in every hex digit that
         // follows, and E is one.
         EXPECT_EQ(s.rows[7].substr(26, 7), "W\xc4\xc4\xc5\xc4\xc4" "E") << "the compass";
         EXPECT_EQ(s.rows[14].substr(14, 3), "ANN") << "the name, typed small, in capitals";
       },
       {closing()}});
  Players players(window, std::move(steps));

  sound::AudioSettings quiet;
  quiet.deviceAllowed = false;
  sound::Audio audio(quiet);
  FixedClock wallClock;
  // `players` is passed as the waiter in place of the window, so the game's waits go through the
  // steps above.
  console::ConsoleServices consoleServices(window, window, players, audio, wallClock);
  game::GameState state;

  // Closing the window leaves `runProgram` by a ProgramEnd exception, so a normal return counts as
  // a failure.
  try {
    game::runProgram(consoleServices.services, state);
    ADD_FAILURE() << "the program ended by itself";
  } catch (const console::ProgramEnd& end) {
    EXPECT_EQ(end.status, 0);
  }
  consoleServices.speaker.stop();
  // Catches a game that ended before its last step. A step that timed out also moves the count to
  // 6, but has already been reported in `act()`.
  EXPECT_EQ(players.stepsDone(), 6u);
}

}  // namespace
