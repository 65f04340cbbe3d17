// The tone player: a play queue of tones and silences, emptied by a
// periodic tick, and the wait rule that paces a krawl's run.
#pragma once

#include <cstdint>

#include "console/host.h"

namespace console {

class Speaker : public TickListener {
 public:
  static constexpr int QUEUE_CAPACITY = 38;

  Speaker(ToneOutput& output, Waiter& waiter);

  // Queues a quarter note (seven eighths sounding) and returns when the
  // wait rule allows: no more than one tone pending and at most one tick
  // left of the entry sounding.
  void playNote(int octave, int tempo, char pitch);
  // Cuts off what sounds and drops the queue (the program is ending).
  void stop();

  int pendingTones() const;
  int ticksLeft() const;
  bool running() const;

  bool onTick() override;  // the player, on the tick's thread

  // The note's numbers, exposed for tests and benchmarks.
  static int frequencyOf(int octave, char pitch);
  static int divisorOf(int frequency);
  struct Lengths { int toneTicks; int silenceTicks; };
  static Lengths lengthsOf(int tempo);

 private:
  ToneOutput& output_;
  Waiter& waiter_;
  // (queue and counters: see speaker.cpp)
};

}  // namespace console
