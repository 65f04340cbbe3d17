// Threads started while one of these lives (the sound's, and through them
// SDL's) inherit a mask that leaves the termination and terminal signals to
// the game's thread. Faults stay unblocked: a blocked fault would kill the
// program without its handler, and a crash in the library takes the same
// way out as any other.
#pragma once

#include <signal.h>

namespace sound {

class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS}) sigdelset(&all, fault);
    pthread_sigmask(SIG_BLOCK, &all, &saved_);
  }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t saved_;
};

}  // namespace sound
