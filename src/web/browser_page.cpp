/*
 * Carries the program's page calls to the browser through small JavaScript functions compiled in
 * with EM_JS, one behind each BrowserPage method. Numbers pass as they are; text and arrays pass
 * as addresses in the program's memory, which JavaScript reads or fills. BrowserPage has no
 * fields, so what lasts between calls lives on the page's side. Only sleeping unwinds the
 * program's stack, letting the browser handle events before the program goes on.
 */
#include "web/browser_page.h"

#include <emscripten.h>

#include <array>

// Each call goes to the page's script, krawlsPage (page/krawls_page.js).

EM_JS(double, krawls_page_now, (), { return performance.now(); });
EM_JS(double, krawls_page_audio_time, (), { return krawlsPage.audioTime(); });
EM_JS(void, krawls_page_schedule_tone, (double at, double frequency), { krawlsPage.scheduleTone(at, frequency); });
EM_JS(void, krawls_page_silence, (), { krawlsPage.silence(); });
// The one call that suspends the program: listed in ASYNCIFY_IMPORTS. When
// it wakes, the program's stack has been saved: the page notes how much of
// the room for it (ASYNCIFY_STACK_SIZE) that took.
EM_JS(void, krawls_page_sleep, (double milliseconds), {
  Asyncify.handleSleep(function(wakeUp) {
    krawlsPage.sleep(milliseconds, function() {
      const saved = Asyncify.currData;
      // Asyncify's data block starts with the address the saved stack has reached, and the stack
      // itself begins 12 bytes in: a block at 1000 whose first word is 1412 has used 400 bytes.
      if (saved) krawlsPage.noteSavedStack(HEAP32[saved >> 2] - (saved + 12));
      wakeUp();
    });
  });
});
EM_JS(int, krawls_page_take_key, (char* code, int codeSize, char* key, int keySize), {
  const event = krawlsPage.takeKey();
  if (!event) return -1;
  stringToUTF8(event.code, code, codeSize);
  stringToUTF8(event.key, key, keySize);
  return event.flags;
});
EM_JS(void, krawls_page_show_pixels, (const void* pixels, int x, int y, int width, int height), {
  krawlsPage.showPixels(HEAPU8, pixels, x, y, width, height);
});
EM_JS(void, krawls_page_show_border, (int rgb), { krawlsPage.showBorder(rgb); });
EM_JS(double, krawls_page_border_showing, (), { return krawlsPage.borderShowing(); });
EM_JS(void, krawls_page_show_words, (int row, const char* words), { krawlsPage.showWords(row, UTF8ToString(words)); });
// Addresses count bytes and HEAP32 counts 32-bit words, hence the shift by 2. The last part is
// hundredths: 987 milliseconds give 98.
EM_JS(void, krawls_page_local_time, (int* parts), {
  const now = new Date();
  HEAP32[parts >> 2] = now.getHours();
  HEAP32[(parts >> 2) + 1] = now.getMinutes();
  HEAP32[(parts >> 2) + 2] = now.getSeconds();
  HEAP32[(parts >> 2) + 3] = Math.floor(now.getMilliseconds() / 10);
});
EM_JS(void, krawls_page_end, (int status, const char* report), { krawlsPage.end(status, UTF8ToString(report)); });

namespace web {

double BrowserPage::now() const { return krawls_page_now(); }

std::optional<double> BrowserPage::audioTime() const {
  const double time = krawls_page_audio_time();
  // Zero is a valid time on the audio clock; a negative answer means there is no sound.
  if (time < 0) return std::nullopt;
  return time;
}

void BrowserPage::scheduleTone(double at, double frequency) { krawls_page_schedule_tone(at, frequency); }

void BrowserPage::silence() { krawls_page_silence(); }

void BrowserPage::sleep(double milliseconds) { krawls_page_sleep(milliseconds); }

std::optional<PageKey> BrowserPage::takeKey() {
  // Room for the text and its closing zero: stringToUTF8 cuts longer text to fit rather than
  // writing past the end.
  std::array<char, 32> code{};
  std::array<char, 32> key{};
  const int flags = krawls_page_take_key(code.data(), static_cast<int>(code.size()), key.data(),
                                         static_cast<int>(key.size()));
  // The flags are bits 1 to 128, 255 at most together, so a negative number is free to mean that
  // no event waits.
  if (flags < 0) return std::nullopt;
  return pageKeyOf(code.data(), key.data(), flags);
}

void BrowserPage::showPixels(const std::uint8_t* pixels, int x, int y, int width, int height) {
  krawls_page_show_pixels(pixels, x, y, width, height);
}

void BrowserPage::showBorder(std::uint32_t rgb) { krawls_page_show_border(static_cast<int>(rgb)); }

void BrowserPage::showWords(int row, const std::string& words) { krawls_page_show_words(row, words.c_str()); }

double BrowserPage::borderShowing() const { return krawls_page_border_showing(); }

console::TimeOfDay BrowserPage::localTime() const {
  std::array<int, 4> parts{};
  krawls_page_local_time(parts.data());
  return {parts[0], parts[1], parts[2] > 59 ? 59 : parts[2], parts[3]};
}

void BrowserPage::end(int status, const std::string& report) { krawls_page_end(status, report.c_str()); }

}  // namespace web
