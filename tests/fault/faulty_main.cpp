// The real game, started the way the game starts, that causes one fault at a
// chosen moment: a fatal error, another exception, or a crash. Only the
// end-to-end tests run it; the game's own binary has no such trigger.
//
// The fault is named by KRAWLS_FAULT as KIND:WHEN.
//   KIND   subscript  a krawl number out of range (the game's fatal error)
//          range      a text read past its end (an exception of the library)
//          segv       a write into the first page, which no process maps
//          stack      a stack overflow (the crash is handled on its own stack)
//          abort      abort(), as a failed check would
//          display    a cell put outside the display (the program's own
//                     broken contract: an internal error)
//   WHEN   title      when the title's key is taken
//          line=TEXT  when Enter is taken after TEXT was typed (letters in
//                     either case), at any line input
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/launcher.h"
#include "console/host.h"
#include "game/game_state.h"

namespace {

enum class FaultKind { Subscript, Range, Segv, Stack, Abort, Display };

struct Fault {
  FaultKind kind;
  bool atTitle = false;
  std::string line;  // in capitals
};

std::string capitals(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::optional<Fault> faultAsked() {
  const char* value = std::getenv("KRAWLS_FAULT");
  if (value == nullptr) return std::nullopt;
  const std::string_view text(value);
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  static constexpr std::pair<std::string_view, FaultKind> KINDS[] = {{"subscript", FaultKind::Subscript},
                                                                      {"range", FaultKind::Range},
                                                                      {"segv", FaultKind::Segv},
                                                                      {"stack", FaultKind::Stack},
                                                                      {"abort", FaultKind::Abort},
                                                                      {"display", FaultKind::Display}};
  std::optional<Fault> fault;
  for (const auto& [name, kind] : KINDS)
    if (text.substr(0, colon) == name) fault = Fault{kind, false, {}};
  if (!fault) return std::nullopt;
  const std::string_view when = text.substr(colon + 1);
  if (when == "title") {
    fault->atTitle = true;
  } else if (when.starts_with("line=") && when.size() > 5) {
    fault->line = capitals(when.substr(5));
  } else {
    return std::nullopt;
  }
  return fault;
}

// Deep enough to run off any stack; the frame keeps each call from being
// folded into the next.
[[gnu::noinline]] int descend(int depth, int limit) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  if (depth == limit) return frame[0];
  return descend(depth + 1, limit) + frame[0];
}

[[noreturn]] void cause(FaultKind kind, game::GameState& state, console::Display& display) {
  switch (kind) {
    case FaultKind::Subscript:
      // The game's own check of a krawl's number throws its fatal error.
      state.krawl(0).row = 0;
      break;
    case FaultKind::Range:
      static_cast<void>(std::string().at(1));
      break;
    case FaultKind::Segv: {
      // Not the null pointer itself: the sanitizers' build would report
      // that and exit before any signal.
      volatile int* volatile nowhere = reinterpret_cast<volatile int*>(std::uintptr_t{64});
      *nowhere = 1;
      break;
    }
    case FaultKind::Stack: {
      volatile int limit = -1;
      static_cast<void>(descend(0, limit));
      break;
    }
    case FaultKind::Abort:
      std::abort();
    case FaultKind::Display:
      display.putCell(console::SCREEN_ROWS + 1, 1, console::Cell{});
      break;
  }
  std::abort();  // a fault that did not happen must not pass for a way out
}

// The host's keys on their way to the console services, watched for the
// moment of the fault.
class WatchedKeys : public console::KeySource {
 public:
  WatchedKeys(console::KeySource& keys, console::Display& display, game::GameState& state, Fault fault)
      : keys_(keys), display_(display), state_(state), fault_(std::move(fault)) {}

  std::optional<console::KeyPress> takeKey() override {
    const std::optional<console::KeyPress> key = keys_.takeKey();
    if (key) watch(*key);
    return key;
  }
  bool forceCapitals() override { return keys_.forceCapitals(); }

 private:
  void watch(const console::KeyPress& key) {
    // Once: the report of a fatal error reads its key through here too.
    if (caused_) return;
    if (fault_.atTitle) causeNow();
    if (key.kind != console::KeyPress::Kind::Ordinary) return;
    if (key.code == '\r') {
      if (!fault_.line.empty() && typed_ == fault_.line) causeNow();
      typed_.clear();
    } else if (key.code >= 32 && key.code < 127) {
      typed_ += capitals(std::string(1, static_cast<char>(key.code)));
    }
  }

  [[noreturn]] void causeNow() {
    caused_ = true;
    cause(fault_.kind, state_, display_);
  }

  console::KeySource& keys_;
  console::Display& display_;
  game::GameState& state_;
  const Fault fault_;
  std::string typed_;
  bool caused_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (!faultAsked()) {
    std::fputs("krawls_faulty: KRAWLS_FAULT must name a fault as KIND:WHEN (see faulty_main.cpp)\n", stderr);
    return 2;
  }
  const Fault fault = *faultAsked();
  return app::launch(argc, argv, [&](console::KeySource& keys, console::Display& display, game::GameState& state) {
    return std::make_unique<WatchedKeys>(keys, display, state, fault);
  });
}
