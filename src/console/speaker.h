// The tone player: a play queue of tones and silences, emptied by a
// periodic tick, and the wait rule that paces a krawl's run.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>

#include "console/host.h"

namespace console {

class Speaker : public TickListener {
 public:
  static constexpr int QUEUE_CAPACITY = 38;

  Speaker(ToneOutput& output, Waiter& waiter);
  ~Speaker() override;
  Speaker(const Speaker&) = delete;
  Speaker& operator=(const Speaker&) = delete;

  // Queues a quarter note (seven eighths sounding) and returns when the
  // wait rule allows: no more than one tone pending and at most one tick
  // left of the entry sounding.
  void playNote(int octave, int tempo, char pitch);
  // Cuts off what sounds and drops the queue (the program is ending).
  void stop();

  bool running() const;

  bool onTick() override;  // the player, on the tick's thread

  // The note's numbers, exposed for tests and benchmarks.
  static int frequencyOf(int octave, char pitch);
  static int divisorOf(int frequency);
  struct Lengths { int toneTicks; int silenceTicks; };
  static Lengths lengthsOf(int tempo);

 private:
  struct Entry {
    std::uint8_t kind;  // 1 tone, 0 silence
    std::uint16_t duration;
    std::uint16_t divisor;
  };
  // What the game's thread sleeps on, so the tick wakes it exactly when
  // that becomes true and never otherwise.
  enum class Awaited : std::uint8_t { Nothing, Room, Rule };

  bool ruleHolds() const;        // with mutex_ held
  bool awaitedHolds() const;     // with mutex_ held
  void waitFor(Awaited what);    // on the game's thread

  ToneOutput& output_;
  Waiter& waiter_;

  // Everything below is shared with the tick and guarded by mutex_; each
  // side holds it only for a few assignments.
  mutable std::mutex mutex_;
  std::array<Entry, QUEUE_CAPACITY> queue_{};
  int head_ = 0;
  int count_ = 0;
  int pendingTones_ = 0;
  int ticksLeft_ = 0;
  bool running_ = false;
  int sounding_ = 0;  // divisor last set, 0 silent
  Awaited awaited_ = Awaited::Nothing;
  // Set by the tick when what the caller awaits held: the rule holds for a
  // single tick, and the caller may wake only a few ticks later.
  bool awaitedMet_ = false;
};

}  // namespace console
