// The window's glyphs compiled into the program: a page has no console
// fonts to read, so the build converts them (tools/write_glyph_table).
#pragma once

#include "kit/glyph_set.h"

namespace web {

const kit::GlyphSet& compiledGlyphs();

}  // namespace web
