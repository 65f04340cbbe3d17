#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_host.h"

namespace {

using console::KeyPress;
using fakes::breakKey;
using fakes::extended;
using fakes::key;
namespace scan = fakes::scan;

std::vector<KeyPress> decodeAll(const std::string& bytes, bool thenWait = true) {
  terminal::KeyDecoder decoder;
  decoder.feed(bytes, 1000);
  if (thenWait) decoder.expire(1000 + terminal::KeyDecoder::LONE_ESC_MILLISECONDS);
  std::vector<KeyPress> keys;
  while (auto k = decoder.takeKey()) keys.push_back(*k);
  return keys;
}

struct Case {
  const char* family;
  std::string bytes;
  std::vector<KeyPress> keys;
};

const Case kCases[] = {
    // Control bytes in raw mode.
    {"raw", "\x03", {key(3)}},
    {"raw", "\x1a\x1c\x13\x11", {key(26), key(28), key(19), key(17)}},
    {"raw", "\x7f", {key(8)}},
    {"raw", "\x08", {key(8)}},
    {"raw", "\r\n\t", {key(13), key(10), key(9)}},
    {"raw", std::string(1, '\0'), {extended(3)}},
    {"raw", "aZ9 ~", {key('a'), key('Z'), key('9'), key(' '), key('~')}},
    // UTF-8 to code page 437.
    {"utf8", "\xc3\xa9", {key(130)}},
    {"utf8", "\xc3\x87\xc3\xbf", {key(128), key(152)}},
    {"utf8", "\xe2\x96\xa0\xc2\xa0", {key(254), key(255)}},
    {"utf8", "\xce\xb2", {key(225)}},  // Greek beta typed for the sharp s
    {"utf8", "\xe2\x82\xac", {}},      // the euro sign has no code
    {"utf8", "\xe2\x99\xa5", {}},      // the heart glyph must not act as Ctrl+C
    {"utf8", "\xe2\x8c\x82", {}},      // nor the house glyph as Ctrl+Backspace
    {"utf8", "\xf0\x9f\x98\x80x", {key('x')}},
    {"utf8", "\xc3x", {key('x')}},     // cut short: dropped, the next byte kept
    {"utf8", "\x80\xbf\xff" "a", {key('a')}},
    {"utf8", "\xe0\x80\xaf", {}},      // overlong slash
    // xterm, normal and application cursor mode.
    {"xterm", "\x1b[A\x1b[B\x1b[C\x1b[D", {extended(scan::UP), extended(scan::DOWN), extended(scan::RIGHT), extended(scan::LEFT)}},
    {"xterm", "\x1bOA\x1bOB\x1bOC\x1bOD", {extended(scan::UP), extended(scan::DOWN), extended(scan::RIGHT), extended(scan::LEFT)}},
    {"xterm", "\x1bOH\x1bOF\x1b[H\x1b[F", {extended(scan::HOME), extended(scan::END), extended(scan::HOME), extended(scan::END)}},
    {"xterm", "\x1bOP\x1bOQ\x1bOR\x1bOS", {extended(59), extended(60), extended(61), extended(62)}},
    {"xterm", "\x1b[15~\x1b[17~\x1b[21~", {extended(63), extended(64), extended(scan::F10)}},
    {"xterm", "\x1b[23~\x1b[24~", {extended(scan::F11), extended(scan::F12)}},
    {"xterm", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {extended(scan::INS), extended(scan::DEL), extended(scan::PGUP), extended(scan::PGDN)}},
    {"xterm", "\x1b[1;5D\x1b[1;5C", {extended(scan::CTRL_LEFT), extended(scan::CTRL_RIGHT)}},
    {"xterm", "\x1b[1;5F\x1b[1;5H\x1b[6;5~", {extended(scan::CTRL_END), extended(scan::CTRL_HOME), extended(scan::CTRL_PGDN)}},
    {"xterm", "\x1b[1;2D\x1b[1;3A", {extended(scan::LEFT), extended(152)}},  // Shift+Left, Alt+Up
    {"xterm", "\x1b[1;2P\x1b[15;5~\x1b[24;3~", {extended(84), extended(98), extended(140)}},
    {"xterm", "\x1b[Z", {extended(scan::SHIFT_TAB)}},
    {"xterm", "\x1bO5D", {extended(scan::CTRL_LEFT)}},
    {"xterm", "\x1bOM\x1bOp\x1bOy\x1bOk", {key(13), key('0'), key('9'), key('+')}},  // keypad
    // tmux / screen.
    {"tmux", "\x1b[1~\x1b[4~", {extended(scan::HOME), extended(scan::END)}},
    {"tmux", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {extended(59), extended(60), extended(61), extended(62)}},
    // rxvt.
    {"rxvt", "\x1b[7~\x1b[8~", {extended(scan::HOME), extended(scan::END)}},
    {"rxvt", "\x1bOd\x1bOc", {extended(scan::CTRL_LEFT), extended(scan::CTRL_RIGHT)}},
    {"rxvt", "\x1b[8^\x1b[7^\x1b[6^", {extended(scan::CTRL_END), extended(scan::CTRL_HOME), extended(scan::CTRL_PGDN)}},
    {"rxvt", "\x1b[d\x1b[2$", {extended(scan::LEFT), extended(scan::INS)}},  // Shift forms
    {"rxvt", "\x1b\x1b[A", {extended(152)}},                                // Alt+Up
    // Linux console.
    {"linux", "\x1b[[A\x1b[[E", {extended(scan::F1), extended(63)}},
    {"linux", "\x1b[[Z", {}},
    // Alt with a key.
    {"alt", "\x1b" "a\x1bQ\x1bp\x1bl\x1bz\x1bm", {extended(30), extended(16), extended(25), extended(38), extended(44), extended(50)}},
    {"alt", "\x1b" "1\x1b=\x1b\x7f", {extended(120), extended(131), extended(14)}},
    // Lone Esc, and Esc before another key.
    {"esc", "\x1b", {key(27)}},
    {"esc", "\x1b\x1b", {key(27), key(27)}},
    {"esc", "\x1b\x03", {key(27), key(3)}},
    {"esc", "\x1b[", {extended(26)}},  // Alt+[ once nothing follows
    // Unknown or broken sequences vanish whole.
    {"junk", "\x1b[99~x", {key('x')}},
    {"junk", "\x1b[?1;2c\x1b[>0;95;0c", {}},   // device attribute answers
    {"junk", "\x1b[200~", {}},
    {"junk", "\x1b[1;2", {}},                  // cut off, then nothing for the Esc time
    {"junk", "\x1b[12;\x1b[A", {extended(scan::UP)}},  // a new Esc ends the broken one
    {"junk", "\x1b[" + std::string(40, '1') + "~q", {key('q')}},
    {"junk", "\x1b[2;3R", {}},                 // a cursor position report is no key
    // The terminal's answer strings are swallowed to their end.
    {"string", "\x1b]11;rgb:1e1e/1e1e/1e1e\x1b\\x", {key('x')}},     // OSC colour, ended by ST
    {"string", "\x1b]10;rgb:ffff/ffff/ffff\x07y", {key('y')}},       // ended by BEL
    {"string", "\x1bP1+r544e=787465726d\x1b\\", {}},                 // DCS
    {"string", "\x1b_Gi=31;OK\x1b\\", {}},                           // APC
    {"string", "\x1bP>|kitty(0.26.5)\x1b\\", {}},                   // DCS version answer
    {"string", "\x1bP=1s\x1b\\\x1bP!|00\x1b\\\x1bP$r0m\x1b\\", {}},      // DCS status answers
    {"string", "\x1b]0;\xc3\xa9\r\n\x03\x1b\\", {}},                 // nothing inside is a key
    {"string", "\x1b]11;rgb\x18z", {key('z')}},                      // CAN cancels it
    {"string", "\x1b]11;rgb\x1b[A", {extended(scan::UP)}},           // another Esc ends it
    {"string", "\x1b]11;rgb\x1b", {key(27)}},                        // ... and may be the Esc key
    {"string", "\x1b]", {extended(27)}},                              // Alt+] alone is a key
    {"string", "\x1bP", {extended(25)}},                              // Alt+P
    // Alt with ], P, _ or ^ and then a key that begins no answer: the
    // typing after it comes through. Nothing answers in a PM.
    {"alt string", "\x1b]ann\r", {extended(27), key('a'), key('n'), key('n'), key(13)}},
    {"alt string", "\x1b];x\x1b]]", {extended(27), key(';'), key('x'), extended(27), key(']')}},
    {"alt string", "\x1bPann", {extended(25), key('a'), key('n'), key('n')}},
    {"alt string", "\x1bPp\x1bP\r", {extended(25), key('p'), extended(25), key(13)}},
    {"alt string", "\x1b_gx\x1b_ ", {extended(130), key('g'), key('x'), extended(130), key(' ')}},
    {"alt string", "\x1b^ann\x1b^", {extended(125), key('a'), key('n'), key('n'), extended(125)}},
    {"alt string", "\x1b^private\x1b\\", {extended(125), key('p'), key('r'), key('i'), key('v'), key('a'), key('t'), key('e'), extended(43)}},
    {"alt string", "\x1b]\x1b[A", {extended(27), extended(scan::UP)}},
    // The old mouse report's three bytes are no keys, whatever they are.
    {"mouse", "\x1b[M !!", {}},
    {"mouse", "\x1b[M\x23\xff\x7fq", {key('q')}},
    {"mouse", std::string("\x1b[M\x20\0\0r", 7), {key('r')}},
    {"mouse", "\x1b[M !", {}},                                       // cut off, then nothing
    // An overlong sequence is swallowed to its final byte.
    {"long", "\x1b[" + std::string(300, '1') + "~q", {key('q')}},
    {"long", "\x1b[?" + std::string(300, ';') + "$pq", {key('q')}},
    {"long", "\x1b[" + std::string(300, '1') + "\x03", {key(3)}},
    {"long", "\x1bO" + std::string(300, '5') + "Dq", {key('q')}},
    {"long", "\x1bO" + std::string(300, '5') + ";", {key(';')}},
    {"long", "\x1b[" + std::string(300, '1') + "$q", {key('q')}},
    {"long", "\x1b[" + std::string(300, ' ') + "1", {key('1')}},
    {"long", "\x1b\x1b[" + std::string(300, '2') + "~q", {key('q')}},
    {"long", "\x1b\x1b[" + std::string(150, '2') + ";" + std::string(150, '3') + "Rq", {key('q')}},
    {"long", "\x1b\x1b[" + std::string(250, '2') + ";33Rq", {key('q')}},  // one byte more than is held
    {"long", "\x1b\x1b[" + std::string(249, '2') + ";33Rq", {key(27), key('q')}},  // just held: Esc, a report
    // The keyboard protocol's reports (kitty 0.26, flags 25), before the
    // game forces capitals: keys as the keyboard is.
    {"protocol", "\x1b[97;;97u", {key('a')}},
    {"protocol", "\x1b[97;193;65u", {key('A')}},             // Caps Lock (and Num Lock) on
    {"protocol", "\x1b[97;194;97u", {key('a')}},             // ... with Shift
    {"protocol", "\x1b[97u\x1b[97;2u", {key('a'), key('A')}},  // without the text field
    {"protocol", "\x1b[49;2;33u\x1b[49;2u", {key('!'), key('!')}},
    {"protocol", "\x1b[246;;246u\x1b[39;2;34u", {key(148), key('"')}},  // another layout's letter
    {"protocol", "\x1b[57358;129u\x1b[57360u", {}},         // Caps Lock and Num Lock presses
    {"protocol", "\x1b[57441u\x1b[57442;5u\x1b[57443;3u\x1b[57447;2u", {}},  // Shift, Ctrl, Alt alone
    {"protocol", "\x1b[1;193A\x1b[1;129B", {extended(scan::UP), extended(scan::DOWN)}},
    {"protocol", "\x1b[1;9A", {extended(scan::UP)}},         // Super is not Alt
    {"protocol", "\x1b[P\x1b[1;65Q\x1b[13~", {extended(scan::F1), extended(60), extended(61)}},
    {"protocol", "\x1b[3;129~\x1b[1;133D", {extended(scan::DEL), extended(scan::CTRL_LEFT)}},
    {"protocol", "\x1b[57424u", {extended(scan::END)}},       // keypad 1, Num Lock off
    {"protocol", "\x1b[57400;129;49u", {key('1')}},          // keypad 1, Num Lock on
    {"protocol", "\x1b[57409;129;46u\x1b[57426u", {key('.'), extended(scan::DEL)}},
    {"protocol", "\x1b[57427u\x1b[57414u\x1b[57413;;43u", {key(13), key('+')}},  // keypad 5, Enter, +
    {"protocol", "\x1b[57362;5u\x1b[57359;5u", {breakKey(), breakKey()}},  // Ctrl+Pause, Ctrl+Scroll Lock
    {"protocol", "\x1b[57362u\x1b[57359u", {}},
    {"protocol", "\x1b[127;5u\x1b[127u", {key(127), key(8)}},  // Ctrl+Backspace, Backspace
    {"protocol", "\x1b[9;2u\x1b[9u\x1b[13u\x1b[32;;32u", {extended(scan::SHIFT_TAB), key(9), key(13), key(' ')}},
    {"protocol", "\x1b[97;3u\x1b[49;3u\x1b[27;3u", {extended(30), extended(120), extended(1)}},  // Alt forms
    {"protocol", "\x1b[97;5u\x1b[97;7u", {key(1), key(1)}},    // Ctrl, and Ctrl before Alt
    {"protocol", "\x1b[57376u\x1b[57428u", {}},              // F13, a media key
    {"protocol", "\x1b[?25u\x1b[?0u", {}},                   // the query's answers
    {"protocol", "\x1b[9829;;9829u\x1b[8962;;8962u", {}},    // glyphs of control codes typed are no keys
    // Event types, which a terminal may send unasked: a release is no key,
    // a repeat is a press.
    {"event", "\x1b[98;1:3u\x1b[98;1:2u\x1b[98;1:1u", {key('b'), key('b')}},
    {"event", "\x1b[98;;98u\x1b[98;1:3u\x1b[98;2:2;66u\x1b[98;2:3u", {key('b'), key('B')}},
    {"event", "\x1b[97;5:3u\x1b[97;3:3u\x1b[13;1:3u\x1b[27;1:3u", {}},
    {"event", "\x1b[1;1:3A\x1b[1;1:2A\x1b[3;1:3~\x1b[3;5:2~", {extended(scan::UP), extended(scan::of(console::PcKey::DELETE, console::PcModifier::CTRL))}},
    {"event", "\x1b[1;1:3P\x1b[15;1:3~\x1b[57399;129:3u", {}},
};

TEST(KeyDecoder, TableOfTerminalSequences) {
  for (const auto& c : kCases) {
    EXPECT_EQ(decodeAll(c.bytes), c.keys) << c.family << ": " << ::testing::PrintToString(c.bytes);
  }
}

TEST(KeyDecoder, SequencesSplitAcrossReadsDecodeTheSame) {
  // A terminal may hand a sequence over in pieces; each cut point must give
  // the same keys as the whole.
  for (const auto& c : kCases) {
    for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
      terminal::KeyDecoder decoder;
      decoder.feed(c.bytes.substr(0, cut), 0);
      decoder.feed(c.bytes.substr(cut), 1);
      decoder.expire(1 + terminal::KeyDecoder::LONE_ESC_MILLISECONDS);
      std::vector<KeyPress> keys;
      while (auto k = decoder.takeKey()) keys.push_back(*k);
      EXPECT_EQ(keys, c.keys) << c.family << ": " << ::testing::PrintToString(c.bytes) << " cut at " << cut;
    }
  }
}

TEST(KeyDecoder, AnOverlongAnswerCountsForNothingHoweverItIsSplit) {
  // Too long to be held, so it cannot count when it comes in pieces; it must
  // not count when it comes whole either, or a read's size decides it.
  const std::string overlong[] = {
      "\x1b[" + std::string(150, '2') + ";" + std::string(150, '3') + "R",  // a cursor report
      "\x1b[?" + std::string(300, '1') + "u",                              // the protocol's answer
  };
  for (const auto& bytes : overlong) {
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
      terminal::KeyDecoder decoder;
      decoder.feed(bytes.substr(0, cut), 0);
      decoder.feed(bytes.substr(cut) + "q", 1);
      decoder.expire(1 + terminal::KeyDecoder::LONE_ESC_MILLISECONDS);
      EXPECT_EQ(decoder.takeCursorReport(), std::nullopt) << "cut at " << cut;
      EXPECT_EQ(decoder.takeKeyboardProtocolAnswer(), std::nullopt) << "cut at " << cut;
      std::vector<KeyPress> keys;
      while (auto k = decoder.takeKey()) keys.push_back(*k);
      EXPECT_EQ(keys, (std::vector<KeyPress>{key('q')})) << "cut at " << cut;
    }
  }
}

std::vector<KeyPress> takeAll(terminal::KeyDecoder& decoder) {
  std::vector<KeyPress> keys;
  while (auto k = decoder.takeKey()) keys.push_back(*k);
  return keys;
}

TEST(KeyDecoder, TheProtocolsEscIsTheEscKeyAtOnce) {
  terminal::KeyDecoder decoder;
  decoder.feed("\x1b[27u", 0);
  EXPECT_EQ(decoder.millisecondsToDeadline(0), -1);
  EXPECT_EQ(takeAll(decoder), (std::vector<KeyPress>{key(27)}));
  // And a letter typed at once after it is that letter, not Alt with it.
  decoder.feed("\x1b[27u\x1b[97u", 0);
  EXPECT_EQ(takeAll(decoder), (std::vector<KeyPress>{key(27), key('a')}));
}

TEST(KeyDecoder, UnderTheProtocolASequenceCutApartWaitsForItsRestWithoutADeadline) {
  // Every key comes whole under the protocol, so a lone Esc byte is only
  // the first piece of one, however long a slow link keeps the rest.
  const struct {
    std::string bytes;
    std::vector<KeyPress> keys;
  } kCases[] = {
      {"\x1b[98;;98u", {key('b')}},
      {"\x1b[27u", {key(27)}},
      {"\x1b[1;129A\x1b[13u", {extended(scan::UP), key(13)}},
      {"\x1b[98;;98u\x1b[97;3u", {key('b'), extended(30)}},
      {"\x1b]11;rgb:1e1e/1e1e/1e1e\x1b\\\x1b[97u", {key('a')}},
      {"\x1b[" + std::string(300, '1') + "~\x1b[113u", {key('q')}},  // overlong: swallowed, as ever
  };
  for (const auto& c : kCases) {
    for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
      terminal::KeyDecoder decoder;
      decoder.useKeyboardProtocol();
      decoder.feed(c.bytes.substr(0, cut), 0);
      EXPECT_EQ(decoder.millisecondsToDeadline(0), -1);
      decoder.expire(60'000);
      decoder.feed(c.bytes.substr(cut), 60'000);
      EXPECT_EQ(takeAll(decoder), c.keys) << ::testing::PrintToString(c.bytes) << " cut at " << cut;
    }
  }
}

// A character typed that gives no key is refused, so the host can ring its
// bell: the player sees why nothing happened. A key that types nothing
// (a modifier, a lock, a release) and a terminal's answer are no refusal.
TEST(KeyDecoder, ACharacterThatGivesNoKeyIsARefusal) {
  const struct {
    const char* what;
    std::string bytes;
    bool refused;
  } kCases[] = {
      {"the euro sign", "\xe2\x82\xac", true},
      {"an emoji", "\xf0\x9f\x98\x80", true},
      {"a full-width letter", "\xef\xbd\x81", true},
      {"the glyph of a control code", "\xe2\x99\xa5", true},
      {"the euro sign among keys", "a\xe2\x82\xac" "b", true},
      {"reported with its text", "\x1b[8364;;8364u", true},
      {"a full-width letter reported", "\x1b[65345;;65345u", true},
      {"a glyph of code page 437", "\xc3\xa9\x1b[233;;233u", false},
      {"letters and keys", "ab\x1b[A\x1b[97u\x1b[13u", false},
      {"modifiers, locks and F13 alone", "\x1b[57441u\x1b[57358u\x1b[57376u", false},
      {"a release of the euro key", "\x1b[8364;1:3u", false},
      {"a character in a terminal's answer", "\x1b]0;\xe2\x82\xac\x07", false},
      {"broken UTF-8", "\xc3x\x80", false},
  };
  for (const auto& c : kCases) {
    terminal::KeyDecoder decoder;
    decoder.feed(c.bytes, 0);
    EXPECT_EQ(decoder.takeRefusal(), c.refused) << c.what;
    EXPECT_FALSE(decoder.takeRefusal()) << c.what << ": taken once";
  }
}

TEST(KeyDecoder, TheQuerysAnswerIsTakenOnce) {
  terminal::KeyDecoder decoder;
  decoder.feed("a\x1b[?0u\x1b[2;1R", 0);
  EXPECT_EQ(decoder.takeKeyboardProtocolAnswer(), 0);
  EXPECT_EQ(decoder.takeKeyboardProtocolAnswer(), std::nullopt);
  EXPECT_EQ(decoder.takeCursorReport(), (terminal::CursorReport{2, 1}));
  EXPECT_EQ(takeAll(decoder), (std::vector<KeyPress>{key('a')}));
}

// From forceCapitals on, the protocol's letters and keypad keys follow the
// game's locks: Caps Lock on and Num Lock off at the call, whatever the
// physical locks were then (the key before the call shows them), each press
// of a lock key toggling.
TEST(KeyDecoder, ForcedCapitalsFollowTheReportedLocksRelativeToTheCall) {
  struct LockCase {
    const char* what;
    std::string beforeCall;
    std::string afterCall;
    std::vector<KeyPress> keys;
  } const kCases[] = {
      {"locks off at the call", "\x1b[32;;32u", "\x1b[97u\x1b[97;2u", {key('A'), key('a')}},
      {"Caps Lock on at the call", "\x1b[32;65;32u", "\x1b[97;65;65u\x1b[97;66;97u", {key('A'), key('a')}},
      {"a press of Caps Lock toggles", "\x1b[32u",
       "\x1b[57358u\x1b[97;65;65u\x1b[97;66;97u\x1b[57358;65u\x1b[97u",
       {key('a'), key('A'), key('A')}},
      {"a lost lock report changes nothing", "\x1b[32u", "\x1b[97;65;65u\x1b[97;65;65u", {key('a'), key('a')}},
      {"a repeated lock report changes nothing", "\x1b[32u", "\x1b[57358u\x1b[57358u\x1b[97;65;65u", {key('a')}},
      {"no key before the call: the first after shows the locks", "", "\x1b[97;65;65u", {key('A')}},
      {"the key before the call shows the locks, not the first after", "\x1b[97;;97u", "\x1b[97;65;65u",
       {key('a')}},
      {"Num Lock on at the call counts as off", "\x1b[32;129;32u", "\x1b[57400;129;49u", {extended(scan::END)}},
      {"a press of Num Lock gives the digits", "\x1b[32u", "\x1b[57424u\x1b[57360u\x1b[57400;129;49u",
       {extended(scan::END), key('1')}},
      {"Shift with a keypad key gives the other", "\x1b[32u", "\x1b[57424;2u", {key('1')}},
      {"digits and symbols are as typed", "\x1b[32;65u", "\x1b[49;65;49u\x1b[49;66;33u", {key('1'), key('!')}},
      {"Ctrl and Alt with a letter as ever", "\x1b[32u", "\x1b[97;5u\x1b[97;3u", {key(1), extended(30)}},
      {"pasted text is taken as it is", "\x1b[32u", "Paste", {key('P'), key('a'), key('s'), key('t'), key('e')}},
  };
  for (const auto& c : kCases) {
    terminal::KeyDecoder decoder;
    decoder.feed(c.beforeCall, 0);
    takeAll(decoder);
    decoder.forceCapitals();
    decoder.feed(c.afterCall, 1);
    EXPECT_EQ(takeAll(decoder), c.keys) << c.what;
  }
}

TEST(KeyDecoder, AStringThatNeverEndsGivesTheKeysBackAtItsBound) {
  // An unanswered string must not swallow the player's keys for good.
  terminal::KeyDecoder decoder;
  decoder.feed("\x1b]11;", 0);
  for (int i = 0; i < 100; ++i) decoder.feed(std::string(100, 'a'), i);
  EXPECT_GT(decoder.keyCount(), 0u);
  EXPECT_LT(decoder.keyCount(), 10'000u);
  while (auto k = decoder.takeKey()) EXPECT_EQ(*k, key('a'));
}

TEST(KeyDecoder, AFloodOfParametersIsSwallowedAsItComes) {
  // 32 MB of one sequence's parameters, a read at a time: held whole and
  // parsed anew with every read this would take hours.
  terminal::KeyDecoder decoder;
  decoder.feed("\x1b[", 0);
  const std::string parameters(4096, '1');
  for (int i = 0; i < 8192; ++i) decoder.feed(parameters, 0);
  decoder.feed("~x", 0);
  EXPECT_EQ(decoder.takeKey(), key('x'));
  EXPECT_FALSE(decoder.hasKey());
}

TEST(KeyDecoder, EscWaitsForTheRestUntilItsDeadline) {
  terminal::KeyDecoder decoder;
  EXPECT_EQ(decoder.millisecondsToDeadline(0), -1);
  decoder.feed("\x1b", 100);
  EXPECT_FALSE(decoder.hasKey());
  EXPECT_EQ(decoder.millisecondsToDeadline(110), terminal::KeyDecoder::LONE_ESC_MILLISECONDS - 10);
  decoder.expire(110);  // too early: still waiting for the rest
  EXPECT_FALSE(decoder.hasKey());
  decoder.feed("[A", 115);
  EXPECT_EQ(decoder.takeKey(), extended(scan::UP));
  EXPECT_EQ(decoder.millisecondsToDeadline(115), -1);

  decoder.feed("\x1b", 200);
  decoder.expire(200 + terminal::KeyDecoder::LONE_ESC_MILLISECONDS);
  EXPECT_EQ(decoder.takeKey(), key(27));
  // A '[' typed long after the Esc is a key of its own.
  decoder.feed("[", 300);
  EXPECT_EQ(decoder.takeKey(), key('['));
}

TEST(KeyDecoder, ACharacterCutApartWaitsForItsRestWithoutADeadline) {
  // Over a slow link the halves of a character may come far apart; alone
  // they could never be a key, so nothing is decided by the clock.
  terminal::KeyDecoder decoder;
  decoder.feed("\xe2\x96", 100);
  EXPECT_EQ(decoder.millisecondsToDeadline(100), -1);
  decoder.expire(10'000);
  EXPECT_FALSE(decoder.hasKey());
  decoder.feed("\xa0", 10'000);
  EXPECT_EQ(decoder.takeKey(), key(254));
  // A byte that cannot continue it still drops the cut-off start.
  decoder.feed("\xc3", 20'000);
  decoder.expire(30'000);
  decoder.feed("x", 30'000);
  EXPECT_EQ(decoder.takeKey(), key('x'));
  EXPECT_FALSE(decoder.hasKey());
}

TEST(KeyDecoder, KeepsKeysInOrderAroundACursorReport) {
  terminal::KeyDecoder decoder;
  decoder.feed("ab\x1b[2;3Rc", 0);
  EXPECT_EQ(decoder.takeCursorReport(), (terminal::CursorReport{2, 3}));
  EXPECT_EQ(decoder.takeCursorReport(), std::nullopt);
  EXPECT_EQ(decoder.takeKey(), key('a'));
  EXPECT_EQ(decoder.takeKey(), key('b'));
  EXPECT_EQ(decoder.takeKey(), key('c'));
  EXPECT_EQ(decoder.takeKey(), std::nullopt);

  // An Esc typed just as the terminal answers stays a key of its own.
  decoder.feed("\x1b\x1b[2;4R", 0);
  EXPECT_EQ(decoder.takeCursorReport(), (terminal::CursorReport{2, 4}));
  EXPECT_EQ(decoder.takeKey(), key(27));
  EXPECT_EQ(decoder.takeKey(), std::nullopt);
}

}  // namespace
