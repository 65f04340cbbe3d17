// The terminal's job control: the signals that end the program, the stop
// of Ctrl+Z and the continue that takes the terminal back.
#include "terminal/terminal.h"

#include "console/program_end.h"

namespace terminal {

void Terminal::handleSignals() {
  endIfAsked();
  if (signals_->take(SIGTSTP)) suspend();
  if (signals_->take(SIGCONT)) resume();
  if (signals_->take(SIGWINCH)) {
    readSize();
    if (screen_) screen_->resize(columns_, rows_);
  }
}

void Terminal::endIfAsked() {
  if (const int signal = signals_->takeEndingSignal()) throw console::ProgramEnd{128 + signal, signal, {}};
}

// Ctrl+Z arrives as a key in raw mode; this is SIGTSTP sent with kill.
void Terminal::suspend() {
  giveBack();
  suspended_ = true;
  // Stop the way the default action would, so the shell reports it as a
  // stop from the keyboard.
  SignalGuard::stopByDefault(SIGTSTP);
  // Continued (or never stopped): take the terminal back once.
  signals_->clear(SIGCONT);
  resume();
}

void Terminal::resume() {
  // Continued in the background (bg): leave the terminal to the shell until
  // a continue finds us in front.
  const pid_t front = tcgetpgrp(input_);
  // ENOTTY: the terminal is not the one that controls us (the game was
  // started under setsid, say), so no shell's job control reaches us
  // through it and it stays ours. Anything else: a hangup, which also
  // sends SIGCONT.
  if (front < 0 && errno != ENOTTY) terminalGone();
  if (front >= 0 && front != getpgrp()) {
    giveBack();
    suspended_ = true;
    // A shell's fg continues only a stopped job, so a game left running
    // here would never hear of it: stop again, as reading the terminal
    // from the background would. Our own SIGCONT handler then brings us
    // back in front.
    // Giving back a terminal we still held (stopped by kill -STOP, which
    // we never saw) is itself stopped here by SIGTTOU, until fg: then we
    // are in front already, and stopping again would need a second fg.
    if (tcgetpgrp(input_) != getpgrp()) {
      SignalGuard::stopByDefault(SIGTTIN);
      return;
    }
    // Taken again below; the continue of that fg is used up.
    signals_->clear(SIGCONT);
  }
  if (active_) {
    // Stopped by a signal it could not catch, or continued without being
    // stopped: the alternate screen and the keyboard protocol's flags are
    // still ours, and entering again would push the flags a second time,
    // left behind for the next program after the one pop on the way out.
    // A shell puts its own modes back when a job stops, so raw mode is set
    // again, and the screen drawn anew over what the shell wrote on it.
    setRawMode();
  } else {
    takeOver();
  }
  readSize();
  if (screen_) {
    screen_->resize(columns_, rows_);
    screen_->invalidate();
  }
}

}  // namespace terminal
