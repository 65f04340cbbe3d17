// A keyboard's buffer: a fixed number of keys in the order they came. A key
// that finds it full is not kept, so a flood of input costs no memory.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "console/host.h"

namespace kit {

// How many keys typed ahead every host holds for the game, as a keyboard's
// buffer does; a key that finds the buffer full is dropped with the bell.
inline constexpr std::size_t KEY_BUFFER_CAPACITY = 8192;

template <std::size_t CAPACITY>
class KeyQueue {
 public:
  static constexpr std::size_t capacity() { return CAPACITY; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::size_t room() const { return CAPACITY - size_; }

  // false when the queue is full and the key was dropped.
  bool push(const console::KeyPress& key) {
    if (size_ == CAPACITY) return false;
    keys_[(first_ + size_) % CAPACITY] = key;
    ++size_;
    return true;
  }
  std::optional<console::KeyPress> pop() {
    if (size_ == 0) return std::nullopt;
    const console::KeyPress key = keys_[first_];
    first_ = (first_ + 1) % CAPACITY;
    --size_;
    return key;
  }
  void clear() {
    first_ = 0;
    size_ = 0;
  }

 private:
  std::array<console::KeyPress, CAPACITY> keys_{};
  std::size_t first_ = 0;
  std::size_t size_ = 0;
};

}  // namespace kit
