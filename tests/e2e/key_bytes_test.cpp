// Bytes a terminal may send that are no character of ours: broken and
// foreign UTF-8, cut-off and unknown escape sequences, terminal answers,
// and keys the line editor has no use for. Each does what the key rules
// say and nothing more: a broken sequence is dropped and the byte that
// broke it read afresh, a glyph of a control code never acts as that key,
// an unknown sequence is swallowed whole, and a key the editor does not
// take, or a character that gives no key, beeps and changes nothing.
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "board.h"
#include "pty_session.h"

namespace e2e {
namespace {

// What the bytes come to.
enum class Makes {
  NoKey,    // nothing at all
  Ignored,  // a key the line editor passes over silently
  Typed,    // characters on the line
  Refused,  // a key the line editor beeps at
};

struct BytesCase {
  const char* what;
  const char* bytes;
  Makes makes;
  const char* typed = "";  // what the line shows from them (UTF-8)
};

// Each case is sent in one piece, so the terminal delivers its sequences
// whole. Letters are left out of what is typed: the game swaps their case.
const BytesCase kBytesCases[] = {
    {"a lone continuation byte", "\x80", Makes::NoKey},
    {"bytes that are never UTF-8", "\xc0\xc1\xf5\xfe\xff", Makes::NoKey},
    {"a lead byte cut off by a character", "\xc3(", Makes::Typed, "("},
    {"a three-byte form cut short", "\xe2\x96" "7", Makes::Typed, "7"},
    {"an overlong slash", "\xc0\xaf", Makes::NoKey},
    {"a surrogate half", "\xed\xa0\x80", Makes::NoKey},
    {"past the last code point", "\xf4\x90\x80\x80", Makes::NoKey},
    {"a character outside code page 437", "\xe2\x82\xac", Makes::Refused},
    {"an emoji", "\xf0\x9f\x98\x80", Makes::Refused},
    {"a full-width letter", "\xef\xbd\x81", Makes::Refused},
    {"a glyph of code page 437", "\xc3\xa9", Makes::Typed, "é"},
    {"the glyph of code 27 is no Esc", "12\xe2\x86\x90", Makes::Refused, "12"},
    {"the glyph of code 13 is no Enter", "3\xe2\x99\xaa", Makes::Refused, "3"},
    {"the glyph of code 8 is no Backspace", "45\xe2\x97\x98", Makes::Refused, "45"},
    {"a sequence cut off by a non-final byte", "\x1b[1;5\xc3\xa9", Makes::Typed, "é"},
    {"an unknown numbered key", "\x1b[99~", Makes::NoKey},
    {"a terminal's answer with a private marker", "\x1b[?1;2c", Makes::NoKey},
    {"a cursor position report", "\x1b[5;9R", Makes::NoKey},
    {"a mouse report", "\x1b[<0;12;7M", Makes::NoKey},
    {"bracketed paste's marks", "\x1b[200~" "89" "\x1b[201~", Makes::Typed, "89"},
    {"an unknown SS3 key", "\x1bOz", Makes::NoKey},
    {"F5", "\x1b[15~", Makes::Ignored},
    {"F1 as SS3", "\x1bOP", Makes::Ignored},
    {"Up", "\x1b[A", Makes::Refused},
    {"PgDn", "\x1b[6~", Makes::Refused},
    {"Alt+Q", "\x1bq", Makes::Refused},
    {"Alt+Up as rxvt sends it", "\x1b\x1b[A", Makes::Refused},
    {"Ctrl+G", "\x07", Makes::Refused},
};

std::size_t codePoints(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

// At the symbol prompt, with the board above: each case followed by a full
// stop, which shows that everything before it has been acted on; then the
// line emptied (Ctrl+U) for the next.
TEST(KeyBytes, InALineOnlyWhatTheKeyRulesSay) {
  PtySession s(PtySession::krawls());
  ASSERT_TRUE(reachSymbolPrompt(s));
  const ScreenShot prompt = s.snapshot();
  for (const BytesCase& c : kBytesCases) {
    SCOPED_TRACE(c.what);
    // The bell rings at most once per 100 ms: a case that must beep waits
    // until the last bell is older than that.
    const bool beeps = c.makes == Makes::Refused;
    if (beeps && !s.bells().empty()) {
      const auto last = s.bells().back().readAt;
      ASSERT_TRUE(s.waitUntil([&] { return std::chrono::steady_clock::now() - last > milliseconds{110}; },
                              DEFAULT_WAIT, "the bell's pause"));
    }
    const std::size_t bells = s.bells().size();
    s.send(std::string(c.bytes) + ".");
    const std::string shown = std::string(c.typed) + ".";
    const int length = static_cast<int>(codePoints(shown));
    ASSERT_TRUE(s.waitUntil(
        [&] { return s.textAt(21, 17, length + 1) == shown + " " && s.cursor().column == 17 + length; }, DEFAULT_WAIT,
        "\"" + shown + "\" in the line"));
    ScreenShot expected = prompt;
    expected.cursor.column = 17 + length;
    EXPECT_TRUE(sameScreen(expected, s.snapshot(), [](int row, int column) { return row == 21 && column >= 17; }));

    s.send("\x15");
    ASSERT_TRUE(s.waitUntil([&] { return sameScreen(prompt, s.snapshot()); }, DEFAULT_WAIT, "the line emptied"));
    EXPECT_EQ(beeps ? 1u : 0u, s.bells().size() - bells);
  }
}

// At a one-key question a byte that makes no key answers nothing: the
// title waits on, and so does the instructions question.
TEST(KeyBytes, BytesThatMakeNoKeyAnswerNoQuestion) {
  std::string noKey;
  for (const BytesCase& c : kBytesCases)
    if (c.makes == Makes::NoKey) noKey += c.bytes;
  PtySession s(PtySession::krawls());
  ASSERT_TRUE(s.waitForText(22, "       PRESS ANY KEY TO CONTINUE"));
  s.send(noKey + "x");
  ASSERT_TRUE(s.waitForText(7, "   DO YOU WANT INSTRUCTIONS? (Y OR N)"));
  // Had the bytes passed the title, the x would have answered this: any
  // key but N shows the instructions.
  s.send(noKey + keysFor("N"));
  ASSERT_TRUE(s.waitForText(1, "HOW MANY PLAYERS? (1 TO 4)"));
}

// A character that gives no key rings the bell wherever the game waits,
// at a one-key question too, and answers nothing there.
TEST(KeyBytes, ACharacterThatGivesNoKeyRingsTheBellAtAQuestion) {
  PtySession s(PtySession::krawls());
  ASSERT_TRUE(s.waitForText(22, "       PRESS ANY KEY TO CONTINUE"));
  s.send("\xe2\x82\xac");
  ASSERT_TRUE(s.waitUntil([&] { return s.bells().size() == 1; }, DEFAULT_WAIT, "the bell for the euro sign"));
  s.send("x");
  ASSERT_TRUE(s.waitForText(7, "   DO YOU WANT INSTRUCTIONS? (Y OR N)"));
  // The bell rings at most once per 100 ms.
  const auto last = s.bells().back().readAt;
  ASSERT_TRUE(s.waitUntil([&] { return std::chrono::steady_clock::now() - last > milliseconds{110}; }, DEFAULT_WAIT,
                          "the bell's pause"));
  // Had the emoji answered, any key but N shows the instructions.
  s.send("\xf0\x9f\x98\x80" + keysFor("N"));
  ASSERT_TRUE(s.waitForText(1, "HOW MANY PLAYERS? (1 TO 4)"));
  EXPECT_EQ(2u, s.bells().size());
}

}  // namespace
}  // namespace e2e
