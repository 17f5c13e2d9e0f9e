// Icons of real programs on a private Xvfb, reduced to the header's 16 x 16
// as the kit does it and compared with their sources read here straight from
// the server: xlogo's and xterm's WM_HINTS pixmaps (a logo and a terminal of
// thin lines, both 48 x 48 or so), xterm's theme icon when it sets no pixmap,
// and which window of a team the icon comes from.
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/bitmap.h"
#include "mirror_wait.h"
#include "src/icon_scale.h"
#include "x11_desktop.h"
#include "x_session.h"

namespace {

using platform::x11::X11Desktop;
using trelin_test::PropClient;
using trelin_test::XSession;

constexpr int kSide = 16;

// Which pixels of an icon are opaque.
struct Shape {
    int width = 0, height = 0;
    std::vector<bool> opaque;
    int Count() const { return static_cast<int>(std::count(opaque.begin(), opaque.end(), true)); }
};

// A bitmap (depth 1) as the server holds it, decoded here from the setup's
// own bitmap format, independently of the desktop's reader.
std::optional<Shape> ReadBitmap(xcb_connection_t* conn, xcb_pixmap_t pixmap) {
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&free)> geometry(
        xcb_get_geometry_reply(conn, xcb_get_geometry(conn, pixmap), nullptr), &free);
    if (!geometry || geometry->depth != 1)
        return std::nullopt;
    std::unique_ptr<xcb_get_image_reply_t, decltype(&free)> image(
        xcb_get_image_reply(conn,
                            xcb_get_image(conn, XCB_IMAGE_FORMAT_XY_PIXMAP, pixmap, 0, 0, geometry->width,
                                          geometry->height, 1),
                            nullptr),
        &free);
    if (!image)
        return std::nullopt;
    const xcb_setup_t* setup = xcb_get_setup(conn);
    const int pad = setup->bitmap_format_scanline_pad;
    const int stride = (geometry->width + pad - 1) / pad * pad / 8;
    const uint8_t* data = xcb_get_image_data(image.get());
    if (xcb_get_image_data_length(image.get()) < stride * geometry->height)
        return std::nullopt;
    const bool lsbFirst = setup->bitmap_format_bit_order == XCB_IMAGE_ORDER_LSB_FIRST;
    const int unit = setup->bitmap_format_scanline_unit / 8;
    const bool swapUnits = (setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) != lsbFirst;
    Shape shape{geometry->width, geometry->height, {}};
    for (int y = 0; y < shape.height; ++y) {
        for (int x = 0; x < shape.width; ++x) {
            int byte = x / 8;
            if (swapUnits)
                byte = byte / unit * unit + (unit - 1 - byte % unit);
            const uint8_t bits = data[y * stride + byte];
            shape.opaque.push_back(lsbFirst ? (bits >> (x % 8)) & 1 : (bits >> (7 - x % 8)) & 1);
        }
    }
    return shape;
}

// The shape WM_HINTS gives the window's icon: its mask, else the whole pixmap.
std::optional<Shape> HintedShape(XSession& session, xcb_window_t window) {
    const std::vector<uint32_t> hints = session.Property32(window, "WM_HINTS");
    constexpr uint32_t kIconPixmap = 1u << 2, kIconMask = 1u << 5;
    if (hints.size() < 9 || !(hints[0] & kIconPixmap))
        return std::nullopt;
    if (hints[0] & kIconMask)
        return ReadBitmap(session.Conn(), hints[7]);
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&free)> geometry(
        xcb_get_geometry_reply(session.Conn(), xcb_get_geometry(session.Conn(), hints[3]), nullptr), &free);
    if (!geometry)
        return std::nullopt;
    return Shape{geometry->width, geometry->height,
                 std::vector<bool>(size_t(geometry->width) * geometry->height, true)};
}

// The icon as the header shows it: which of its 16 x 16 palette indices are opaque.
Shape Reduced(const platform::ArgbImage& image) {
    Shape shape{kSide, kSide, {}};
    const std::optional<std::vector<uint8_t>> indices = platform::IconToPalette(image, kSide);
    if (indices)
        for (uint8_t index : *indices)
            shape.opaque.push_back(index != B_TRANSPARENT_MAGIC_CMAP8);
    return shape;
}

// How well `reduced` shows `source`: the share of the source's opaque pixels
// whose reduced pixel is opaque, and the reduced pixels made opaque where the
// source area they cover holds none.
struct Likeness {
    double kept = 0;
    int invented = 0;
};

Likeness Compare(const Shape& source, const Shape& reduced) {
    Likeness out;
    if (reduced.opaque.size() != size_t(kSide) * kSide || source.Count() == 0)
        return Likeness{0, kSide * kSide};
    int kept = 0;
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < source.width; ++x)
            if (source.opaque[size_t(y) * source.width + x])
                kept += reduced.opaque[size_t(y * kSide / source.height) * kSide + x * kSide / source.width];
    out.kept = double(kept) / source.Count();
    for (int ty = 0; ty < kSide; ++ty) {
        for (int tx = 0; tx < kSide; ++tx) {
            if (!reduced.opaque[size_t(ty) * kSide + tx])
                continue;
            bool any = false;
            // Every source pixel the target pixel overlaps, even in part.
            for (int y = ty * source.height / kSide; y < ((ty + 1) * source.height + kSide - 1) / kSide; ++y)
                for (int x = tx * source.width / kSide; x < ((tx + 1) * source.width + kSide - 1) / kSide;
                     ++x)
                    any = any || source.opaque[size_t(y) * source.width + x];
            out.invented += !any;
        }
    }
    return out;
}

std::string Picture(const Shape& shape) {
    std::string out;
    for (int y = 0; y < shape.height; ++y) {
        for (int x = 0; x < shape.width; ++x)
            out += shape.opaque[size_t(y) * shape.width + x] ? '#' : '.';
        out += '\n';
    }
    return out;
}

class RealIcons : public testing::Test {
protected:
    void SetUp() override {
        session_ = std::make_unique<XSession>();
        ASSERT_TRUE(session_->Ok()) << session_->Error();
        std::string error;
        desktop_ = X11Desktop::Connect(session_->Display().c_str(), &error);
        ASSERT_TRUE(desktop_) << error;
    }
    void TearDown() override {
        desktop_.reset();
        session_.reset();
    }

    // Starts a program and waits until the desktop knows its window's team.
    xcb_window_t Started(const std::vector<std::string>& argv, const std::string& instance) {
        session_->Start(argv);
        std::vector<xcb_window_t> windows;
        EXPECT_TRUE(
            session_->WaitFor([&] { return !(windows = session_->ClientsOfClass(instance)).empty(); }, 20))
            << argv[0] << " did not show a window";
        if (windows.empty())
            return 0;
        EXPECT_TRUE(
            Eventually([&] { return desktop_->Describe(static_cast<int32_t>(windows[0])).has_value(); }));
        return windows[0];
    }
    bool Eventually(const std::function<bool()>& check, double seconds = 20) {
        return trelin_test::UntilMirror(*desktop_, check, seconds);
    }
    // The team of a mirrored window (-1: not mirrored).
    int32_t TeamOfWindow(xcb_window_t window) {
        auto d = desktop_->Describe(static_cast<int32_t>(window));
        return d ? d->team : -1;
    }

    std::unique_ptr<XSession> session_;
    std::unique_ptr<X11Desktop> desktop_;
};

// xlogo and xterm draw their icons into pixmaps named by WM_HINTS (xterm
// also publishes the same picture as _NET_WM_ICON where the manager supports
// it); the header shows them, reduced, with their lines.
class PixmapIcon : public RealIcons, public testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(PixmapIcon, IsTheProgramsPictureReducedWithItsLines) {
    const std::vector<std::string>& argv = GetParam();
    const std::string instance = argv[0];
    const xcb_window_t window = Started(argv, instance);
    ASSERT_NE(window, 0u);
    const std::optional<Shape> source = HintedShape(*session_, window);
    ASSERT_TRUE(source) << instance << " names no icon pixmap";
    ASSERT_GT(source->width, kSide) << "a pixmap this small needs no reduction";
    const std::optional<platform::ArgbImage> icon = desktop_->IconFor(TeamOfWindow(window));
    ASSERT_TRUE(icon);
    ASSERT_EQ(icon->width, source->width);
    ASSERT_EQ(icon->height, source->height);
    // The desktop's image is the program's: opaque exactly where the mask is set.
    Shape read{icon->width, icon->height, {}};
    for (uint32_t pixel : icon->pixels)
        read.opaque.push_back((pixel >> 24) != 0);
    EXPECT_EQ(read.opaque, source->opaque);

    const Shape reduced = Reduced(*icon);
    const Likeness likeness = Compare(*source, reduced);
    EXPECT_GE(likeness.kept, 0.8) << Picture(*source) << "\n" << Picture(reduced);
    EXPECT_EQ(likeness.invented, 0) << Picture(reduced);
}

INSTANTIATE_TEST_SUITE_P(Programs, PixmapIcon,
                         testing::Values(std::vector<std::string>{"xlogo"},
                                         std::vector<std::string>{"xterm"}),
                         [](const testing::TestParamInfo<std::vector<std::string>>& info) {
                             return info.param[0];
                         });

// The header shows the icon of the window that was activated, not of the
// team's top-most window (here one kept above, as a minimised or
// always-on-top window may be).
TEST_F(RealIcons, OfATeamTheActivatedWindowsIcon) {
    PropClient client(*session_);
    ASSERT_TRUE(client.Ok());
    constexpr uint32_t kActivated = 0xFF20C020, kOnTop = 0xFF2020C0;
    const xcb_window_t activated = client.NewWindow("act");
    const xcb_window_t onTop = client.NewWindow("top");
    ASSERT_TRUE(client.Send("icon act 16 16 " + std::to_string(kActivated)));
    ASSERT_TRUE(client.Send("icon top 16 16 " + std::to_string(kOnTop)));
    ASSERT_TRUE(client.Send("prop top _NET_WM_STATE ATOM 32 @_NET_WM_STATE_ABOVE"));
    // Mapped in this order, the one on top is also last in the client list.
    for (const char* name : {"act", "top"}) {
        ASSERT_TRUE(client.Send(std::string("map ") + name));
        const xcb_window_t w = std::string(name) == "act" ? activated : onTop;
        ASSERT_TRUE(session_->WaitFor([&] {
            auto list = session_->ClientList();
            return std::count(list.begin(), list.end(), w) > 0;
        })) << name
            << " was not managed";
    }
    // Asked again as long as the manager has not made it active (xfwm4 may
    // give the focus to the window it mapped last after the first request).
    ASSERT_TRUE(session_->ActivateAndWait(activated));
    ASSERT_TRUE(Eventually([&] { return desktop_->Describe(static_cast<int32_t>(onTop)).has_value(); }));
    const int32_t team = TeamOfWindow(activated);
    ASSERT_GE(team, 0);
    auto iconIs = [&](uint32_t colour) {
        auto icon = desktop_->IconFor(team);
        return icon && !icon->pixels.empty() &&
               std::all_of(icon->pixels.begin(), icon->pixels.end(), [&](uint32_t p) { return p == colour; });
    };
    EXPECT_TRUE(Eventually([&] { return iconIs(kActivated); }));
    // And it follows the activation to the other window.
    ASSERT_TRUE(session_->ActivateAndWait(onTop));
    EXPECT_TRUE(Eventually([&] { return iconIs(kOnTop); }));
}

}  // namespace
