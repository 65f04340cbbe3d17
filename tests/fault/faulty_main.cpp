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
//   WHEN   title      when the title's key is taken
//          line=TEXT  when Enter is taken after TEXT was typed (letters in
//                     either case), at any line input
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "console/host.h"
#include "console/keyboard.h"
#include "console/line_input.h"
#include "game/game_state.h"
#include "app/launcher.h"

namespace {

enum class FaultKind { Subscript, Range, Segv, Stack, Abort };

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
                                                                      {"abort", FaultKind::Abort}};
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

[[noreturn]] void cause(FaultKind kind, game::GameState& state) {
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
  }
  std::abort();  // a fault that did not happen must not pass for a way out
}

// The keys on their way to the game, watched for the moment of the fault.
// Stands between the launcher's keyboard and a keyboard of the game's own,
// and is that keyboard's wait: it waits for the next key through the
// launcher's keyboard, which sleeps in the platform's one wait.
class WatchedKeys : public console::KeySource, public console::Waiter {
 public:
  WatchedKeys(console::Keyboard& keyboard, const Fault& fault, game::GameState& state)
      : keyboard_(keyboard), fault_(fault), state_(state) {}

  std::optional<console::KeyPress> takeKey() override {
    std::optional<console::KeyPress> key;
    if (!waiting_.empty()) {
      key = waiting_.front();
      waiting_.pop_front();
    } else {
      key = keyboard_.takeKeyPress();
    }
    if (key) watch(*key);
    return key;
  }

  void waitForEvent() override {
    if (!waiting_.empty()) return;
    const console::Text key = keyboard_.waitKey();
    if (key.size() == 1) {
      waiting_.push_back({console::KeyPress::Kind::Ordinary, static_cast<std::uint8_t>(key[0])});
    } else if (key[1] != '\0') {
      waiting_.push_back({console::KeyPress::Kind::Extended, static_cast<std::uint8_t>(key[1])});
    } else {
      waiting_.push_back({console::KeyPress::Kind::Break, 0});
    }
  }

  // Only the break's short pause comes here; the screen is sent at the
  // wait for the key after it.
  void pause(int milliseconds) override { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

  // Nothing wakes this wait but a key: the tone player wakes the speaker's.
  void wake() override {}

 private:
  void watch(const console::KeyPress& key) {
    if (fault_.atTitle) cause(fault_.kind, state_);
    if (key.kind != console::KeyPress::Kind::Ordinary) return;
    if (key.code == '\r') {
      if (!fault_.line.empty() && typed_ == fault_.line) cause(fault_.kind, state_);
      typed_.clear();
    } else if (key.code >= 32 && key.code < 127) {
      typed_ += capitals(std::string(1, static_cast<char>(key.code)));
    }
  }

  console::Keyboard& keyboard_;
  const Fault& fault_;
  game::GameState& state_;
  std::deque<console::KeyPress> waiting_;
  std::string typed_;
};

void faultyProgram(console::Console& services, game::GameState& state) {
  const std::optional<Fault> fault = faultAsked();
  if (!fault) std::abort();  // checked before the launch
  WatchedKeys keys(services.keyboard, *fault, state);
  console::Keyboard keyboard(keys, keys);
  console::LineInput lineInput(services.screen, keyboard, keys);
  console::Console watched{services.screen, keyboard, lineInput, services.speaker, services.clock, services.random};
  game::runProgram(watched, state);
}

}  // namespace

int main(int argc, char** argv) {
  if (!faultAsked()) {
    std::fputs("krawls_faulty: KRAWLS_FAULT must name a fault as KIND:WHEN (see faulty_main.cpp)\n", stderr);
    return 2;
  }
  return app::launch(argc, argv, faultyProgram);
}
