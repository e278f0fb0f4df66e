// The Mac bitmap font record reader on any bytes: a font it accepts has every glyph image
// inside its strike.
#include "nebulon/nbl_font.h"
#include "tests/fuzz/fuzz_init.h"

#include <cstdlib>

FUZZ_TARGET(data, size) {
    NblFont font;
    NblFontImage image;
    if (nbl_font_from_bitmap_record(data, size, &font, &image) != 0) return 0;
    if (image.argb.size() != size_t(image.width) * size_t(image.height)) std::abort();
    for (const NblRect& r : font.source)
        if (r.x < 0 || r.w < 0 || r.x + r.w > image.width || r.h != image.height) std::abort();
    return 0;
}
