// The page as the browser runs it: the calls go to the page's script
// (page/krawls_page.js), and sleep() suspends the program and hands control
// back to the browser until the script wakes it.
#pragma once

#include "web/page.h"

namespace web {

class BrowserPage : public Page {
 public:
  double now() const override;
  std::optional<double> audioTime() const override;
  void scheduleTone(double at, double frequency) override;
  void silence() override;
  void sleep(double milliseconds) override;
  std::optional<PageKey> takeKey() override;
  void showPixels(const std::uint8_t* pixels, int x, int y, int width, int height) override;
  void showBorder(std::uint32_t rgb) override;
  void showWords(int row, const std::string& words) override;
  double borderShowing() const override;
  console::TimeOfDay localTime() const override;
  void end(int status, const std::string& report) override;
};

}  // namespace web
