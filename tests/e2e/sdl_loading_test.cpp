// SDL2 is opened when the sound first needs it, not at the start: read off
// the game's memory map, and heard through SDL's disk driver. The game
// built to look for a library no machine has (tests/without_sdl) plays as
// it would where SDL2 is not installed.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "board.h"
#include "pty_session.h"
#include "support/heard_tones.h"

namespace e2e {
namespace {

// What SDL2 brings with it: none of these belongs in a game at its title.
constexpr std::string_view DESKTOP_LIBRARIES[] = {"libSDL2",    "libX11",  "libxcb",  "libwayland",
                                                  "libpulse",   "libasound", "libdbus", "libdecor"};

// The file names of the shared libraries in a process's memory map.
std::set<std::string> mappedLibraries(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::set<std::string> names;
  for (std::string line; std::getline(maps, line);) {
    const auto slash = line.rfind('/');
    if (slash == std::string::npos) continue;
    const std::string name = line.substr(slash + 1);
    if (name.find(".so") != std::string::npos) names.insert(name);
  }
  return names;
}

std::string listed(const std::set<std::string>& names) {
  std::string text;
  for (const auto& name : names) text += " " + name;
  return text;
}

testing::AssertionResult mapsNoDesktopLibrary(pid_t pid) {
  const std::set<std::string> names = mappedLibraries(pid);
  if (names.empty()) return testing::AssertionFailure() << "no libraries read from the memory map";
  for (const std::string& name : names)
    for (std::string_view desktop : DESKTOP_LIBRARIES)
      if (name.starts_with(desktop)) return testing::AssertionFailure() << name << " is mapped:" << listed(names);
  return testing::AssertionSuccess();
}

// Ctrl+C in a line, then a key at "Hit any key": the game's own way out,
// by which it closes the sound and gives the terminal back.
std::optional<int> breakOut(PtySession& s) {
  s.send("\x03");
  if (!s.waitForText(22, "Hit any key to return to system")) return std::nullopt;
  return pressKeysUntilTheEnd(s);
}

// What the game wrote once it had given the terminal back.
std::string afterTheGame(const PtySession& s) {
  const auto left = s.output().rfind("\x1b[?1049l");
  return left == std::string::npos ? std::string() : s.output().substr(left + 8);
}

// Plays a run from the first symbol prompt, the longest or the shortest,
// and waits for the prompt of the next move; the squares it ran.
int playRun(PtySession& s, bool longest) {
  const auto board = Board::read(s);
  EXPECT_TRUE(board) << s.dump();
  if (!board) return 0;
  Move move = longestRun(*board);
  if (!longest)
    for (const Move& m : board->movesThatCollect())
      if (board->runLength(m) < board->runLength(move)) move = m;
  const int squares = board->runLength(move);
  s.send(keysForMove(move));
  EXPECT_TRUE(s.waitUntil(
      [&] { return squaresRun(s, *board, move) == squares && symbolPromptShown(s, "ANN"); },
      DEFAULT_WAIT + milliseconds{400 * squares}, "the run's end and the next symbol prompt"));
  return squares;
}

class ScratchFile {
 public:
  ScratchFile() {
    std::string name = (std::filesystem::temp_directory_path() / "krawls-e2e-audio-XXXXXX").string();
    const int fd = mkstemp(name.data());
    if (fd >= 0) close(fd);
    path_ = name;
  }
  ~ScratchFile() { unlink(path_.c_str()); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(SdlOnDemand, TheTitleMapsNoSdlTheFirstNoteOpensItAndSoundsAsBefore) {
  ScratchFile played;
  SessionOptions options;
  options.environment = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + played.path()};
  PtySession s({KRAWLS_BINARY}, options);
  ASSERT_TRUE(reach(s, Moment::Title));
  EXPECT_TRUE(mapsNoDesktopLibrary(s.pid()));

  s.send("x");
  ASSERT_TRUE(s.waitForText(7, "   DO YOU WANT INSTRUCTIONS? (Y OR N)"));
  s.send(keysToFirstMove({"ANN"}));
  ASSERT_TRUE(s.waitUntil([&] { return symbolPromptShown(s, "ANN"); }, DEFAULT_WAIT, "the first symbol prompt"));
  EXPECT_TRUE(mapsNoDesktopLibrary(s.pid())) << "before the first note";
  const int squares = playRun(s, false);
  if (HasFailure()) return;
  // Loaded by the sound's own thread, which the run does not wait for.
  std::set<std::string> names;
  EXPECT_TRUE(s.waitUntil(
      [&] {
        names = mappedLibraries(s.pid());
        return std::any_of(names.begin(), names.end(),
                           [](const std::string& name) { return name.starts_with("libSDL2-2.0.so.0"); });
      },
      DEFAULT_WAIT, "SDL2 mapped"))
      << "after the run:" << listed(names);

  const auto status = breakOut(s);
  ASSERT_TRUE(status) << s.dump();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << s.describeStatus();
  EXPECT_EQ("", afterTheGame(s));

  // The first note, whose call had the library loaded, sounds from the
  // moment the device is open: at once, cut to end on time when that was
  // more than 10 ms after its tick. The notes after it sound whole, at
  // their pitch.
  constexpr int RATE = 48000;  // the rate asked for, which the disk driver gives
  const auto samples = heard::readSamples(played.path());
  const auto tones = heard::soundStretches(samples);
  std::string heardAt;
  for (const auto& t : tones) heardAt += " " + std::to_string(t.first) + "+" + std::to_string(t.end - t.first);
  ASSERT_FALSE(tones.empty());
  EXPECT_LE(tones.size(), static_cast<std::size_t>(squares)) << "tones at" << heardAt;
  // Within the device's first two buffers (of 2,048 samples).
  EXPECT_LE(tones[0].first, 4096u) << "tones at" << heardAt;
  for (std::size_t i = 0; i < tones.size(); ++i) {
    SCOPED_TRACE("note " + std::to_string(i + 1) + " of tones at" + heardAt);
    const double ms = (tones[i].end - tones[i].first) * 1000.0 / RATE;
    if (i == 0) {
      EXPECT_LE(ms, 269.48 + 1.0);
      if (ms < 269.48 - 1.0) continue;
    } else {
      EXPECT_NEAR(ms, 269.48, 1.0);
    }
    EXPECT_NEAR(heard::pitchOf(samples, tones[i], 9830, RATE), 196.02, 196.02 * 0.001);
  }
}

TEST(SdlOnDemand, WithoutTheLibraryTheDefaultSoundFallsSilentWithoutAWord) {
  PtySession s({KRAWLS_WITHOUT_SDL_BINARY});
  ASSERT_TRUE(reachSymbolPrompt(s));
  EXPECT_GT(playRun(s, true), 0);
  if (HasFailure()) return;
  const auto status = breakOut(s);
  ASSERT_TRUE(status) << s.dump();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << s.describeStatus();
  EXPECT_TRUE(terminalRestored(s));
  EXPECT_EQ("", afterTheGame(s));
}

}  // namespace
}  // namespace e2e
