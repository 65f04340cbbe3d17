#include "app/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

namespace app {

void openMissingStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    // The lowest free descriptor is this one: the ones below are open.
    const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    // Should it land elsewhere, the stream stays closed, as it was.
    if (opened >= 0 && opened != fd) close(opened);
  }
}

}  // namespace app
