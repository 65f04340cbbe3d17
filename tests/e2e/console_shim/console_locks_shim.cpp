// Preloaded into the game by the end-to-end tests: the Linux console's lock
// flags (KDGKBLED, KDSKBLED) on the pseudo-terminal, kept in the file that
// KRAWLS_TEST_CONSOLE_LOCKS names (the flags as a decimal number), so a test
// sees what the game set and put back on every way out, a crash's included.
// Only open, read, write and close: a crash handler may end up here.
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/kd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

char statePath[4096];

__attribute__((constructor)) void findState() {
  const char* path = std::getenv("KRAWLS_TEST_CONSOLE_LOCKS");
  if (path != nullptr && std::strlen(path) < sizeof statePath) std::strcpy(statePath, path);
}

int readFlags() {
  const int fd = open(statePath, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char text[16] = {};
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return -1;
  int value = 0;
  for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

bool writeFlags(unsigned value) {
  char text[8];
  int length = 0;
  char digits[4];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) text[length++] = digits[--count];
  text[length++] = '\n';
  const int fd = open(statePath, O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = write(fd, text, static_cast<std::size_t>(length)) == length;
  close(fd);
  return written;
}

}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) {
  va_list arguments;
  va_start(arguments, request);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  if (statePath[0] != '\0' && (request == KDGKBLED || request == KDSKBLED)) {
    if (request == KDGKBLED) {
      const int flags = readFlags();
      if (flags < 0) {
        errno = ENOTTY;
        return -1;
      }
      *static_cast<char*>(argument) = static_cast<char>(flags);
      return 0;
    }
    const auto value = reinterpret_cast<unsigned long>(argument);
    if (value > 0xff) {
      errno = EINVAL;
      return -1;
    }
    return writeFlags(static_cast<unsigned>(value)) ? 0 : -1;
  }
  using Real = int (*)(int, unsigned long, void*);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "ioctl"));
  return real(fd, request, argument);
}
