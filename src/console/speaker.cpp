#include "console/speaker.h"

#include "console/program_end.h"

namespace console {

namespace {

// The highest octave, the one whose frequencies are written out below.
constexpr int TOP_OCTAVE = 6;
constexpr int MIN_TEMPO = 32;
constexpr int MAX_TEMPO = 255;
// One unit is 2.5 ms of nominal time: 96,000 units make a minute of quarter
// notes at tempo 1, four to a whole note.
constexpr int UNITS_PER_MINUTE_OF_WHOLE_NOTES = 96000;

constexpr std::uint8_t KIND_SILENCE = 0;
constexpr std::uint8_t KIND_TONE = 1;

// Octave 6, equal temperament with A at 7,040 Hz, whole hertz.
int topOctaveHz(char pitch) {
  switch (pitch) {
    case 'C': case 'c': return 4186;
    case 'D': case 'd': return 4699;
    case 'E': case 'e': return 5274;
    case 'F': case 'f': return 5588;
    case 'G': case 'g': return 6272;
    case 'A': case 'a': return 7040;
    case 'B': case 'b': return 7902;
    default: return 0;
  }
}

int unitsToTicks(int units) { return units + units / 2; }

}  // namespace

Speaker::Speaker(ToneOutput& output, Waiter& waiter) : output_(output), waiter_(waiter) {}

Speaker::~Speaker() {
  bool wasRunning;
  {
    std::lock_guard lock(mutex_);
    wasRunning = running_;
  }
  // The tick must not reach a speaker that is gone.
  if (wasRunning) stop();
}

int Speaker::frequencyOf(int octave, char pitch) {
  const int top = topOctaveHz(pitch);
  const int shift = TOP_OCTAVE - octave;
  if (shift <= 0) return top;
  return (top + (1 << (shift - 1))) >> shift;  // to the nearest, a half going up
}

int Speaker::divisorOf(int frequency) { return TONE_CLOCK_HZ / frequency; }

Speaker::Lengths Speaker::lengthsOf(int tempo) {
  const int units = UNITS_PER_MINUTE_OF_WHOLE_NOTES / (tempo * 4);
  const int sounding = units * 7 / 8;
  const int silent = units / 8;
  return {unitsToTicks(sounding), unitsToTicks(silent)};
}

void Speaker::playNote(int octave, int tempo, char pitch) {
  if (octave < 0 || octave > TOP_OCTAVE || tempo < MIN_TEMPO || tempo > MAX_TEMPO ||
      topOctaveHz(pitch) == 0) {
    illegalFunctionCall("playNote");
  }
  const Lengths lengths = lengthsOf(tempo);
  const auto divisor = static_cast<std::uint16_t>(divisorOf(frequencyOf(octave, pitch)));

  waitFor(Awaited::Room);
  bool start = false;
  {
    std::lock_guard lock(mutex_);
    auto append = [this](Entry entry) {
      queue_[(head_ + count_) % QUEUE_CAPACITY] = entry;
      ++count_;
    };
    append({KIND_TONE, static_cast<std::uint16_t>(lengths.toneTicks), divisor});
    ++pendingTones_;
    append({KIND_SILENCE, static_cast<std::uint16_t>(lengths.silenceTicks), 0});
    if (!running_) {
      running_ = true;
      start = true;
    }
  }
  // A player found idle holds just this call's tone and sounds nothing: the
  // rule holds now, so the call returns once the tick is started. Looking
  // only after the start would let a first tick that comes at once take the
  // tone, and the call would wait out that whole tone.
  // Outside the lock: a platform may take its own locks to start the tick,
  // and may tick from within the starting call.
  if (start) {
    output_.startTicking(*this);
    return;
  }
  waitFor(Awaited::Rule);
}

void Speaker::stop() {
  {
    std::lock_guard lock(mutex_);
    head_ = 0;
    count_ = 0;
    pendingTones_ = 0;
    ticksLeft_ = 0;
    running_ = false;
    sounding_ = 0;
  }
  output_.stopNow();
}

bool Speaker::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

bool Speaker::ruleHolds() const { return pendingTones_ <= 1 && ticksLeft_ <= 1; }

bool Speaker::awaitedHolds() const {
  switch (awaited_) {
    case Awaited::Room: return count_ + 2 <= QUEUE_CAPACITY;
    case Awaited::Rule: return ruleHolds();
    case Awaited::Nothing: break;
  }
  return false;
}

void Speaker::waitFor(Awaited what) {
  {
    // Saying what we wait for and testing it under one lock means a tick
    // that makes it true afterwards always sees a waiter to wake.
    std::lock_guard lock(mutex_);
    awaited_ = what;
    awaitedMet_ = false;
  }
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (awaitedMet_ || awaitedHolds()) {
        awaited_ = Awaited::Nothing;
        awaitedMet_ = false;
        return;
      }
    }
    waiter_.waitForEvent();
  }
}

bool Speaker::onTick() {
  bool more = true;
  bool wake = false;
  int toneChange = -1;
  int toneTicks = 0;
  {
    std::lock_guard lock(mutex_);
    if (ticksLeft_ > 0) --ticksLeft_;
    if (ticksLeft_ == 0) {
      if (count_ == 0) {
        running_ = false;
        pendingTones_ = 0;
        more = false;
        if (sounding_ != 0) toneChange = 0;
        sounding_ = 0;
      } else {
        const Entry entry = queue_[head_];
        head_ = (head_ + 1) % QUEUE_CAPACITY;
        --count_;
        ticksLeft_ = entry.duration;
        toneTicks = entry.duration;
        if (entry.kind == KIND_TONE) {
          --pendingTones_;
          toneChange = entry.divisor;
          sounding_ = entry.divisor;
        } else if (sounding_ != 0) {
          toneChange = 0;
          sounding_ = 0;
        }
      }
    }
    // Under the lock, so a stop() on the game's thread cannot slip in
    // between taking the entry and sounding it.
    if (toneChange >= 0) output_.setTone(toneChange, toneTicks);
    if (awaited_ != Awaited::Nothing && awaitedHolds()) {
      awaited_ = Awaited::Nothing;
      awaitedMet_ = true;
      wake = true;
    }
  }
  if (wake) waiter_.wake();
  return more;
}

}  // namespace console
