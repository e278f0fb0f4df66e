// A ship model file of any bytes: refused, or read with every part's range inside the file's own
// vertices (appended after those already there) and whole triangles, every texture inside the
// file's bytes or named inside the models folder; a refused file leaves the vertices as they were.
#include "render/model_file.h"
#include "tests/fuzz/fuzz_init.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

class CheckingSink : public ModelTextureSink {
  public:
    CheckingSink(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    int inline_texture(uint32_t width, uint32_t height, const uint8_t* rgba) override {
        const uint64_t bytes = uint64_t(width) * height * 4;
        if (rgba < data_ || uint64_t(rgba - data_) + bytes > size_) std::abort();
        if (bytes) {
            volatile uint8_t last = rgba[bytes - 1]; // inside the file's bytes
            (void)last;
        }
        return width && height ? next_++ : -1;
    }
    int named_texture(const std::string& path, const std::string& name) override {
        if (path != "models/" + name || name.find("..") != std::string::npos || name[0] == '/')
            std::abort();
        return next_++;
    }
    int made() const { return next_; }

  private:
    const uint8_t* data_;
    size_t size_;
    int next_ = 0;
};

} // namespace

FUZZ_TARGET(data, size) {
    std::vector<ModelVertex> vertices(3);
    CheckingSink sink(data, size);
    ShipModel model;
    const bool ok =
        model_file_parse(data, size, "models/type01.srm", "models", sink, &model, &vertices);
    if (!ok) {
        if (vertices.size() != 3 || model.loaded || !model.parts.empty()) std::abort();
        return 0;
    }
    if (!model.loaded || model.parts.size() != model.part_count) std::abort();
    // The parts, the vertices and the header's 40 bytes all came out of the file.
    if (uint64_t(vertices.size() - 3) * 32 + uint64_t(model.part_count) * 24 + 40 > size)
        std::abort();
    for (const ModelPart& part : model.parts) {
        if (part.first_vertex < 3 || part.vertex_count % 3 != 0 ||
            uint64_t(part.first_vertex) + part.vertex_count > vertices.size())
            std::abort();
        if (part.texture < -1 || part.texture >= sink.made()) std::abort();
        if (part.second_texture < -1 || part.second_texture >= sink.made()) std::abort();
    }
    if (model.span < 0) std::abort(); // NaN positions may give NaN, never less than 0
    return 0;
}
