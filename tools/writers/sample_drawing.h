// Drawing into shape pictures, for the sample art: points, lines, rectangles and shaded discs in
// the colours of the sample palette.
#pragma once

#include "tools/writers/shape_writer.h"

#include <cstdint>

// The sample palette's colours: index 16 r + s is shade s (dark to light, clamped to 0..15) of
// hue ramp r; ramp 0 is the greys.
uint8_t sample_ramp(int ramp, int shade);

// Each clips to the picture.
void picture_put(ShapePicture& p, int x, int y, uint8_t colour);
void picture_line(ShapePicture& p, int x0, int y0, int x1, int y1, uint8_t colour);
void picture_rect(ShapePicture& p, int x0, int y0, int x1, int y1, uint8_t colour); // filled
void picture_box(ShapePicture& p, int x0, int y0, int x1, int y1, uint8_t colour);  // outline
// A filled disc whose shade of `ramp` goes from `core` at the centre to `rim` at the edge.
void picture_disc(ShapePicture& p, double cx, double cy, double radius, int ramp, int core,
                  int rim);
// `text` in our built-in 5 x 7 letters, each dot `scale` pixels square and letters one dot
// apart, the top-left of the first at (x, y); gives the width drawn.
int picture_text(ShapePicture& p, int x, int y, const char* text, uint8_t ink, int scale);
