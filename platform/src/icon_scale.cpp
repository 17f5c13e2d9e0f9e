// Area-averaging icon scaler and the mapping of its result to the palette.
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

std::optional<std::vector<uint8_t>> IconToPalette(const ArgbImage& image, int size) {
    const std::optional<ArgbImage> scaled = ScaleIcon(image, size);
    if (!scaled)
        return std::nullopt;
    std::vector<uint8_t> indices(scaled->pixels.size());
    std::transform(scaled->pixels.begin(), scaled->pixels.end(), indices.begin(), [](uint32_t pixel) {
        return (pixel >> 24) < 128 ? B_TRANSPARENT_MAGIC_CMAP8 : NearestPaletteIndex(pixel & 0xffffff);
    });
    return indices;
}

}  // namespace platform
