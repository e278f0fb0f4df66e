// nozzles.txt of any bytes: at most 8 finite nozzles a type, and only types 0..63 touched.
#include "render/model_file.h"
#include "tests/fuzz/fuzz_init.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

FUZZ_TARGET(data, size) {
    std::vector<ShipModel> models(kShipModelTypes);
    nozzles_parse(reinterpret_cast<const char*>(data), size, models.data());
    for (const ShipModel& model : models) {
        if (model.nozzle_count > uint32_t(kModelNozzleMax)) std::abort();
        for (uint32_t n = 0; n < model.nozzle_count; ++n)
            for (float v : model.nozzles[n])
                if (!std::isfinite(v)) std::abort();
    }
    return 0;
}
