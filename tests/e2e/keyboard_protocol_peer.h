// The terminal's side of the progressive keyboard protocol, as a terminal
// that speaks it keeps it: a stack of flags for each screen, the alternate
// screen's chosen by CSI ? 1049 h and left by CSI ? 1049 l, and an answer
// to the query CSI ? u with the flags in force. A peer that does not speak
// it answers nothing but still counts what it was sent.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace e2e {

class KeyboardProtocolPeer {
 public:
  explicit KeyboardProtocolPeer(bool answers) : answers_(answers) {}

  // The program's output, in the pieces it came in; returns what the
  // terminal answers, to be sent back before anything that follows.
  std::string see(std::string_view output);

  // Whether keys are sent as the protocol's reports now: the flags in force
  // on the screen shown ask for every key as an escape code.
  bool reportsKeys() const;
  // What the terminal sends for the keys whose bytes a terminal without the
  // protocol would send: each key's report, with the locks as set. Escape
  // sequences (cursor keys, reports written out) go as they are.
  std::string encode(std::string_view typed) const;
  // The physical locks, as the reports show them.
  void setLocks(bool capsLock, bool numLock) {
    capsLock_ = capsLock;
    numLock_ = numLock;
  }

  // Oldest first.
  const std::vector<int>& stack(bool alternate) const { return alternate ? alternate_ : main_; }
  bool onAlternateScreen() const { return onAlternate_; }
  int queries() const { return queries_; }
  int pushes() const { return pushes_; }
  int pops() const { return pops_; }

 private:
  void act(std::string_view sequence, std::string& answers);
  std::vector<int>& current() { return onAlternate_ ? alternate_ : main_; }

  std::string report(int code, int modifiers, char32_t text) const;

  bool answers_;
  bool capsLock_ = false;
  bool numLock_ = false;
  std::string partial_;  // a sequence cut off at the end of a piece
  std::vector<int> main_;
  std::vector<int> alternate_;
  bool onAlternate_ = false;
  int queries_ = 0;
  int pushes_ = 0;
  int pops_ = 0;
};

}  // namespace e2e
