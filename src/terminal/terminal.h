// The terminal session: raw keys in, the screen's bytes out, one wait that
// sleeps in poll(2) until a key, a signal or a wake-up arrives, and the
// terminal put back exactly as found on every way out.
#pragma once

#include <termios.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "console/host.h"
#include "kit/key_queue.h"
#include "terminal/console_locks.h"
#include "terminal/key_decoder.h"
#include "terminal/screen_output.h"
#include "terminal/signal_guard.h"
#include "terminal/terminal_probe.h"

namespace terminal {

using kit::KeyQueue;

class Terminal : public console::KeySource, public console::Waiter {
 public:
  // Standard input and standard output are both terminals.
  static bool interactive();
  // The terminal says it cannot place the cursor (TERM=dumb, as in an
  // editor's shell buffer): the board cannot be drawn there.
  static bool cannotPlaceCursor();

  // Takes over the terminal on standard input and output: raw mode, the
  // alternate screen, the cursor hidden, signal handlers. `onEndingSignal`
  // runs inside the handler of a signal that ends the program (the sound
  // is silenced there), so it must be async-signal-safe.
  // Opens the terminal for output: anew by name, so that its writes need
  // not block, or standard output where the name cannot be opened (the
  // game run as a user who does not own the terminal). A caller may give
  // its own way, to try the game where the reopen is refused.
  using OutputOpener = int (*)();
  static int openOutput();

  explicit Terminal(SignalGuard::EndingHook onEndingSignal = nullptr, OutputOpener openOutput = Terminal::openOutput);
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  console::Display& display();

  // Puts the terminal back as it was found and removes the handlers. With
  // `signal` not 0 it then re-raises that signal with its default action,
  // so the program ends the way it was asked to. Safe to call twice.
  void finish(int signal);

  // Keys typed ahead that the terminal holds for the game, as a
  // keyboard's buffer does; more are dropped with the bell.
  static constexpr std::size_t KEY_QUEUE_CAPACITY = kit::KEY_BUFFER_CAPACITY;

  // console::KeySource. While the screen cannot be shown (the terminal is
  // too small) keys go nowhere, with the bell, but Ctrl+C, which ends the
  // program as a break does (console::ProgramEnd{0, 0}).
  std::optional<console::KeyPress> takeKey() override;
  // Exact where the terminal reports the locks (the keyboard protocol) or
  // lets them be set (the Linux console); elsewhere the keyboard swaps the
  // case of letters itself.
  bool forceCapitals() override;

  // console::Waiter. A signal that ends the program (SIGTERM, SIGHUP,
  // SIGINT, SIGQUIT) makes these throw console::ProgramEnd{128 + signal,
  // signal}; a terminal that has gone away (hung up, closed) makes them
  // throw console::ProgramEnd{129, 0}.
  void waitForEvent() override;
  void pause(int milliseconds) override;
  void wake() override;

 private:
  static constexpr int GONE_STATUS = 129;

  // Raw mode, and the keys typed before it taken in.
  void setRawMode();
  void readTypedAhead();
  // Raw mode and the whole enter sequence, after the terminal was given
  // back (or at the start).
  void takeOver();
  void giveBack();
  // The terminal answered the keyboard protocol's query: its flags are
  // pushed with the alternate screen and popped before leaving it.
  void useKeyboardProtocol();
  void readSize();

  // Reads whatever has arrived without blocking and acts on signals.
  void collect();
  void drainWakePipe();
  void handleSignals();
  // Reads what the terminal has: with `drain`, all of it, dropping what
  // finds the key queue full; without, one read of no more than fits.
  void readInput(bool drain);
  void takeDecodedKeys();
  void dropKeysBehindNotice();
  void suspend();
  void resume();
  // Sleeps in poll until the terminal or the wake pipe has something, or
  // `milliseconds` pass (-1: no limit).
  void sleepUntilInput(int milliseconds);
  void flush();
  // false when the terminal is gone, when it takes no output while a
  // signal that ends the program waits, or when `patienceMilliseconds`
  // (-1: no limit) pass before it takes everything.
  bool writeAll(const std::string& bytes, int patienceMilliseconds = -1);
  // Until the output has room; false as writeAll gives up.
  bool waitForRoom(std::int64_t deadline, int patienceMilliseconds);
  // Throws the ProgramEnd of a signal that ends the program, if one came.
  void endIfAsked();
  [[noreturn]] void terminalGone();

  int input_ = 0;
  int output_ = 1;  // the terminal opened anew for output, or standard output
  bool blockingOutput_ = false;  // standard output, whose flags are the shell's too
  termios saved_{};
  bool haveSaved_ = false;
  bool active_ = false;     // raw mode and the alternate screen are ours
  bool suspended_ = false;  // stopped, or continued in the background
  bool finished_ = false;
  bool woken_ = false;
  int columns_ = 80;
  int rows_ = 24;
  TerminalTraits traits_;
  std::string enterSequence_;
  std::string leaveSequence_;
  std::array<int, 2> wakePipe_{-1, -1};
  TerminalProbe probe_;
  std::optional<SignalGuard> signals_;
  std::optional<ScreenOutput> screen_;
  KeyDecoder decoder_;
  KeyQueue<KEY_QUEUE_CAPACITY> keys_;
  std::int64_t lastFlush_ = 0;
  bool keyboardProtocol_ = false;
  bool capitalsForced_ = false;
  KernelLockFlags lockFlags_{input_};
  ConsoleLocks locks_{lockFlags_};
};

}  // namespace terminal
