/*
 * Joins a tick timer, a tone synthesis and an optional sound device. Tone changes pass through the
 * timer into the synthesis, from which the device draws its samples. Without a device the timer
 * runs just the same.
 */
#include "sound/audio.h"

namespace sound {

Audio::Audio(const AudioSettings& settings) : synth_(std::make_shared<ToneSynth>()), timer_(*synth_) {
  if (settings.deviceAllowed) {
    device_ = std::make_unique<SoundDevice>(
        synth_, DeviceSettings{settings.sampleRate, settings.bufferSamples, settings.quietCloseMilliseconds,
                               settings.closeWaitMilliseconds});
  }
}

// Members go in reverse order: the device first, then the timer with its thread, and this object's
// hold on the synthesis last.
Audio::~Audio() = default;

void Audio::startTicking(console::TickListener& listener) {
  if (device_) device_->want();
  timer_.startTicking(listener);
}

void Audio::setTone(int divisor, int ticks) { timer_.setTone(divisor, ticks); }

void Audio::stopNow() { timer_.stopNow(); }

bool Audio::leftADeviceBehind() { return SoundDevice::leftOneBehind(); }

void Audio::silenceFromSignal() noexcept { ToneSynth::silenceFromSignal(); }

std::string Audio::silenceReason() const { return device_ ? device_->silenceReason() : std::string(); }

bool Audio::deviceOpen() const { return device_ && device_->open(); }

int Audio::deviceRate() const { return device_ ? device_->rate() : 0; }

std::int64_t Audio::samplesRendered() const { return synth_->samplesRendered(); }

std::int64_t Audio::pulledBack() const { return synth_->pulledBack(); }

}  // namespace sound
