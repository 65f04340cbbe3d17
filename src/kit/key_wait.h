// The rule every host's console::Waiter::waitForEvent keeps: keys already
// waiting are the caller's to take or to leave (a note's wait leaves them
// for the next question), so only a key that comes during the wait ends
// it, or a wake-up.
#pragma once

#include <cstddef>

namespace kit {

// `keyCount()` is the host's keys waiting; `update()` takes in what has
// arrived and shows the screen's changes; `sleep()` sleeps until something
// may have arrived. The keys are counted before the first update, so a key
// that came since the caller last looked counts as new. `woken` is the
// host's wake-up flag, taken when it ends the wait.
template <class KeyCount, class Update, class Sleep>
void waitForArrival(KeyCount keyCount, bool& woken, Update update, Sleep sleep) {
  const std::size_t waiting = keyCount();
  for (;;) {
    update();
    if (keyCount() > waiting || woken) {
      woken = false;
      return;
    }
    sleep();
  }
}

}  // namespace kit
