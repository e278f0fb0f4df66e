// The art of the sample data set, drawn here: the mouse pointer, a ship sprite, the big display
// font and fonts 0..3, each as the bytes of its packet entry.
#pragma once

#include "tools/writers/writer_io.h"

// Four 9 x 9 pointer frames: 0 an arrow (hot spot at its tip), 1 a crosshair (hot spot in the
// middle), 2 and 3 arrows to the left and to the right.
Bytes SamplePointerShape();
// A 32 x 32 ship seen from above, level (frame 0) and banking (frame 1), hot spot in the middle.
Bytes SampleSpriteShape();
// The big display font: frames 0..57 for 'A'..'z', 58 '.', 59 ','; hot spot at the top-left.
Bytes SampleBigFontShape();
// Font n (0..3) as its font entry.
Bytes SampleFontBytes(int font_number);
