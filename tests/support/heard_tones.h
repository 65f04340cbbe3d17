// The tones in the samples a device played (SDL's disk driver writes them
// raw): where each one sounds and where its wave rises, to measure lengths
// and pitches on the sound's own clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace heard {

// Signed 16-bit samples, one channel, in the machine's byte order.
inline std::vector<std::int16_t> readSamples(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
  std::vector<std::int16_t> result(bytes.size() / 2);
  std::memcpy(result.data(), bytes.data(), result.size() * 2);
  return result;
}

// Stretches of sound, as [first, end) sample numbers. A lone sample of 0
// inside a tone is an edge that fell mid-sample, not a silence.
struct Stretch {
  std::size_t first, end;
};
inline std::vector<Stretch> soundStretches(const std::vector<std::int16_t>& s) {
  constexpr std::size_t LONGEST_ZERO_INSIDE_A_TONE = 8;
  std::vector<Stretch> result;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == 0) continue;
    if (!result.empty() && i - result.back().end <= LONGEST_ZERO_INSIDE_A_TONE) {
      result.back().end = i + 1;
    } else {
      result.push_back({i, i + 1});
    }
  }
  return result;
}

// Rising edges inside a stretch, to a fraction of a sample: the sample an
// edge falls in holds the average of the low and high parts.
inline std::vector<double> risingEdges(const std::vector<std::int16_t>& s, Stretch stretch, double amplitude) {
  std::vector<double> edges;
  for (std::size_t i = stretch.first + 1; i < stretch.end; ++i) {
    if (s[i - 1] <= -amplitude * 0.99 && s[i] > -amplitude * 0.99) {
      edges.push_back(static_cast<double>(i) + (amplitude - s[i]) / (2 * amplitude));
    }
  }
  return edges;
}

// The stretch's pitch in hertz from its first and last rising edges; 0 with
// fewer than two.
inline double pitchOf(const std::vector<std::int16_t>& s, Stretch stretch, double amplitude, int rate) {
  const std::vector<double> edges = risingEdges(s, stretch, amplitude);
  if (edges.size() < 2) return 0;
  return static_cast<double>(edges.size() - 1) * rate / (edges.back() - edges.front());
}

}  // namespace heard
