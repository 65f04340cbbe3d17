/*
 * Feeds whole registration dialogues to registerPlayers as scripted keys, then checks the player
 * count, the names and the text left on the screen. The count and its confirmation take a single
 * key each, while a name is a line ended by Enter, so "2Y" is followed by "ANN\rBOB\r". Keys are
 * queued before the call, which works through the dialogue and returns with the results in the
 * state. The last test repeats the first question for every key code, with a fresh host and state
 * each time.
 */
#include "game/registration.h"

#include "game_fixture.h"

namespace gametest {
namespace {

class RegistrationTest : public GameFixture {
 protected:
  // Compares consecutive screen rows from `first` on, and names the screen row in a failure rather
  // than the place in the list.
  void expectRows(int first, std::initializer_list<const char*> rows) {
    int r = first;
    for (const char* text : rows) {
      EXPECT_EQ(row(r), text) << "row " << r;
      ++r;
    }
  }
};

TEST_F(RegistrationTest, TwoPlayersAnnAndBob) {
  host.type("2Y");
  host.type("ANN\rBOB\r");
  game::registerPlayers(services, state);
  EXPECT_EQ(state.playerCount, 2);
  EXPECT_EQ(state.player(1).name, "ANN");
  EXPECT_EQ(state.player(2).name, "BOB");
  expectRows(1, {
                    "HOW MANY PLAYERS? (1 TO 4)",
                    " 2 PLAYERS, RIGHT? (Y OR N)",
                    "NOW, ENTER THE NAMES OF THE PLAYERS.",
                    "TYPE THE NAME FOR PLAYER  1",
                    " AND PRESS ENTER KEY.",
                    "ANN",
                    "WELCOME ANN!",
                    "TYPE THE NAME FOR PLAYER  2",
                    " AND PRESS ENTER KEY.",
                    "BOB",
                    "WELCOME BOB!",
                    "",
                });
  // The number is printed with a space on both sides. The trailing one does not show in the row
  // comparison above, so the full row text is read here.
  EXPECT_EQ(screen.rowText(4).substr(24, 4), "  1 ");
  EXPECT_EQ(screen.cursorRow(), 12);
  EXPECT_EQ(screen.cursorColumn(), 1);
}

TEST_F(RegistrationTest, OnlyTheDigitKeysOneToFourCountPlayers) {
  // Enter is refused as a count, though further down it confirms one. Each of these eight keys
  // adds one PLEASE TYPE line.
  for (auto k : {fakes::key('0'), fakes::key('5'), fakes::key('A'), fakes::key(' '), fakes::key(13),
                 fakes::extended(fakes::scan::UP), fakes::extended(fakes::scan::END), fakes::breakKey()}) {
    host.press(k);
  }
  host.type("4N3\r");  // four, not right; three, Enter confirms
  host.type("A\rB\rC\r");
  game::registerPlayers(services, state);
  EXPECT_EQ(state.playerCount, 3);
  // 25 lines in all: the first two have scrolled away.
  expectRows(1, {"PLEASE TYPE 1,2,3, OR 4", "PLEASE TYPE 1,2,3, OR 4", "PLEASE TYPE 1,2,3, OR 4",
                 "PLEASE TYPE 1,2,3, OR 4", "PLEASE TYPE 1,2,3, OR 4", "PLEASE TYPE 1,2,3, OR 4",
                 "PLEASE TYPE 1,2,3, OR 4", " 4 PLAYERS, RIGHT? (Y OR N)", "HOW MANY PLAYERS? (1 TO 4)",
                 " 3 PLAYERS, RIGHT? (Y OR N)", "NOW, ENTER THE NAMES OF THE PLAYERS."});
  expectRows(20, {"TYPE THE NAME FOR PLAYER  3", " AND PRESS ENTER KEY.", "C", "WELCOME C!", ""});
  EXPECT_EQ(screen.cursorRow(), 24);
}

TEST_F(RegistrationTest, ARefusedNameIsAskedForAgainByTheLineInput) {
  host.type("1Y");
  // A bare comma splits the line into two values where one is wanted, so it is refused; inside
  // quotes it belongs to the name, and the quotes are dropped.
  host.type("A,B\r\"A,B\"\r");
  game::registerPlayers(services, state);
  EXPECT_EQ(state.player(1).name, "A,B");
  expectRows(4, {"TYPE THE NAME FOR PLAYER  1", " AND PRESS ENTER KEY.", "A,B", "", "Redo from start", "\"A,B\"",
                 "WELCOME A,B!"});
}

TEST_F(RegistrationTest, NamesAreCappedAtSixteenCharacters) {
  host.type("1Y");
  // Twenty letters are typed and the first sixteen, A to P, are kept.
  host.type("ABCDEFGHIJKLMNOPQRST\r");
  game::registerPlayers(services, state);
  EXPECT_EQ(state.player(1).name, "ABCDEFGHIJKLMNOP");
  EXPECT_GE(host.bells, 1);
}

TEST_F(RegistrationTest, AnEmptyNameIsAccepted) {
  host.type("1Y\r");
  game::registerPlayers(services, state);
  EXPECT_EQ(state.player(1).name, "");
  EXPECT_EQ(row(7), "WELCOME !");
}

// Every key there is, as the first answer to "how many players": only the
// digits 1 to 4 count, anything else is asked again (and then 1 is typed).
TEST(RegistrationKeys, EveryKeyButTheDigitsOneToFourIsRefusedAsAPlayerCount) {
  const auto countAfter = [](console::KeyPress first) {
    fakes::FakeHost host{40};
    ConsoleOn on{host};
    on.screen.setTextMode40();
    game::GameState state;
    host.press(first);
    // If `first` was a valid count, the 1 typed here reaches the confirmation, which must neither
    // accept nor refuse on it; the Y then confirms `first`. Otherwise the 1 is the count.
    host.type("1Y");
    for (int i = 0; i < game::MAX_PLAYERS; ++i) host.type("A\r");
    game::registerPlayers(on.services, state);
    return state.playerCount;
  };
  for (int code = 0; code <= 255; ++code) {
    const auto byte = static_cast<std::uint8_t>(code);
    EXPECT_EQ(countAfter(fakes::key(byte)), code >= '1' && code <= '4' ? code - '0' : 1) << code;
    // The kind of key matters as well as its code: an extended key with code 50 is not the digit
    // 2.
    EXPECT_EQ(countAfter(fakes::extended(byte)), 1) << "extended " << code;
  }
  EXPECT_EQ(countAfter(fakes::breakKey()), 1);
}

}  // namespace
}  // namespace gametest
