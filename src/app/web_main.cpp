// The game on a web page: the page's host, its tones and its clock handed to
// the console services, and the way the program ended told to the page.
#include "app/play.h"
#include "web/browser_page.h"
#include "web/glyph_table.h"
#include "web/page_host.h"
#include "web/page_tones.h"

int main() {
  web::BrowserPage page;
  web::PageTones tones(page);
  web::PageHost host(page, tones, web::compiledGlyphs());
  const web::PageClock clock(page);
  const console::ProgramEnd end = app::play(host, host, host, tones, clock);
  host.showStartMode();
  page.end(end.status, end.report);
  return end.status;
}
