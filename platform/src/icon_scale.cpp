// Area-averaging icon scaler and the mapping of its result to the palette,
// which keeps strokes thinner than a target pixel.
#include "icon_scale.h"

#include <algorithm>

#include "kit/bitmap.h"
#include "palette.h"

namespace platform {

namespace {

// How one target row (or column) covers the source: in units where a
// source pixel is `size` long and a target pixel `sourceLength` long, target
// t spans [t * sourceLength, (t + 1) * sourceLength) and source s spans
// [s * size, (s + 1) * size); the overlap is an exact integer weight.
struct Cover {
    int first = 0;  // first source index touched
    std::vector<int64_t> weights;
};

std::vector<Cover> Covers(int sourceLength, int size) {
    std::vector<Cover> covers(size);
    for (int t = 0; t < size; ++t) {
        const int64_t begin = int64_t(t) * sourceLength, end = begin + sourceLength;
        const int first = int(begin / size), last = int((end - 1) / size);
        covers[t].first = first;
        for (int s = first; s <= last; ++s) {
            const int64_t overlap =
                std::min<int64_t>(end, int64_t(s + 1) * size) - std::max<int64_t>(begin, int64_t(s) * size);
            covers[t].weights.push_back(overlap);
        }
    }
    return covers;
}

}  // namespace

std::optional<ArgbImage> ScaleIcon(const ArgbImage& image, int size) {
    if (size < 1 || size > kMaxIconTargetSide)
        return std::nullopt;
    if (image.width < 1 || image.height < 1)
        return std::nullopt;
    if (image.width > kMaxIconSourceSide || image.height > kMaxIconSourceSide)
        return std::nullopt;
    const size_t count = size_t(image.width) * size_t(image.height);
    if (image.pixels.size() < count)
        return std::nullopt;

    const std::vector<Cover> columns = Covers(image.width, size);
    const std::vector<Cover> rows = Covers(image.height, size);
    ArgbImage scaled;
    scaled.width = size;
    scaled.height = size;
    scaled.pixels.resize(size_t(size) * size_t(size));
    for (int ty = 0; ty < size; ++ty) {
        for (int tx = 0; tx < size; ++tx) {
            // Sums of weight, of weight x alpha and of weight x alpha x channel.
            // Weights add up to the source area, so the largest sum is below 2^24 x 255 x 255.
            uint64_t area = 0, alpha = 0, red = 0, green = 0, blue = 0;
            const Cover& row = rows[ty];
            const Cover& column = columns[tx];
            for (size_t j = 0; j < row.weights.size(); ++j) {
                const uint32_t* line = image.pixels.data() + size_t(row.first + j) * size_t(image.width);
                for (size_t i = 0; i < column.weights.size(); ++i) {
                    const uint64_t weight = uint64_t(row.weights[j]) * uint64_t(column.weights[i]);
                    const uint32_t pixel = line[column.first + i];
                    const uint64_t a = pixel >> 24;
                    area += weight;
                    alpha += weight * a;
                    red += weight * a * ((pixel >> 16) & 0xff);
                    green += weight * a * ((pixel >> 8) & 0xff);
                    blue += weight * a * (pixel & 0xff);
                }
            }
            const auto average = [](uint64_t sum, uint64_t over) {
                return over ? uint32_t((sum + over / 2) / over) : 0u;
            };
            scaled.pixels[size_t(ty) * size + tx] = average(alpha, area) << 24 | average(red, alpha) << 16 |
                                                    average(green, alpha) << 8 | average(blue, alpha);
        }
    }
    return scaled;
}

namespace {

// A source pixel that would be opaque at its own size.
bool Ink(uint32_t pixel) {
    return (pixel >> 24) >= 128;
}

// The ink in the source area of one target pixel, as the same weights
// ScaleIcon uses: all of it, and along each of the area's four sides (the
// outermost source row or column on that side).
struct InkOfArea {
    uint64_t all = 0;
    uint64_t top = 0, bottom = 0, left = 0, right = 0;
};

InkOfArea InkIn(const ArgbImage& image, const Cover& row, const Cover& column) {
    InkOfArea ink;
    const size_t lastRow = row.weights.size() - 1, lastColumn = column.weights.size() - 1;
    for (size_t j = 0; j < row.weights.size(); ++j) {
        const uint32_t* line = image.pixels.data() + size_t(row.first + j) * size_t(image.width);
        for (size_t i = 0; i < column.weights.size(); ++i) {
            if (!Ink(line[column.first + i]))
                continue;
            ink.all += uint64_t(row.weights[j]) * uint64_t(column.weights[i]);
            ink.top += j == 0 ? uint64_t(column.weights[i]) : 0;
            ink.bottom += j == lastRow ? uint64_t(column.weights[i]) : 0;
            ink.left += i == 0 ? uint64_t(row.weights[j]) : 0;
            ink.right += i == lastColumn ? uint64_t(row.weights[j]) : 0;
        }
    }
    return ink;
}

// Target pixels that the half-alpha rule leaves clear but that carry a
// stroke thinner than a target pixel. Reduced by a factor s, a line one
// source pixel wide covers only 1/s of each target pixel it crosses, so the
// rule alone turns line art into the few dots where lines cross. A clear
// target pixel is a stroke when ink (source pixels opaque at their own size)
// covers at least 1/(2s) of it, so faint shadows never count, unless it is
// the fringe of a solid neighbour: ink along at least half of the side they
// share. Solid shapes thus keep their outline; a thin line keeps on
// touching the shape it runs into.
std::vector<bool> ThinStrokes(const ArgbImage& image, int size, const ArgbImage& scaled) {
    std::vector<bool> strokes(size_t(size) * size_t(size), false);
    if (image.width <= size && image.height <= size)
        return strokes;
    const std::vector<Cover> columns = Covers(image.width, size);
    const std::vector<Cover> rows = Covers(image.height, size);
    const uint64_t width = uint64_t(image.width), height = uint64_t(image.height);
    const uint64_t longer = std::max(width, height);
    const auto solid = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < size && y < size && Ink(scaled.pixels[size_t(y) * size + x]);
    };
    for (int ty = 0; ty < size; ++ty) {
        for (int tx = 0; tx < size; ++tx) {
            if (solid(tx, ty))
                continue;
            const InkOfArea ink = InkIn(image, rows[ty], columns[tx]);
            // ink / (width x height) >= 1 / (2s), s = longer / size; sides are
            // `width` long across, `height` long down.
            if (2 * ink.all * longer < width * height * uint64_t(size))
                continue;
            const bool fringe = (solid(tx, ty - 1) && 2 * ink.top >= width) ||
                                (solid(tx, ty + 1) && 2 * ink.bottom >= width) ||
                                (solid(tx - 1, ty) && 2 * ink.left >= height) ||
                                (solid(tx + 1, ty) && 2 * ink.right >= height);
            strokes[size_t(ty) * size + tx] = !fringe;
        }
    }
    return strokes;
}

}  // namespace

std::optional<std::vector<uint8_t>> IconToPalette(const ArgbImage& image, int size) {
    const std::optional<ArgbImage> scaled = ScaleIcon(image, size);
    if (!scaled)
        return std::nullopt;
    const std::vector<bool> strokes = ThinStrokes(image, size, *scaled);
    std::vector<uint8_t> indices(scaled->pixels.size());
    for (size_t i = 0; i < indices.size(); ++i) {
        const uint32_t pixel = scaled->pixels[i];
        indices[i] =
            Ink(pixel) || strokes[i] ? NearestPaletteIndex(pixel & 0xffffff) : B_TRANSPARENT_MAGIC_CMAP8;
    }
    return indices;
}

}  // namespace platform
