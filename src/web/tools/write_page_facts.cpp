// Writes what the page's script must know of the game's side as JavaScript:
// the picture's size and the bits of a key event's flags, from the C++
// tables themselves, so that neither side can drift from the other:
//
//   write_page_facts OUTPUT.js
#include <cstdio>

#include "kit/picture_render.h"
#include "web/page.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: write_page_facts OUTPUT.js\n", stderr);
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::fputs("// Written by write_page_facts from the game's own tables; not to be edited.\n"
             "'use strict';\n\n"
             "const krawlsFacts = Object.freeze({\n",
             out);
  std::fprintf(out, "  PICTURE_WIDTH: %d,\n  PICTURE_HEIGHT: %d,\n", kit::PICTURE_WIDTH, kit::PICTURE_HEIGHT);
  std::fputs("  KEY_FLAGS: Object.freeze({", out);
  const char* separator = "";
  for (const web::PageKeyFlag& flag : web::PAGE_KEY_FLAGS) {
    std::fprintf(out, "%s %s: %d", separator, flag.name, flag.bit);
    separator = ",";
  }
  std::fputs(" }),\n});\n", out);
  return std::fclose(out) == 0 ? 0 : 1;
}
