// A cursor theme the tests write themselves: Xcursor files of solid squares,
// one colour per nominal size, so that whichever image a program shows can
// be told apart on the screen or in what the compositor was given.
//
// The file format (little-endian 32-bit words): "Xcur", the header's size
// (16), the version (1.0), the number of table entries; each entry: the
// chunk's type (an image, 0xfffd0002), its nominal size, its position; each
// image chunk: its header's size (36), the type, the nominal size, the
// version (1), width, height, the hotspot's x and y, the delay, then the
// ARGB pixels (premultiplied) row by row.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace trelin_test {

struct CursorImage {
    uint32_t size;  // nominal and actual: a size x size square
    uint32_t rgb;   // its colour, opaque
    uint32_t hotX = 0;
    uint32_t hotY = 0;
};

inline bool WriteXcursor(const std::string& path, const std::vector<CursorImage>& images) {
    std::vector<uint32_t> words = {0x72756358u, 16, 0x10000, static_cast<uint32_t>(images.size())};
    uint32_t position = 4 * (4 + 3 * static_cast<uint32_t>(images.size()));
    for (const CursorImage& image : images) {
        words.insert(words.end(), {0xfffd0002u, image.size, position});
        position += 4 * (9 + image.size * image.size);
    }
    for (const CursorImage& image : images) {
        words.insert(words.end(),
                     {36u, 0xfffd0002u, image.size, 1u, image.size, image.size, image.hotX, image.hotY, 0u});
        words.insert(words.end(), static_cast<size_t>(image.size) * image.size, 0xFF000000u | image.rgb);
    }
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    std::ofstream out(path, std::ios::binary);
    for (uint32_t word : words) {
        const char bytes[4] = {static_cast<char>(word & 0xFF), static_cast<char>(word >> 8 & 0xFF),
                               static_cast<char>(word >> 16 & 0xFF), static_cast<char>(word >> 24 & 0xFF)};
        out.write(bytes, 4);
    }
    return static_cast<bool>(out);
}

// The theme `name` under HOME/.icons: "default" with `images`, and "text"
// (the beam a terminal asks for) in grey, which no test expects to see.
inline bool WriteCursorTheme(const std::string& home, const std::string& name,
                             const std::vector<CursorImage>& images) {
    const std::string dir = home + "/.icons/" + name + "/cursors/";
    std::vector<CursorImage> text;
    for (const CursorImage& image : images)
        text.push_back({image.size, 0x808080, image.hotX, image.hotY});
    return WriteXcursor(dir + "default", images) && WriteXcursor(dir + "text", text);
}

}  // namespace trelin_test
