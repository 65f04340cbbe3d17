// One of each console service for the whole run, and the bundle of
// references through which the game reaches them.
#pragma once

#include "console/clock.h"
#include "console/host.h"
#include "console/keyboard.h"
#include "console/line_input.h"
#include "console/random_source.h"
#include "console/speaker.h"
#include "console/text_screen.h"

namespace console {

// The console services the game uses, one of each for the whole run.
struct Console {
  TextScreen& screen;
  Keyboard& keyboard;
  LineInput& lineInput;
  Speaker& speaker;
  Clock& clock;
  RandomSource& random;
};

// One of each console service, built on the host's parts, and the Console
// that hands them to the game.
struct ConsoleServices {
  ConsoleServices(Display& display, KeySource& keys, Waiter& waiter, ToneOutput& tones, const WallClock& wallClock)
      : screen(display),
        keyboard(keys, waiter),
        lineInput(screen, keyboard, waiter),
        speaker(tones, waiter),
        clock(wallClock) {}
  ConsoleServices(const ConsoleServices&) = delete;
  ConsoleServices& operator=(const ConsoleServices&) = delete;

  TextScreen screen;
  Keyboard keyboard;
  LineInput lineInput;
  Speaker speaker;
  Clock clock;
  RandomSource random;
  Console services{screen, keyboard, lineInput, speaker, clock, random};
};

}  // namespace console
