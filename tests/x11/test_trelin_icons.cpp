// The real trelin's header icon for a real program whose icon comes from the
// icon theme: xterm without its pixmap hint, whose theme icon here is the
// 48 x 48 one of thin lines on a transparent background. The header is read
// back from the server and compared with the source file: most of the
// source's opaque pixels must show, and nothing where the source has none.
#include <cairo.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "trelin_probe.h"
#include "x_session.h"

#ifndef TRELIN_EXECUTABLE
#define TRELIN_EXECUTABLE "trelin"
#endif

namespace {

namespace fs = std::filesystem;
using trelin_test::Picture;
using trelin_test::TrelinProbe;
using trelin_test::XSession;

constexpr const char* kXtermIcon = "/usr/share/icons/hicolor/48x48/apps/xterm.png";
constexpr int kSide = 16;
// Where the header draws the icon: x from 4, y from half the button pad
// (2.5), so each icon row lands on two pixel rows.
constexpr int kIconLeft = 4, kIconTop = 2;

// Which pixels of a PNG are opaque (alpha at least one half), read with cairo.
struct Shape {
    int width = 0, height = 0;
    std::vector<bool> opaque;
    bool At(int x, int y) const { return opaque[size_t(y) * width + x]; }
};

Shape ReadPng(const std::string& path) {
    Shape shape;
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS &&
        cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32) {
        shape.width = cairo_image_surface_get_width(surface);
        shape.height = cairo_image_surface_get_height(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < shape.height; ++y)
            for (int x = 0; x < shape.width; ++x)
                shape.opaque.push_back(
                    (reinterpret_cast<const uint32_t*>(data + size_t(y) * stride)[x] >> 24) >= 128);
    }
    cairo_surface_destroy(surface);
    return shape;
}

// A theme of hicolor's 48 x 48 xterm icon alone, and no desktop entries, so
// that the executable's name finds exactly that file.
class ThemeFolder {
public:
    ThemeFolder() {
        char dir[] = "/tmp/trelin-theme-XXXXXX";
        if (!mkdtemp(dir))
            return;
        root_ = dir;
        fs::create_directories(root_ + "/icons/hicolor/48x48/apps");
        std::ofstream(root_ + "/icons/hicolor/index.theme")
            << "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n[48x48/apps]\nSize=48\nType=Threshold\n";
        fs::create_symlink(kXtermIcon, root_ + "/icons/hicolor/48x48/apps/xterm.png");
    }
    ~ThemeFolder() {
        std::error_code ignored;
        if (!root_.empty())
            fs::remove_all(root_, ignored);
    }
    const std::string& Root() const { return root_; }

private:
    std::string root_;
};

struct Reading {
    double kept = 0;    // share of the source's opaque pixels whose icon pixel is drawn
    int invented = -1;  // drawn pixels where the source area holds nothing opaque
};

// An icon pixel (tx, ty) shows on pixel rows kIconTop + ty and + ty + 1.
Reading Read(const Picture& p, const Shape& source) {
    Reading r;
    if (p.width < kIconLeft + kSide + 2 || p.height < kIconTop + kSide + 1)
        return r;
    const int background = p.Grey(kIconLeft + kSide + 1, kIconTop + kSide / 2);
    auto ink = [&](int x, int y) { return std::abs(p.Grey(x, y) - background) > 48; };
    auto drawn = [&](int tx, int ty) {
        return ink(kIconLeft + tx, kIconTop + ty) || ink(kIconLeft + tx, kIconTop + ty + 1);
    };
    int opaque = 0, kept = 0;
    for (int y = 0; y < source.height; ++y) {
        for (int x = 0; x < source.width; ++x) {
            if (!source.At(x, y))
                continue;
            ++opaque;
            kept += drawn(x * kSide / source.width, y * kSide / source.height);
        }
    }
    r.kept = opaque ? double(kept) / opaque : 0;
    // Some source pixel opaque in the area of icon pixel (tx, ty).
    auto any = [&](int tx, int ty) {
        if (ty < 0 || ty >= kSide)
            return false;
        for (int y = ty * source.height / kSide; y < (ty + 1) * source.height / kSide; ++y)
            for (int x = tx * source.width / kSide; x < (tx + 1) * source.width / kSide; ++x)
                if (source.At(x, y))
                    return true;
        return false;
    };
    r.invented = 0;
    for (int y = kIconTop; y <= kIconTop + kSide; ++y)
        for (int tx = 0; tx < kSide; ++tx)
            r.invented += ink(kIconLeft + tx, y) && !any(tx, y - kIconTop) && !any(tx, y - kIconTop - 1);
    return r;
}

TEST(TrelinHeaderIcon, XtermsThemeIconOfThinLinesIsDrawnWithItsLines) {
    if (XSession::WindowManagerName() == "openbox")
        GTEST_SKIP() << "openbox gives a window that has no icon its own default one as _NET_WM_ICON, "
                        "which comes before the theme";
    ASSERT_TRUE(fs::exists(kXtermIcon)) << "xterm is installed with its hicolor icons";
    const Shape source = ReadPng(kXtermIcon);
    ASSERT_EQ(source.width, 48);
    ThemeFolder theme;
    ASSERT_FALSE(theme.Root().empty());
    XSession session;
    ASSERT_TRUE(session.Ok()) << session.Error();
    TrelinProbe trelin(session, TRELIN_EXECUTABLE,
                       {{"XDG_DATA_DIRS", theme.Root()},
                        {"XDG_DATA_HOME", theme.Root() + "/data-home"},
                        {"XDG_CONFIG_HOME", theme.Root() + "/config-home"},
                        {"XDG_CONFIG_DIRS", theme.Root() + "/config"}});
    ASSERT_TRUE(trelin.WaitForWindow());
    ASSERT_TRUE(trelin.MovePointerAway());

    // Without its pixmap hint and the _NET_WM_ICON it sets before mapping,
    // xterm's icon is the theme's.
    session.Start({"xterm", "-xrm", "XTerm*iconHint: none", "-T", "plain"});
    std::vector<xcb_window_t> terms;
    ASSERT_TRUE(session.WaitFor(
        [&] {
            terms = session.ClientsOfClass("xterm");
            auto listed = session.ClientList();
            return !terms.empty() && std::count(listed.begin(), listed.end(), terms[0]) > 0;
        },
        20));
    xcb_delete_property(session.Conn(), terms[0], session.Atom("_NET_WM_ICON"));
    session.Sync();
    ASSERT_TRUE(session.PropertyBytes(terms[0], "_NET_WM_ICON").empty());
    const std::vector<uint32_t> hints = session.Property32(terms[0], "WM_HINTS");
    ASSERT_TRUE(hints.empty() || !(hints[0] & (1u << 2))) << "xterm still names an icon pixmap";
    session.Activate(terms[0]);
    ASSERT_TRUE(session.WaitFor([&] { return session.ActiveWindow() == terms[0]; }));

    Reading r;
    EXPECT_TRUE(session.WaitFor(
        [&] {
            r = Read(trelin.Grab(), source);
            return r.kept >= 0.8 && r.invented == 0;
        },
        20))
        << "kept " << r.kept << " of the source's opaque pixels, " << r.invented
        << " drawn where it has none";
}

}  // namespace
