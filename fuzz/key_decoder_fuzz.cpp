// Any bytes a terminal might send, in any split: every decoded key is a key
// the game knows, and the keys and the terminal's answers come out the same
// whether the bytes arrive at once, one at a time or in the pieces the fuzzer
// chose, as long as no piece comes later than the lone-Esc wait. The decoder
// must never crash.
//
// Input: one byte, the number of cuts (modulo 32), then for each cut a byte
// (where, in 256ths of the rest) and a byte (the milliseconds before that
// piece arrives, modulo the lone-Esc wait); the rest is the terminal's bytes.
// Bit 32 of the first byte decodes under the keyboard protocol, where no
// wait decides anything: there the pieces may come any time apart.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "terminal/key_decoder.h"

namespace {

using console::KeyPress;
using terminal::CursorReport;
using terminal::KeyDecoder;

constexpr int WAIT = KeyDecoder::LONE_ESC_MILLISECONDS;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "key decoder: %s\n", what);
  std::abort();
}

void check(bool holds, const char* what) {
  if (!holds) fail(what);
}

struct Decoded {
  std::vector<KeyPress> keys;
  std::optional<CursorReport> report;
  std::optional<int> protocolFlags;
};

void takeAll(KeyDecoder& decoder, Decoded& out) {
  while (decoder.hasKey()) {
    const auto key = decoder.takeKey();
    check(key.has_value(), "hasKey() but no key to take");
    out.keys.push_back(*key);
  }
  check(!decoder.takeKey().has_value(), "a key taken after hasKey() said none");
}

struct Piece {
  std::size_t end;      // the piece is bytes [previous end, end)
  int delayMilliseconds;  // after the previous piece, below the lone-Esc wait
};

// Feeds the pieces, looking in between as the terminal does, then lets the
// lone-Esc wait run out after the last.
Decoded decode(std::string_view bytes, const std::vector<Piece>& pieces, bool protocol) {
  KeyDecoder decoder;
  if (protocol) decoder.useKeyboardProtocol();
  Decoded out;
  std::int64_t now = 1000;
  std::size_t begin = 0;
  for (const Piece& piece : pieces) {
    // A read from the terminal never comes back empty.
    if (piece.end == begin) continue;
    now += piece.delayMilliseconds;
    // Before the wait is over, expiring decides nothing.
    const int left = decoder.millisecondsToDeadline(now);
    check(left == -1 || (left >= 1 && left <= WAIT), "deadline out of range while bytes are held");
    check(left == -1 || !protocol, "a deadline under the keyboard protocol");
    decoder.expire(now);
    check(decoder.millisecondsToDeadline(now) == left, "expire() before the deadline changed what is held");
    decoder.feed(bytes.substr(begin, piece.end - begin), now);
    begin = piece.end;
    takeAll(decoder, out);
  }
  now += WAIT;
  check(decoder.millisecondsToDeadline(now) <= 0, "held bytes not due once the wait is over");
  decoder.expire(now);
  check(decoder.millisecondsToDeadline(now) == -1, "bytes still held after the wait ran out");
  takeAll(decoder, out);
  out.report = decoder.takeCursorReport();
  check(!decoder.takeCursorReport().has_value(), "a cursor report handed out twice");
  out.protocolFlags = decoder.takeKeyboardProtocolAnswer();
  check(!decoder.takeKeyboardProtocolAnswer().has_value(), "the keyboard protocol's answer handed out twice");
  return out;
}

void checkValid(const Decoded& decoded, std::size_t byteCount) {
  // Every key stands for at least one byte.
  check(decoded.keys.size() <= byteCount, "more keys than bytes");
  for (const KeyPress& key : decoded.keys) {
    switch (key.kind) {
      case KeyPress::Kind::Ordinary:
        check(key.code != 0, "an ordinary key with code 0");
        // Code 127 is Ctrl+Backspace, which only the keyboard protocol's
        // report tells apart; a typed glyph of it and Delete never give it.
        break;
      case KeyPress::Kind::Extended:
        check(key.code != 0, "an extended key with scan code 0");
        break;
      case KeyPress::Kind::Break:
        // Ctrl+Pause, reported by the keyboard protocol.
        break;
      default:
        fail("a key of no kind");
    }
  }
  if (decoded.report) {
    check(decoded.report->row >= 1 && decoded.report->column >= 0, "a cursor report off the screen");
  }
}

bool same(const Decoded& a, const Decoded& b) {
  return a.keys == b.keys && a.report == b.report && a.protocolFlags == b.protocolFlags;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t cutCount = data[0] % 32;
  const bool protocol = (data[0] & 32) != 0;
  std::size_t at = 1;
  std::vector<std::pair<std::uint8_t, std::uint8_t>> cuts;
  while (cuts.size() < cutCount && at + 1 < size) {
    cuts.emplace_back(data[at], data[at + 1]);
    at += 2;
  }
  const std::string_view bytes(reinterpret_cast<const char*>(data + at), size - at);

  const Decoded whole = decode(bytes, {{bytes.size(), 0}}, protocol);
  checkValid(whole, bytes.size());

  std::vector<Piece> pieces;
  for (const auto& [where, delay] : cuts) {
    pieces.push_back({bytes.size() * where / 256, protocol ? delay * 100 : delay % WAIT});
  }
  std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.end < b.end; });
  pieces.push_back({bytes.size(), 0});
  if (!same(decode(bytes, pieces, protocol), whole)) fail("the chosen split decoded other keys or answers than the whole");

  std::vector<Piece> single;
  for (std::size_t k = 1; k <= bytes.size(); ++k) single.push_back({k, 1});
  if (!same(decode(bytes, single, protocol), whole)) fail("one byte at a time decoded other keys or answers than the whole");
  return 0;
}
