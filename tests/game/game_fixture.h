// The real console services on the fake host, with one GameState: a game
// test types keys, runs game operations and reads whole rows back.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "console/clock.h"
#include "console/keyboard.h"
#include "console/line_input.h"
#include "console/random_source.h"
#include "console/speaker.h"
#include "console/text_screen.h"
#include "game/field.h"
#include "game/game_state.h"
#include "support/fake_host.h"

namespace gametest {

inline const std::string ORE(1, static_cast<char>(254));

// One of each console service, all on one fake host.
struct ConsoleOn : console::ConsoleServices {
  explicit ConsoleOn(fakes::FakeHost& host) : console::ConsoleServices(host, host, host, host, host) {}
};

class GameFixture : public ::testing::Test {
 protected:
  fakes::FakeHost host{40};
  ConsoleOn on{host};
  console::TextScreen& screen = on.screen;
  console::Keyboard& keyboard = on.keyboard;
  console::Clock& clock = on.clock;
  console::RandomSource& random = on.random;
  console::Console& services = on.services;
  game::GameState state;

  void SetUp() override {
    screen.setTextMode40();
    screen.setCursorVisible(false);
    for (int n = 1; n <= game::KRAWL_COUNT; ++n) state.krawl(n).symbol = 'A' + n - 1;
  }

  // Row `row` without its trailing blanks.
  std::string row(int r) const {
    std::string text = screen.rowText(r);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

  // An empty field with the krawls where the test wants them, in blue.
  void boardWith(std::initializer_list<std::pair<int, int>> places) {
    game::drawField(screen);
    game::drawCompass(screen);
    screen.setColours(game::BLUE);
    int number = 1;
    for (auto [r, c] : places) {
      state.krawl(number) = {'A' + number - 1, r, c};
      screen.moveCursor(r, c);
      screen.printLine(console::charText('A' + number - 1));
      ++number;
    }
    screen.setColours(game::WHITE);
  }

  void vacate(int r, int c) {
    screen.moveCursor(r, c);
    screen.printLine(console::charText(game::VACATED_CODE));
  }

  void players(std::initializer_list<const char*> names) {
    state.playerCount = static_cast<int>(names.size());
    int number = 1;
    for (const char* name : names) state.player(number++) = {name, 0};
    state.currentPlayerNumber = 1;
    state.currentPlayerIndex = 0;
  }
};

}  // namespace gametest
