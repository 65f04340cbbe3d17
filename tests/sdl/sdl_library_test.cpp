#include "sdl/sdl_library.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A library counts as SDL2 only with every function the platform calls; one
// that opens but lacks any (here zlib, which has none of them) is no SDL2.
TEST(SdlLibrary, CountsOnlyWithEveryFunctionThePlatformCalls) {
  struct Case {
    const char* file;
    const char* problem;  // a part of the reason given; "" for none
  } const kCases[] = {
      {"libSDL2-2.0.so.0", ""},
      {"libz.so.1", "libz.so.1 has no SDL_InitSubSystem (SDL2 2.0.18 or newer is needed)"},
      {"libSDL2-absent.so.0", "libSDL2-absent.so.0: cannot open shared object file"},
  };
  for (const Case& c : kCases) {
    const std::string problem = sdl::sdlLibraryProblem(c.file);
    if (c.problem[0] == '\0') {
      EXPECT_EQ("", problem) << c.file;
    } else {
      EXPECT_NE(std::string::npos, problem.find(c.problem)) << c.file << ": " << problem;
    }
  }
}

// The name the game asks for is the one SDL2 is installed under (a machine
// that builds the game has it).
TEST(SdlLibrary, TheGameFindsTheInstalledLibrary) {
  EXPECT_TRUE(sdl::sdlAvailable());
  EXPECT_EQ("", sdl::sdlMissingReason());
}

}  // namespace
