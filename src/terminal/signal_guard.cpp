#include "terminal/signal_guard.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace terminal {
namespace {

// Every signal whose default action ends the process is caught, so none
// leaves the terminal raw. These end the program through the game's own
// way out (the real-time signals too, added at run time); the crashes put
// the terminal back from inside the handler, as nothing else can be
// trusted after them.
constexpr int ENDING_SIGNALS[] = {SIGTERM, SIGHUP,  SIGINT,  SIGQUIT,   SIGUSR1, SIGUSR2,   SIGALRM, SIGPIPE,
                                  SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPWR,  SIGSTKFLT, SIGIO};
constexpr int SESSION_SIGNALS[] = {SIGTSTP, SIGCONT, SIGWINCH};
constexpr int CRASH_SIGNALS[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};
constexpr std::size_t SIGNAL_STACK_BYTES = 64 * 1024;
constexpr std::size_t MAX_RESET_BYTES = 96;

// What the signal handlers reach: they may only touch this, and only with
// async-signal-safe calls.
struct HandlerState {
  std::atomic<bool> guarded{false};  // a guard exists
  std::atomic<int> wakeFd{-1};
  std::atomic<SignalGuard::EndingHook> onEnding{nullptr};
  std::array<std::atomic<bool>, NSIG> pending{};
  // Set while the terminal is ours; the fields below are written before it.
  std::atomic<bool> restoreOnCrash{false};
  int input = 0;
  int output = 1;
  termios saved{};
  bool haveSaved = false;
  char reset[MAX_RESET_BYTES]{};
  std::size_t resetLength = 0;
  std::atomic<SignalGuard::EndingHook> alsoPutBack{nullptr};
};

HandlerState handlerState;

// Written only while no crash handler can read it.
void copyReset(std::string_view reset) {
  // CAN first: it cuts off a sequence the crash may have interrupted.
  handlerState.reset[0] = '\x18';
  const std::size_t length = std::min(reset.size(), MAX_RESET_BYTES - 1);
  // An empty reset may carry no buffer at all, which memcpy must not see.
  if (length > 0) std::memcpy(handlerState.reset + 1, reset.data(), length);
  handlerState.resetLength = length + 1;
}

bool isRealTime(int signal) { return signal >= SIGRTMIN && signal <= SIGRTMAX; }

bool isEnding(int signal) {
  return isRealTime(signal) ||
         std::find(std::begin(ENDING_SIGNALS), std::end(ENDING_SIGNALS), signal) != std::end(ENDING_SIGNALS);
}

bool isPending(int signal) { return handlerState.pending[static_cast<std::size_t>(signal)].load(); }

// The ending signals, the real-time ones included, in order of number.
template <typename Visit>
bool anyEndingSignal(Visit visit) {
  for (int signal = 1; signal < NSIG; ++signal) {
    if (isEnding(signal) && visit(signal)) return true;
  }
  return false;
}

void onSignal(int signal) {
  const int savedErrno = errno;
  // A note still sounding stops now, not when the game's thread gets round
  // to ending the program.
  if (isEnding(signal)) {
    if (const auto hook = handlerState.onEnding.load()) hook();
  }
  if (signal > 0 && signal < NSIG) handlerState.pending[static_cast<std::size_t>(signal)].store(true);
  const int fd = handlerState.wakeFd.load();
  if (fd >= 0) {
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const auto written = write(fd, &byte, 1);
  }
  errno = savedErrno;
}

void onCrash(int signal) {
  if (const auto hook = handlerState.onEnding.load()) hook();
  if (handlerState.restoreOnCrash.exchange(false)) {
    [[maybe_unused]] const auto written = write(handlerState.output, handlerState.reset, handlerState.resetLength);
    if (handlerState.haveSaved) tcsetattr(handlerState.input, TCSANOW, &handlerState.saved);
    if (const auto more = handlerState.alsoPutBack.load()) more();
  }
  // The action was reset to the default on entry (SA_RESETHAND) and the
  // signal is not blocked (SA_NODEFER): this ends the program as the crash
  // would have.
  raise(signal);
}

}  // namespace

SignalGuard::SignalGuard(int wakeFd, EndingHook onEnding, const CrashRestore& restore) {
  if (handlerState.guarded.exchange(true)) throw std::logic_error("a second SignalGuard while one exists");
  handlerState.input = restore.input;
  handlerState.output = restore.output;
  handlerState.haveSaved = restore.saved != nullptr;
  if (restore.saved != nullptr) handlerState.saved = *restore.saved;
  copyReset(restore.reset);
  handlerState.alsoPutBack.store(restore.alsoPutBack);
  for (auto& flag : handlerState.pending) flag.store(false);
  handlerState.onEnding.store(onEnding);
  handlerState.wakeFd.store(wakeFd);

  auto install = [this](int signal, void (*handler)(int), int flags) {
    struct sigaction action{};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    struct sigaction previous{};
    if (sigaction(signal, nullptr, &previous) != 0) return;
    // A signal ignored by whoever started the game stays ignored (nohup).
    if (previous.sa_handler == SIG_IGN && handler == onSignal && signal != SIGWINCH && signal != SIGCONT) return;
    if (sigaction(signal, &action, nullptr) == 0) savedActions_.push_back({signal, previous});
  };
  // No restart for these: a write blocked on a terminal that takes nothing
  // (standard output, where the terminal could not be opened anew) must
  // return, or the program would not end until the terminal reads again.
  anyEndingSignal([&](int signal) {
    install(signal, onSignal, 0);
    return false;
  });
  for (int signal : SESSION_SIGNALS) install(signal, onSignal, SA_RESTART);

  // The crash handler runs on its own stack, so a stack overflow still
  // gets the terminal back.
  signalStack_.resize(SIGNAL_STACK_BYTES);
  stack_t stack{};
  stack.ss_sp = signalStack_.data();
  stack.ss_size = signalStack_.size();
  stackInstalled_ = sigaltstack(&stack, &savedStack_) == 0;
  for (int signal : CRASH_SIGNALS) install(signal, onCrash, SA_RESETHAND | SA_NODEFER | SA_ONSTACK);

  // A parent may start the game with signals blocked, which would leave
  // the game deaf to them: those it handles are let through. Threads
  // started later (the sound's) inherit this.
  sigset_t handled;
  sigemptyset(&handled);
  for (const auto& saved : savedActions_) sigaddset(&handled, saved.signal);
  pthread_sigmask(SIG_UNBLOCK, &handled, nullptr);
}

SignalGuard::~SignalGuard() {
  remove();
  handlerState.wakeFd.store(-1);
  handlerState.onEnding.store(nullptr);
  handlerState.alsoPutBack.store(nullptr);
  handlerState.guarded.store(false);
}

void SignalGuard::restoreOnCrash(bool on) { handlerState.restoreOnCrash.store(on && !removed_); }

void SignalGuard::setCrashReset(std::string_view reset) {
  const bool on = handlerState.restoreOnCrash.exchange(false);
  copyReset(reset);
  handlerState.restoreOnCrash.store(on);
}

void SignalGuard::remove() {
  if (removed_) return;
  removed_ = true;
  for (auto it = savedActions_.rbegin(); it != savedActions_.rend(); ++it) sigaction(it->signal, &it->action, nullptr);
  savedActions_.clear();
  if (stackInstalled_) {
    sigaltstack(&savedStack_, nullptr);
    stackInstalled_ = false;
  }
  handlerState.restoreOnCrash.store(false);
}

bool SignalGuard::take(int signal) { return handlerState.pending[static_cast<std::size_t>(signal)].exchange(false); }

void SignalGuard::clear(int signal) { handlerState.pending[static_cast<std::size_t>(signal)].store(false); }

bool SignalGuard::sessionSignalPending() const {
  return std::any_of(std::begin(SESSION_SIGNALS), std::end(SESSION_SIGNALS), isPending);
}

bool SignalGuard::endingSignalPending() const { return anyEndingSignal(isPending); }

int SignalGuard::takeEndingSignal() {
  int taken = 0;
  anyEndingSignal([&](int signal) {
    if (take(signal)) taken = signal;
    return taken != 0;
  });
  return taken;
}

void SignalGuard::endBy(int signal) {
  struct sigaction defaultAction{};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  sigaction(signal, &defaultAction, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
}

void SignalGuard::stopByDefault(int signal) {
  struct sigaction previous{};
  struct sigaction defaultAction{};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  sigaction(signal, &defaultAction, &previous);
  raise(signal);
  sigaction(signal, &previous, nullptr);
}

}  // namespace terminal
