// Built-in 5 x 7 pixel glyphs for the text of the test picture (digits, ':', '#', '.', 'C',
// 'H', '-' and space), so that the picture needs no font.
#pragma once

#include <cstdint>
#include <string_view>

namespace mediasource {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;

// Rows of the glyph, top first; bit 4 is the leftmost pixel. Unknown characters are blank.
const uint8_t* Glyph(char c);

// Draws `text` into an 8-bit plane with each glyph pixel a `scale` x `scale` block; the
// text's top-left corner is (x, y); pixels outside the plane are skipped.
void DrawText(uint8_t* plane, int stride, int width, int height, int x, int y, int scale,
              std::string_view text, uint8_t value);

}  // namespace mediasource
