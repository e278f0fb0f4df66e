/*
 * Writes a sky folder, its text file and PNG pictures, and draws a sample set by formula.
 * sample_hd_write_sky makes the lines, draws one backdrop for each line's number in the same order
 * and hands both, with the logo, to sky_write_set, which pairs them by index. The drawing starts
 * from a fully transparent picture; each shape works out a colour and an opacity per pixel and
 * lays them on with blend, so the order of the calls decides what covers what.
 */
#include "tools/writers/sky_writer.h"

#include "tools/writers/image_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

std::string sky_file_text(const std::vector<SkyFileLine>& lines) {
    std::string text = "# backdrop, bright, size factors\n";
    char line[96];
    for (const SkyFileLine& l : lines) {
        // Nine significant digits are enough to read a float back exactly.
        std::snprintf(line, sizeof line, "%d %d %.9g %.9g\n", l.number, l.bright, double(l.a),
                      double(l.b));
        text += line;
    }
    return text;
}

bool sky_write_set(const std::string& sky_dir, const std::vector<SkyFileLine>& lines,
                   const std::vector<SkyPicture>& pictures, const SkyPicture& logo,
                   std::string* error) {
    // Sets the error for the path that failed. The callers return at once, and files written
    // before that stay on disk.
    const auto write = [&](const std::string& path, const Bytes& bytes) {
        if (WriteBytesToFile(path, bytes)) return true;
        if (error) *error = path + ": can't write";
        return false;
    };
    const std::string text = sky_file_text(lines);
    if (!write(sky_dir + "/sky.txt", Bytes(text.begin(), text.end()))) return false;
    // The shorter list ends the loop, so lines without a picture at their index still appear in
    // sky.txt but get no file.
    for (size_t i = 0; i < lines.size() && i < pictures.size(); ++i) {
        const SkyPicture& p = pictures[i];
        if (p.rgba.empty()) continue;
        char name[32];
        // The number is padded to two digits: 3 gives backdrop-03.png.
        std::snprintf(name, sizeof name, "/backdrop-%02d.png", lines[i].number);
        if (!write(sky_dir + name, png_encode_rgba(p.rgba.data(), p.width, p.height))) return false;
    }
    if (!logo.rgba.empty() && !write(sky_dir + "/title-logo.png",
                                     png_encode_rgba(logo.rgba.data(), logo.width, logo.height)))
        return false;
    return true;
}

namespace {

SkyPicture blank(uint32_t w, uint32_t h) {
    SkyPicture p;
    p.width = w;
    p.height = h;
    p.rgba.assign(size_t(w) * h * 4, 0);
    return p;
}

uint8_t byte(double v) {
    // Rounds to nearest, so 0.5 gives 128, and clamps, so that colours outside 0..1 do not wrap
    // round.
    return uint8_t(std::clamp(std::lround(v * 255.0), 0L, 255L));
}

// Over what is there, straight alpha.
void blend(SkyPicture& p, int x, int y, double r, double g, double b, double a) {
    // Shapes may reach past the picture, as the outside is cut off here. Leaving at zero opacity
    // also keeps oa above 0 for the division below.
    if (x < 0 || y < 0 || x >= int(p.width) || y >= int(p.height) || a <= 0) return;
    uint8_t* px = &p.rgba[(size_t(y) * p.width + size_t(x)) * 4];
    // The new layer hides part of the old one: 0.8 laid over 0.8 gives 0.8 + 0.8 * 0.2 = 0.96.
    const double da = px[3] / 255.0, oa = a + da * (1 - a);
    const auto mix = [&](uint8_t d, double s) {
        // Each colour counts by its share of the opacity and is divided by the total, because the
        // stored colours are not multiplied by alpha.
        return byte((s * a + d / 255.0 * da * (1 - a)) / oa);
    };
    px[0] = mix(px[0], r);
    px[1] = mix(px[1], g);
    px[2] = mix(px[2], b);
    px[3] = byte(oa);
}

// A lit sphere: light from the upper left, its edge smoothed over a pixel.
void sphere(SkyPicture& p, double cx, double cy, double radius, const double colour[3]) {
    for (int y = 0; y < int(p.height); ++y)
        for (int x = 0; x < int(p.width); ++x) {
            const double dx = (x + 0.5 - cx) / radius, dy = (y + 0.5 - cy) / radius;
            const double d2 = dx * dx + dy * dy;
            // Distance in pixels from the rim, cut to 0..1: a pixel centre half a pixel inside the
            // rim gets an opacity of 0.5.
            const double edge = std::clamp((1 - std::sqrt(d2)) * radius, 0.0, 1.0);
            if (edge <= 0) continue;
            // The height of the unit sphere's surface towards the viewer, which with dx and dy
            // makes the normal.
            const double dz = std::sqrt(std::max(0.0, 1 - d2));
            // The y axis points down, so negative dx and dy, the upper left, gain light. The
            // centre gets 0.15 + 0.85 * 0.7 = 0.745, and the far side never falls below 0.15.
            const double light =
                std::clamp(0.15 + 0.85 * (-0.5 * dx - 0.5 * dy + 0.7 * dz), 0.0, 1.0);
            blend(p, x, y, colour[0] * light, colour[1] * light, colour[2] * light, edge);
        }
}

} // namespace

std::vector<SkyFileLine> sample_sky_lines() {
    // The planet's ring reaches past the sprite's edge; the nebula is bright.
    return {{1, 0, 1.5f, 1.0f}, {2, 1, 1.25f, 1.0f}, {3, 0, 1.0f, 1.0f}};
}

SkyPicture sample_sky_backdrop(int number) {
    const uint32_t s = SAMPLE_SKY_BACKDROP_SIDE;
    SkyPicture p = blank(s, s);
    const double c = s / 2.0;
    if (number == 1) { // a ringed planet: the far half of the ring, the planet, the near half
        static const double ochre[3] = {0.85, 0.62, 0.35};
        const auto ring = [&](bool near) {
            for (int y = 0; y < int(s); ++y)
                for (int x = 0; x < int(s); ++x) {
                    // Scaling the axes by different amounts flattens the ring: r is 1 on an
                    // ellipse 0.48 of the side wide and 0.12 high from the centre, and the ring
                    // lies between 0.7 and 1. The half with dy above 0, the lower one, is the near
                    // half.
                    const double dx = (x + 0.5 - c) / (0.48 * s), dy = (y + 0.5 - c) / (0.12 * s);
                    const double r = std::sqrt(dx * dx + dy * dy);
                    if (r < 0.7 || r > 1.0 || (dy > 0) != near) continue;
                    const double band = 0.6 + 0.4 * std::cos(r * 40);
                    blend(p, x, y, 0.8 * band, 0.75 * band, 0.6 * band, 0.8);
                }
        };
        ring(false);
        sphere(p, c, c, 0.3 * s, ochre);
        ring(true);
    } else if (number == 2) { // a violet nebula of soft lobes
        for (int y = 0; y < int(s); ++y)
            for (int x = 0; x < int(s); ++x) {
                const double u = (x + 0.5) / s - 0.5, v = (y + 0.5) / s - 0.5;
                // Reaches 0 at 1 / 2.1, about 0.476 of the side from the centre, so the nebula
                // fades out before the picture's edge.
                const double fall = std::max(0.0, 1 - std::sqrt(u * u + v * v) * 2.1);
                const double lobes = 0.55 + 0.45 * std::sin(u * 17 + std::sin(v * 11) * 2) *
                                                std::cos(v * 13 - u * 5);
                blend(p, x, y, 0.6 + 0.3 * lobes, 0.3, 0.85, fall * fall * lobes);
            }
    } else { // a grey moon with two craters
        // Numbers other than 1 and 2 all come here. The craters are smaller dark spheres laid over
        // the moon, so they must follow it.
        static const double grey[3] = {0.72, 0.72, 0.74}, dark[3] = {0.42, 0.42, 0.45};
        sphere(p, c, c, 0.46 * s, grey);
        sphere(p, c - 0.15 * s, c - 0.12 * s, 0.09 * s, dark);
        sphere(p, c + 0.14 * s, c + 0.16 * s, 0.07 * s, dark);
    }
    return p;
}

SkyPicture sample_sky_logo() {
    const uint32_t w = SAMPLE_SKY_LOGO_WIDTH, h = SAMPLE_SKY_LOGO_HEIGHT;
    SkyPicture p = blank(w, h);
    // Three parts as the title shape has them: cyan bars left and right, a blue plate with a
    // yellow emblem in the middle; each part's bars rise and fall like letters.
    const int part[4] = {0, int(w * 60 / 200), int(w * 140 / 200), int(w)};
    // At a width of 800 the parts start at 0, 240 and 560.
    for (int k = 0; k < 3; ++k) {
        const bool middle = k == 1;
        const double r = middle ? 0.2 : 0.2, g = middle ? 0.35 : 0.85, b = middle ? 0.95 : 0.95;
        // Bars are 18 pixels wide and 28 apart, which leaves gaps of 10. In the first part x runs
        // from 8 to 204.
        for (int x = part[k] + 8; x + 12 < part[k + 1]; x += 28) {
            // The top moves between 0.15 and 0.4 of the height, 24 to 64 at a height of 160.
            const int top = int(h * (0.15 + 0.25 * (0.5 + 0.5 * std::sin(x * 0.07 + k))));
            for (int y = top; y < int(h) - 12; ++y)
                for (int dx = 0; dx < 18; ++dx) {
                    const double shade = 0.6 + 0.4 * (1 - double(y - top) / h);
                    blend(p, x + dx, y, r * shade, g * shade, b * shade, 1);
                }
        }
    }
    static const double yellow[3] = {1.0, 0.85, 0.25};
    // Comes last so that the emblem lies over the middle bars.
    sphere(p, w / 2.0, h / 2.0, 0.3 * h, yellow);
    return p;
}

bool sample_hd_write_sky(const std::string& dir, std::string* error) {
    const std::vector<SkyFileLine> lines = sample_sky_lines();
    std::vector<SkyPicture> pictures;
    for (const SkyFileLine& l : lines)
        pictures.push_back(sample_sky_backdrop(l.number));
    return sky_write_set(dir + "/models/sky", lines, pictures, sample_sky_logo(), error);
}
