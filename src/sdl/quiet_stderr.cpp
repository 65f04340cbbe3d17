/*
 * Counts holders under one mutex: the first in points descriptor 2 at /dev/null, and the last out,
 * or lift(), puts the saved duplicate back.
 */
#include "sdl/quiet_stderr.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace sdl {

namespace {

std::mutex guard;
int holders = 0;
int saved = -1;  // the real stderr while quiet
std::uint64_t generation = 0;

void giveBack() {
  if (saved < 0) return;
  dup2(saved, STDERR_FILENO);
  close(saved);
  saved = -1;
}

}  // namespace

QuietStderr::QuietStderr() {
  std::lock_guard lock(guard);
  generation_ = generation;
  if (holders++ > 0) return;
  std::fflush(stderr);
  // The copy is numbered 3 or higher, so it can't occupy a closed standard descriptor.
  saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved >= 0 && null >= 0) dup2(null, STDERR_FILENO);
  if (null >= 0) close(null);
}

QuietStderr::~QuietStderr() {
  std::lock_guard lock(guard);
  // A holder from before lift() was already dropped from the count; decrementing again would upset
  // newer holders.
  if (generation_ != generation) return;
  if (--holders == 0) giveBack();
}

void QuietStderr::lift() {
  std::lock_guard lock(guard);
  giveBack();
  holders = 0;
  ++generation;
}

}  // namespace sdl
