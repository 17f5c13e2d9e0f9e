// Build step: renders the program's icon (data/trelin.svg) at the sizes its
// window carries in _NET_WM_ICON and writes them as that property's values,
// width, height, then the pixels row by row, unpremultiplied ARGB:
//   generate_own_icon ICON.svg OUT.inc SIZE...
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "xdg.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "usage: generate_own_icon ICON.svg OUT.inc SIZE...\n";
        return 2;
    }
    std::ofstream out(argv[2]);
    out << "// Generated from " << argv[1] << " at build time.\n";
    for (int i = 3; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        const auto image = platform::xdg::RenderSvgFile(argv[1], size);
        if (!image || image->width != size || image->height != size) {
            std::cerr << "generate_own_icon: " << argv[1] << " does not render at " << size << "\n";
            return 1;
        }
        out << size << ", " << size << ",\n";
        int column = 0;
        for (uint32_t pixel : image->pixels) {
            char word[16];
            std::snprintf(word, sizeof word, "0x%08xu,", pixel);
            out << word << (++column % 8 == 0 ? "\n" : " ");
        }
        out << "\n";
    }
    out.close();
    return out ? 0 : 1;
}
