/*
 * Looks up sines and cosines, edits names and strings, measures text and seeks within part of an
 * open file. The routines share no state except the cosine table, which is built on first use and
 * only read afterwards. SetNumberedExtension relies on WriteDecimalDigits, and SubFileSeek keeps
 * the sub-file's stored position in step with the file.
 */
#include "engine/raster.h"

#include "engine/packet.h"
#include "engine/text.h"

#include <cmath>
#include <cstring>

namespace {

// T[i] = cos(i / 10 degrees) x 65536, rounded to the nearest.
struct CosTable {
    int32_t t[901];
    CosTable() {
        const double pi = 3.14159265358979323846;
        for (int i = 0; i <= 900; ++i)
            t[i] = int32_t(std::lround(std::cos(i * pi / 1800.0) * 65536.0));
        t[900] = 0;
    }
};

const CosTable& Table() {
    static const CosTable table;
    return table;
}

} // namespace

// Folds the angle into the quarter table and takes the signs from the quadrant. For 2100 (210
// degrees) the cosine is -t[300] = -56756 and the sine -t[600] = -32768.
void LookupCosSin(int angle, int32_t* cosine, int32_t* sine) {
    const int32_t* t = Table().t;
    int a = angle % 3600;
    if (a < 0) a += 3600;
    int32_t c, s;
    if (a <= 900) {
        c = t[a];
        s = t[900 - a];
    } else if (a <= 1800) {
        c = -t[1800 - a];
        s = t[a - 900];
    } else if (a <= 2700) {
        c = -t[a - 1800];
        s = -t[2700 - a];
    } else {
        c = t[3600 - a];
        s = -t[a - 2700];
    }
    if (cosine) *cosine = c;
    if (sine) *sine = s;
}

void WriteDecimalDigits(char* buffer, uint32_t number, int digits) {
    for (int i = digits - 1; i >= 0; --i) {
        buffer[i] = char('0' + number % 10);
        number /= 10;
    }
}

void SetNumberedExtension(char* name, int number, int digits) {
    if (digits < 0) return;
    char* dot = std::strchr(name, '.');
    if (!dot) dot = name;
    // With the dot at index 4, three digits fill 5 to 7 and the name ends at 8, so the buffer
    // needs room for that.
    dot[digits + 1] = '\0';
    WriteDecimalDigits(dot + 1, uint32_t(number), digits);
}

char* AppendString(char* first, const char* second) {
    return std::strcat(first, second);
}

int MeasureTextWidth(const char* text) {
    if (!text) return 0;
    int sum = 0;
    for (const char* p = text; *p; ++p) {
        int w = GlyphWidth(uint8_t(*p));
        sum += w;
        if (sum >= 320 && p[1]) return sum - w;
    }
    return sum;
}

int32_t SubFileSeek(SubFile* file, int32_t offset, int whence) {
    if (!file) return -1;
    int64_t target;
    switch (whence) {
    case 0:
        target = int64_t(file->start) + offset;
        break;
    case 1:
        target = int64_t(file->start) + file->position + offset;
        break;
    case 2:
        target = int64_t(file->start) + file->length + offset;
        break;
    default:
        return -1;
    }
    if (target < file->start) target = file->start;
    // Without may_grow a target past the end becomes the end, not an error.
    if (!file->may_grow && target > int64_t(file->start) + file->length)
        target = int64_t(file->start) + file->length;
    if (target > INT32_MAX) return -1;
    int32_t result = SeekFile(file->handle, int32_t(target));
    if (result < 0) return -1;
    file->position = result - file->start;
    return result;
}

int LoadKestrelFxDrivers(int) {
    return 1;
}
