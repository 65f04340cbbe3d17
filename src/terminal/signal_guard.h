// The program's signal handlers while it holds the terminal. Signal
// dispositions belong to the whole process, so there is one guard at a
// time: it owns the state the handlers reach, turns each signal into a flag
// and a byte on a wake-up pipe for the terminal's wait, and puts the
// terminal back itself when the program crashes.
#pragma once

#include <signal.h>
#include <termios.h>

#include <string_view>
#include <vector>

namespace terminal {

class SignalGuard {
 public:
  // Called from a handler as a signal that ends the program arrives, so it
  // may only do what is async-signal-safe (set a flag).
  using EndingHook = void (*)() noexcept;

  // What a crash puts back before the program dies.
  struct CrashRestore {
    int input = 0;
    int output = 1;
    const termios* saved = nullptr;  // the modes to restore, if any
    std::string_view reset;          // the bytes that reset the screen
    // What else the terminal had changed (the console's locks), put back
    // after the reset; async-signal-safe. May be null.
    EndingHook alsoPutBack = nullptr;
  };

  // Installs the handlers. `wakeFd` gets a byte for each signal caught;
  // `onEnding` (may be null) runs inside the handler. A second guard while
  // one exists is a programming error (std::logic_error).
  SignalGuard(int wakeFd, EndingHook onEnding, const CrashRestore& restore);
  ~SignalGuard();
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;

  // Whether a crash puts the terminal back now (while the terminal is ours).
  void restoreOnCrash(bool on);
  // The bytes that reset the screen, once the terminal has said what it
  // speaks (the keyboard protocol's flags to pop).
  void setCrashReset(std::string_view reset);
  // Puts back the handlers found; safe to call twice.
  void remove();

  // Takes the flag of `signal`: true when it came since last taken.
  bool take(int signal);
  void clear(int signal);
  bool sessionSignalPending() const;
  bool endingSignalPending() const;
  // The oldest-numbered signal that ends the program, taken, or 0.
  int takeEndingSignal();

  // Ends the program by `signal`'s default action, whatever ours is.
  static void endBy(int signal);
  // Stops the process by `signal`'s default action, whatever ours is; the
  // kernel skips the stop where no shell could continue us (an orphaned
  // process group).
  static void stopByDefault(int signal);

 private:
  struct SavedAction {
    int signal;
    struct sigaction action;
  };
  std::vector<SavedAction> savedActions_;
  std::vector<char> signalStack_;
  stack_t savedStack_{};
  bool stackInstalled_ = false;
  bool removed_ = false;
};

}  // namespace terminal
