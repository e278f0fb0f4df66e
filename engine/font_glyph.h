// Which glyph a font draws for a character, for those who redraw the game's text (the HD text
// layer): the game's fonts may draw a letter with another letter's glyph.
#pragma once

#include <cstdint>

// The character whose glyph the font (engine/text.h's layout) draws for `character`: a lower-case
// letter drawn with the very glyph of its capital (the same width and the same ink pixels, as
// the cockpit's font draws lower case) gives the capital; anything else, or a font or glyph
// outside the font's block, gives the character itself.
int FontGlyphCharacter(const uint8_t* font, int character);
