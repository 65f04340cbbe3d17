#include "web/page_tones.h"

#include <algorithm>

namespace web {
namespace {

constexpr double TONE_CLOCK_HZ = console::TONE_CLOCK_HZ;

}  // namespace

PageTones::PageTones(Page& page) : page_(page) {}

double PageTones::clockSeconds() const { return page_.now() / 1000.0; }

void PageTones::followAudio() {
  const auto audio = page_.audioTime();
  if (!audio) {
    // Tones scheduled ahead would sound, out of place, once it runs again.
    if (audioOffset_) page_.silence();
    audioOffset_.reset();
  } else if (!audioOffset_) {
    // Taken once while it runs: the audio clock moves on in steps of its
    // render quantum, which would shake the tones if read at each.
    audioOffset_ = *audio - clockSeconds();
  }
}

void PageTones::startTicking(console::TickListener& listener) {
  listener_ = &listener;
  origin_ = clockSeconds() + START_DELAY_SECONDS;
  tick_ = 0;
  next_ = 0;
  // Measured afresh each run, so the two clocks cannot drift apart.
  audioOffset_.reset();
  followAudio();
}

void PageTones::setTone(int divisor, int) {
  if (divisor == sounding_) return;
  sounding_ = divisor;
  if (audioOffset_) page_.scheduleTone(timeOfTick(tick_) + *audioOffset_, divisor == 0 ? 0.0 : TONE_CLOCK_HZ / divisor);
}

void PageTones::stopNow() {
  listener_ = nullptr;
  held_.reset();
  sounding_ = 0;
  page_.silence();
}

void PageTones::runDueTicks() {
  if (listener_ == nullptr || held_) return;
  followAudio();
  const double clock = clockSeconds();
  // Asleep past the whole lookahead (a hidden tab's timers are throttled):
  // the run pauses and goes on from now, so the tones already scheduled
  // keep their lengths and none is scheduled in the past.
  if (timeOfTick(next_) < clock - LOOKAHEAD_SECONDS) origin_ += clock + START_DELAY_SECONDS - timeOfTick(next_);
  while (listener_ != nullptr && !held_ && timeOfTick(next_) < clock + LOOKAHEAD_SECONDS) {
    tick_ = next_++;
    inTick_ = true;
    const bool more = listener_->onTick();
    inTick_ = false;
    if (!more) listener_ = nullptr;
  }
}

void PageTones::holdForWake() {
  if (inTick_) held_ = tick_;
}

std::optional<double> PageTones::takeWakeTime() {
  if (!held_) return std::nullopt;
  const double time = timeOfTick(*held_);
  held_.reset();
  return time;
}

std::optional<double> PageTones::millisecondsToRefill() const {
  if (listener_ == nullptr || held_) return std::nullopt;
  const double due = timeOfTick(next_) - (LOOKAHEAD_SECONDS - REFILL_SECONDS);
  return std::max(0.0, (due - clockSeconds()) * 1000.0);
}

}  // namespace web
