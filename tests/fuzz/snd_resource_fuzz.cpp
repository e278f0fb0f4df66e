// The demo's 'snd ' resource reader on any bytes: a sound it takes lies inside the resource,
// at a rate the output can step through.
#include "nebulon/nbl_aiff.h"
#include "tests/fuzz/fuzz_init.h"

#include <cstdlib>

FUZZ_TARGET(data, size) {
    NblSampledSound sound;
    if (nbl_read_snd_resource(data, size, &sound) == 0 &&
        (sound.length == 0 || sound.length + 42 > size || sound.rate < (4000u << 16) ||
         sound.rate > (48000u << 16)))
        std::abort();
    nbl_sampled_sound_free(&sound);
    return 0;
}
