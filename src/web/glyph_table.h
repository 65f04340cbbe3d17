// The window's glyphs compiled into the program: a page has no console
// fonts to read, so the build converts them (tools/write_glyph_table).
#pragma once

#include "platform/window_font.h"

namespace web {

const platform::GlyphSet& compiledGlyphs();

}  // namespace web
