// Desktop entries and the icon theme on a tree of our own: a temporary home,
// data and config folders with index.theme files, desktop entries, PNG and
// SVG files, good and broken. GIO reads the XDG variables once per process,
// so main() writes the tree and points them at it before any test runs.
#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "test_helpers.h"
#include "xdg.h"

namespace {

namespace fs = std::filesystem;
using platform::ArgbImage;
using platform::xdg::AppEntry;
using platform::xdg::AppQuery;
using trelin_test::PrintTo;

// Empty until main() fills it in, so a namespace-scope constant must not be built from it. The
// case lists further down may use it, because GoogleTest evaluates their parameters inside
// InitGoogleTest(), which main() calls afterwards.
std::string g_root;  // the tree's top folder

// Serves as the only folder in XDG_DATA_DIRS, so applications/ and icons/ below it are where
// entries and themes are looked for.
std::string Data() {
    return g_root + "/data";
}

void Write(const std::string& path, const std::string& text) {
    // An ofstream creates no folders, so the parents are made first and callers can name a path at
    // any depth.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A solid square PNG of one colour (0xAARRGGBB).
void Png(const std::string& path, int side, uint32_t argb) {
    fs::create_directories(fs::path(path).parent_path());
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
    cairo_t* cr = cairo_create(s);
    // SOURCE stores colour and alpha as given. Cairo keeps the pixels premultiplied and undoes
    // that when writing the PNG: 0x80FFFFFF is 0x80808080 in memory and 0x80FFFFFF again in the
    // file, which the "legacy" icon relies on.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                          (argb & 0xFF) / 255.0, (argb >> 24) / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
}

// The square fills the whole viewBox, so a rendering at any scale is one flat colour and Solid()
// can check every pixel.
std::string Svg(const std::string& fill) {
    return "<svg xmlns='http://www.w3.org/2000/svg' width='48' height='48' viewBox='0 0 48 48'>"
           "<rect x='0' y='0' width='48' height='48' fill='" +
           fill + "'/></svg>";
}

// Every entry gets the same Name=, and no case expects "N": the names shown come from the program
// or the id. The body has to end its own lines with a newline.
std::string Entry(const std::string& body) {
    return "[Desktop Entry]\nType=Application\nName=N\n" + body;
}

// GIO lists only entries whose program is there: the tree's own bin/ is
// first on PATH.
void Program(const std::string& path) {
    // The script is never run; it only has to exist and be executable. chmod sets the mode
    // exactly, whatever the umask took away when the file was created.
    Write(path, "#!/bin/sh\n");
    chmod(path.c_str(), 0755);
}

// Lays out programs, then desktop entries, then icon themes and broken files. The tests tell files
// apart by colour and size alone, so a new icon needs a colour or side that its rivals for the
// same name do not have.
void WriteTree() {
    // "hidden-bin", "gone" and "unterminated" exist on purpose: their entries must be turned down
    // for Hidden=, TryExec= and the open quote, not because the program is absent.
    for (const char* name : {"lower", "klass-bin", "noicon", "hidden-bin", "gone", "dev", "folder", "climb",
                             "relative", "fifo", "unterminated"})
        Program(g_root + "/bin/" + name);
    for (const char* name : {"flatpak", "mousepad", "envprog", "twin", "hugeprog", "quoteprog"})
        Program(g_root + "/bin/" + name);
    // These two lie outside bin/, so they are reachable only through the full path in Exec=, while
    // the tests ask for them by leaf name.
    Program(g_root + "/opt/tool/bin/tool-bin");
    Program(g_root + "/lib/x/runme");
    const std::string apps = Data() + "/applications/";
    Write(apps + "org.example.Tool.desktop",
          Entry("Exec=" + g_root + "/opt/tool/bin/tool-bin --flag %U\nIcon=tool-icon\n"));
    Write(apps + "absent.desktop", Entry("Exec=no-such-program-anywhere\nIcon=tool-icon\n"));
    Write(apps + "lower.desktop", Entry("Exec=lower\nIcon=lower-icon\n"));
    // Id, program and window class all differ, so a hit through "KlassThing" can only come from
    // StartupWMClass.
    Write(apps + "klass.desktop", Entry("Exec=klass-bin\nStartupWMClass=KlassThing\nIcon=klass-icon\n"));
    Write(apps + "noicon.desktop", Entry("Exec=noicon\n"));
    // The path is quoted and followed by an argument; the program expected from it is the leaf,
    // "runme".
    Write(apps + "launcher.desktop",
          Entry("Exec=\"" + g_root + "/lib/x/runme\" --new-window\nIcon=" + g_root + "/absolute.png\n"));
    Write(apps + "hidden.desktop", Entry("Exec=hidden-bin\nHidden=true\nIcon=tool-icon\n"));
    Write(apps + "missing-tryexec.desktop", Entry("Exec=gone\nTryExec=/nonexistent/gone\nIcon=tool-icon\n"));
    // The literal has 11 bytes; the length of 12 takes in its closing NUL, so the file holds a
    // zero byte as well as invalid UTF-8.
    Write(apps + "garbage.desktop", std::string("\x89\x01\x02[[[\n=\n\xff\xfe", 12));
    Write(apps + "unterminated.desktop", Entry("Exec=\"unterminated\nIcon=tool-icon\n"));
    // Icon= values that are no icon at all.
    Write(apps + "dev.desktop", Entry("Exec=dev\nIcon=/dev/zero\n"));
    Write(apps + "folder.desktop", Entry("Exec=folder\nIcon=/tmp\n"));
    Write(apps + "climb.desktop", Entry("Exec=climb\nIcon=../../../../etc/passwd\n"));
    Write(apps + "relative.desktop", Entry("Exec=relative\nIcon=icons/hicolor/16x16/apps/hi-only\n"));
    Write(apps + "fifo.desktop", Entry("Exec=fifo\nIcon=" + g_root + "/fifo.png\n"));
    // Entries as sandboxed applications install them: one launcher for all.
    Write(apps + "org.a.Calc.desktop",
          Entry("Exec=flatpak run --branch=stable --arch=x86_64 --command=calc-bin org.a.Calc\n"
                "Icon=org.a.Calc\n"));
    // The command line goes on after the app id with file-forwarding marks, which must not be
    // mistaken for the program: "browser" is expected.
    Write(apps + "org.b.Browser.desktop",
          Entry("Exec=flatpak run --command=browser --file-forwarding org.b.Browser @@u %U @@\n"
                "Icon=org.b.Browser\n"));
    // Without --command the name comes from the last component of the app id, here "Paint".
    Write(apps + "org.c.Paint.desktop", Entry("Exec=flatpak run org.c.Paint\nIcon=org.c.Paint\n"));
    // An entry named by reverse DNS whose program is the app id.
    Write(apps + "org.xfce.mousepad.desktop", Entry("Exec=mousepad %F\nIcon=org.xfce.mousepad\n"));
    // Finding "envprog" means stepping over two assignments and over -u together with its operand
    // FOO.
    Write(apps + "envrun.desktop", Entry("Exec=env LANG=C -u FOO GDK_BACKEND=x11 envprog --x\n"));
    // A shell command line names no single program, so the name falls back to the entry's id:
    // "org.d.Script.desktop" gives "Script".
    Write(apps + "org.d.Script.desktop", Entry("Exec=sh -c \"echo hi | cat\"\n"));
    // One program under two app ids, each with an icon of its own.
    Write(apps + "org.e.TwinA.desktop", Entry("Exec=twin --a\nIcon=twin-a\n"));
    Write(apps + "org.e.TwinB.desktop", Entry("Exec=twin --b\nIcon=twin-b\n"));
    // Hostile entries.
    Write(apps + "noexec.desktop", Entry("Icon=twin-a\n"));
    // Too long for a program to be read from it, yet the entry still counts: its id gives the name
    // "huge" and its Icon= gives the picture.
    Write(apps + "huge.desktop", Entry("Exec=hugeprog " + std::string(200000, 'x') + "\nIcon=twin-a\n"));
    Write(apps + "quoting.desktop", Entry("Exec=quoteprog \"a b\" 'c'\"d\" \\\\ \"%%\"\n"));
    Write(apps + "flatpak-bare.desktop", Entry("Exec=flatpak run\n"));
    // Nobody ever writes to this FIFO, so a plain blocking open for reading would wait forever.
    mkfifo((g_root + "/fifo.png").c_str(), 0600);

    // No theme folder has a size of 20, so a 20-pixel result can only be this file.
    Png(g_root + "/absolute.png", 20, 0xFF123456);
    // Found through XDG_CONFIG_HOME; this is what makes "Bright" the user's theme in
    // ThemePlaces::FromEnvironment().
    Write(g_root + "/config/gtk-3.0/settings.ini", "[Settings]\ngtk-icon-theme-name=Bright\n");

    const std::string icons = Data() + "/icons/";
    // Bright inherits from Middle and from itself, and lists two folders outside the theme.
    // "../../outside" seen from icons/Bright is data/outside, where escaped.png really exists, so
    // a lookup that followed it would find something.
    Write(icons + "Bright/index.theme",
          "[Icon Theme]\nName=Bright\nInherits=Middle,Bright\n"
          "Directories=8x8/apps,16x16/apps,32x32/apps,scalable/apps,../../outside,/abs\n"
          "[8x8/apps]\nSize=8\nType=Fixed\n"
          "[16x16/apps]\nSize=16\nType=Fixed\n[32x32/apps]\nSize=32\nType=Fixed\n"
          "[scalable/apps]\nSize=48\nType=Scalable\nMinSize=8\nMaxSize=512\n"
          "[../../outside]\nSize=16\n[/abs]\nSize=16\n");
    // Inheriting from Bright closes the cycle that the lookup has to get out of.
    Write(icons + "Middle/index.theme",
          "[Icon Theme]\nName=Middle\nInherits=Bright\nDirectories=24x24/apps\n[24x24/apps]\nSize=24\n");
    // Neither Bright nor Middle inherits hicolor, so icons found here show that the lookup adds it
    // by itself as the last theme.
    Write(icons + "hicolor/index.theme",
          "[Icon Theme]\nName=Hicolor\nDirectories=16x16/apps,22x22/apps,48x48/apps,scalable/apps\n"
          "[16x16/apps]\nSize=16\nType=Threshold\n[22x22/apps]\nSize=22\nType=Threshold\n"
          "[48x48/apps]\nSize=48\nType=Threshold\n"
          "[scalable/apps]\nSize=48\nType=Scalable\nMinSize=1\nMaxSize=512\n");
    // Blue is the right answer and red the wrong one for this name.
    Png(icons + "Bright/16x16/apps/tool-icon.png", 16, 0xFF0000FF);
    Png(icons + "hicolor/16x16/apps/tool-icon.png", 16, 0xFFFF0000);  // hidden by Bright's
    // Green at 32 must win over the red file of exactly 16 in hicolor: the order of themes counts
    // before the distance in size.
    Png(icons + "Bright/32x32/apps/far.png", 32, 0xFF00FF00);
    Png(icons + "hicolor/16x16/apps/far.png", 16, 0xFFFF0000);  // the user's theme is asked first
    Png(icons + "Middle/24x24/apps/inherited.png", 24, 0xFF00FFFF);
    // A Fixed folder below the size asked (listed first) and one at it.
    Png(icons + "Bright/8x8/apps/fixed-sizes.png", 8, 0xFF00FF00);
    // For a request of 16 this folder is at distance 0 and the 8-pixel one at distance 8, though
    // the smaller is listed first.
    Png(icons + "Bright/16x16/apps/fixed-sizes.png", 16, 0xFF0000FF);
    // A broken file in a theme of the Inherits cycle (Bright -> Middle ->
    // Bright), a good one in hicolor.
    Write(icons + "Middle/24x24/apps/cyclic.png", "\x89PNG\r\n\x1a\nbroken");
    Png(icons + "hicolor/16x16/apps/cyclic.png", 16, 0xFF665544);
    Png(icons + "hicolor/48x48/apps/hi-only.png", 48, 0xFFFFFF00);
    // For a request of 16, 22 is 6 away and 48 is 32 away, so the blue file is the one expected.
    Png(icons + "hicolor/22x22/apps/sizes.png", 22, 0xFF0000FF);
    Png(icons + "hicolor/48x48/apps/sizes.png", 48, 0xFFFF0000);
    Write(icons + "Bright/scalable/apps/vector.svg", Svg("#00ff00"));
    Png(icons + "legacy.png", 32, 0x80FFFFFF);  // a base folder itself, like /usr/share/pixmaps
    // This and the next two lie in the base folder itself and not in a theme, so they are found
    // only after the themes have nothing by that name.
    Png(icons + "lower-icon.png", 16, 0xFF111111);
    Png(icons + "klass-icon.png", 16, 0xFF222222);
    Png(icons + "noicon.png", 16, 0xFF333333);  // found by the executable's name
    Png(icons + "hicolor/16x16/apps/org.a.Calc.png", 16, 0xFF0A0A0A);
    Png(icons + "hicolor/16x16/apps/org.b.Browser.png", 16, 0xFF0B0B0B);
    Png(icons + "hicolor/16x16/apps/org.c.Paint.png", 16, 0xFF0C0C0C);
    Png(icons + "hicolor/16x16/apps/org.xfce.mousepad.png", 16, 0xFF0D0D0D);
    Png(icons + "hicolor/16x16/apps/twin-a.png", 16, 0xFF0E0E0E);
    Png(icons + "hicolor/16x16/apps/twin-b.png", 16, 0xFF0F0F0F);
    // The dot belongs to the name: ".app" must not be cut off the way ".png" is.
    Png(icons + "hicolor/16x16/apps/unlisted.app.png", 16, 0xFF101010);  // an app id with no entry
    Png(Data() + "/outside/escaped.png", 16, 0xFFFFFFFF);  // reachable only through "../../outside"
    // Broken files in the user's theme, good ones further down.
    Write(icons + "Bright/16x16/apps/shadowed.png", "\x89PNG\r\n\x1a\nnot a png at all, not at all");
    // Reached only if loading goes on to the next candidate after Bright's file of the same name
    // fails to decode.
    Png(icons + "hicolor/16x16/apps/shadowed.png", 16, 0xFF445566);
    // Files no icon may come from.
    // Signature, IHDR's length and name, 2^31 - 1 by 2^31 - 1, 8-bit RGBA, a CRC.
    const std::string huge = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\0\0\x0d", 4) + "IHDR" +
                             std::string("\x7f\xff\xff\xff\x7f\xff\xff\xff", 8) +
                             std::string("\x08\x06\0\0\0", 5) + std::string(4, '\0');
    // At 4 bytes a pixel the claimed size comes to about 1.8e19 bytes, so the header has to be
    // turned down before any buffer is made for it.
    Write(icons + "hicolor/16x16/apps/huge-claim.png", huge + std::string(64, '\0'));
    // Twenty bytes are the signature (8), the chunk's length (4), its name (4) and the width (4):
    // the file ends in the middle of IHDR.
    Write(icons + "hicolor/16x16/apps/truncated.png", huge.substr(0, 20));
    Write(icons + "hicolor/scalable/apps/broken-svg.svg", "<svg xmlns='http://www.w3.org/2000/svg'><rect");
    // The length is given because the first byte is a NUL, which would otherwise end the string at
    // once.
    Write(icons + "hicolor/scalable/apps/not-svg.svg", std::string("\0\x01\x02\x03", 4));
    // Well formed but 100000000 units a side: the picture has to be scaled while rendering, never
    // drawn at its own size.
    Write(icons + "hicolor/scalable/apps/giant-svg.svg",
          "<svg xmlns='http://www.w3.org/2000/svg' width='100000000' height='100000000'>"
          "<rect width='100000000' height='100000000' fill='#ff0000'/></svg>");
    // The 8-byte signature and the cap plus one more make a file 9 bytes over the limit.
    Write(icons + "hicolor/16x16/apps/too-long.png",
          std::string("\x89PNG\r\n\x1a\n", 8) + std::string(platform::xdg::kMaxIconFileBytes + 1, 'x'));
}

// False for an empty optional, so callers can pass a load result straight in. The pixel count is
// compared too, because all_of is true for an empty vector. The multiplication is done in size_t
// to stay clear of int overflow.
bool Solid(const std::optional<ArgbImage>& image, int side, uint32_t argb) {
    return image && image->width == side && image->height == side &&
           image->pixels.size() == size_t(side) * side &&
           std::all_of(image->pixels.begin(), image->pixels.end(), [&](uint32_t p) { return p == argb; });
}

// ---- desktop entries

struct EntryCase {
    // This suite has no name generator, so its tests are numbered instead: "exact id" is the one
    // ending in /0.
    const char* label;
    // The app id, the WM class and the executable, in that order; an empty string means that part
    // is not known.
    AppQuery query;
    std::optional<AppEntry> expected;
};

class FindAppEntryTest : public testing::TestWithParam<EntryCase> {};

// Comparing has_value() with ASSERT stops the test on a mismatch, so c.expected is read below only
// when it holds an entry.
TEST_P(FindAppEntryTest, FindsTheEntryByIdThenWmClassThenExecutable) {
    const EntryCase& c = GetParam();
    const std::optional<AppEntry> found = platform::xdg::FindAppEntry(c.query);
    ASSERT_EQ(found.has_value(), c.expected.has_value());
    if (found) {
        EXPECT_EQ(found->id, c.expected->id);
        EXPECT_EQ(found->executable, c.expected->executable);
        EXPECT_EQ(found->icon, c.expected->icon);
    }
}

// The executable is the leaf of Exec's path: .../opt/tool/bin/tool-bin --flag %U gives "tool-bin".
const AppEntry kTool{"org.example.Tool.desktop", "tool-bin", "tool-icon"};
const AppEntry kKlass{"klass.desktop", "klass-bin", "klass-icon"};
const AppEntry kNoIcon{"noicon.desktop", "noicon", ""};

// Cases with two parts filled in settle precedence: the Tool id together with "KlassThing" must
// give Tool, and "KlassThing" with /usr/bin/noicon must give klass. Rejected entries are asked for
// by id and executable together, so neither way may reach them. "noicon\0x" is 8 bytes and must
// not match noicon.desktop by being cut at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindAppEntryTest,
    testing::Values(
        EntryCase{"exact id", {"org.example.Tool", "", ""}, kTool},
        EntryCase{"id lower-cased", {"Lower", "", ""}, AppEntry{"lower.desktop", "lower", "lower-icon"}},
        EntryCase{"StartupWMClass", {"", "KlassThing", ""}, kKlass},
        EntryCase{"the id before StartupWMClass", {"org.example.Tool", "KlassThing", ""}, kTool},
        EntryCase{"StartupWMClass before the executable", {"", "KlassThing", "/usr/bin/noicon"}, kKlass},
        EntryCase{"the executable's leaf as id", {"", "", "/usr/bin/noicon"}, kNoIcon},
        EntryCase{"the executable against Exec's program",
                  {"", "", "/home/u/bin/runme"},
                  AppEntry{"launcher.desktop", "runme", g_root + "/absolute.png"}},
        EntryCase{"the executable against a path in Exec", {"", "", "tool-bin"}, kTool},
        EntryCase{"hidden entries are not there", {"hidden", "", "hidden-bin"}, std::nullopt},
        EntryCase{"a missing TryExec", {"missing-tryexec", "", "gone"}, std::nullopt},
        EntryCase{"a program that is not there", {"absent", "", "no-such-program-anywhere"}, std::nullopt},
        EntryCase{"a garbage file", {"garbage", "", ""}, std::nullopt},
        EntryCase{"an Exec that does not parse", {"", "", "unterminated"}, std::nullopt},
        EntryCase{"nothing asked", {"", "", ""}, std::nullopt},
        EntryCase{"an id that climbs", {"../applications/org.example.Tool", "", ""}, std::nullopt},
        EntryCase{"an id with a slash", {"applications/noicon", "", ""}, std::nullopt},
        EntryCase{"an id with a NUL", {std::string("noicon\0x", 8), "", ""}, std::nullopt},
        EntryCase{"an id of invalid UTF-8", {"\xff\xfe", "", ""}, std::nullopt},
        EntryCase{"a megabyte id", {std::string(1 << 20, 'a'), std::string(1 << 20, 'b'), ""}, std::nullopt},
        EntryCase{"a StartupWMClass that matches nothing", {"", "NoSuchClass", ""}, std::nullopt},
        EntryCase{"an executable of dots", {"", "", "/usr/bin/.."}, std::nullopt}));

// What an app id stands for: the entry found, the name shown where no
// executable is known, and its icon.
struct IdentityCase {
    const char* label;
    std::string appId;
    std::string entryId;  // "" none
    // Falls back in steps: the program in Exec=, then the last component of the entry's id, then
    // the app id itself when there is no entry.
    std::string name;
    uint32_t icon;  // the 16 x 16 colour; 0: the generic icon
};

class IdentifyAppTest : public testing::TestWithParam<IdentityCase> {};

// The app id is given as the WM class too and the executable is left empty, so the name has to be
// worked out from the entry or the id. IconOfApp() returns a picture even when nothing is found,
// which is why 0 is checked against GenericIcon().
TEST_P(IdentifyAppTest, FindsTheEntryTheNameAndTheIcon) {
    const IdentityCase& c = GetParam();
    const platform::AppIdentity identity = platform::xdg::IdentifyApp({c.appId, c.appId, ""});
    EXPECT_EQ(identity.appId, c.appId);
    EXPECT_EQ(identity.entryId, c.entryId);
    EXPECT_EQ(identity.name, c.name);
    EXPECT_LE(identity.name.size(), platform::xdg::kMaxNameBytes);
    const ArgbImage icon = platform::xdg::IconOfApp(identity);
    if (c.icon == 0)
        EXPECT_EQ(icon.pixels, platform::xdg::GenericIcon().pixels);
    else
        EXPECT_TRUE(Solid(icon, 16, c.icon));
}

// "com.example.noicon" finds noicon.desktop by its last component, yet the generic icon is
// expected: with no executable in the query, noicon.png is not picked up. "Mousepad" must match
// the program "mousepad" despite its case. The climbing id finds no entry and is shown unchanged
// as the name.
INSTANTIATE_TEST_SUITE_P(
    Cases, IdentifyAppTest,
    testing::Values(
        IdentityCase{"sandboxed, --command", "org.a.Calc", "org.a.Calc.desktop", "calc-bin", 0xFF0A0A0A},
        IdentityCase{"sandboxed, the same launcher", "org.b.Browser", "org.b.Browser.desktop", "browser",
                     0xFF0B0B0B},
        IdentityCase{"sandboxed, no --command", "org.c.Paint", "org.c.Paint.desktop", "Paint", 0xFF0C0C0C},
        IdentityCase{"the program is the app id", "mousepad", "org.xfce.mousepad.desktop", "mousepad",
                     0xFF0D0D0D},
        IdentityCase{"the program in another case", "Mousepad", "org.xfce.mousepad.desktop", "mousepad",
                     0xFF0D0D0D},
        IdentityCase{"env before the program", "envrun", "envrun.desktop", "envprog", 0},
        IdentityCase{"a shell command line", "org.d.Script", "org.d.Script.desktop", "Script", 0},
        IdentityCase{"one program, the first app id", "org.e.TwinA", "org.e.TwinA.desktop", "twin",
                     0xFF0E0E0E},
        IdentityCase{"one program, the second app id", "org.e.TwinB", "org.e.TwinB.desktop", "twin",
                     0xFF0F0F0F},
        IdentityCase{"the last component as id", "com.example.noicon", "noicon.desktop", "noicon", 0},
        IdentityCase{"no entry: the app id, its theme icon", "unlisted.app", "", "unlisted.app", 0xFF101010},
        IdentityCase{"no entry, no icon", "no.such.application", "", "no.such.application", 0},
        IdentityCase{"a huge Exec: no program", "huge", "huge.desktop", "huge", 0xFF0E0E0E},
        IdentityCase{"an entry without Exec: no program", "noexec", "noexec.desktop", "noexec", 0xFF0E0E0E},
        IdentityCase{"odd quoting", "quoting", "quoting.desktop", "quoteprog", 0},
        IdentityCase{"a launcher and nothing after it", "flatpak-bare", "flatpak-bare.desktop",
                     "flatpak-bare", 0},
        IdentityCase{"an app id that climbs", "../applications/org.a.Calc", "", "../applications/org.a.Calc",
                     0},
        IdentityCase{"an empty app id", "", "", "", 0}),
    [](const testing::TestParamInfo<IdentityCase>& info) {
        // GoogleTest allows only letters, digits and underscores in these names and wants them
        // unique, so labels must still differ after the replacement: "sandboxed, --command"
        // becomes "sandboxed____command". The cast keeps isalnum from getting a negative char,
        // which is undefined.
        std::string name = info.param.label;
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(uint8_t(c)); }, '_');
        return name;
    });

// Applications that share a program or a launcher get their own entry and
// icon whichever is asked about first, and the same answer every time.
TEST(IdentifyApp, TheOrderOfQuestionsChangesNothing) {
    // Only the first pair spells out its type; the braced ones after it take theirs from that.
    for (const auto& [first, second] : {std::pair<std::string, std::string>{"org.a.Calc", "org.b.Browser"},
                                        {"org.b.Browser", "org.a.Calc"},
                                        {"org.e.TwinA", "org.e.TwinB"},
                                        {"org.e.TwinB", "org.e.TwinA"},
                                        {"mousepad", "org.xfce.mousepad"}}) {
        const platform::AppIdentity a = platform::xdg::IdentifyApp({first, first, ""});
        const platform::AppIdentity b = platform::xdg::IdentifyApp({second, second, ""});
        // Asking for first, second, then first again would expose an answer remembered by program
        // or launcher: Calc and Browser share "flatpak", the twins share "twin".
        const platform::AppIdentity again = platform::xdg::IdentifyApp({first, first, ""});
        EXPECT_EQ(a.entryId, again.entryId) << first;
        EXPECT_EQ(a.name, again.name) << first;
        EXPECT_EQ(platform::xdg::IconOfApp(a).pixels, platform::xdg::IconOfApp(again).pixels) << first;
        // "mousepad" and "org.xfce.mousepad" both lead to org.xfce.mousepad.desktop, so the checks
        // for a difference below would fail.
        if (first == "mousepad")
            continue;  // two app ids of one entry
        EXPECT_NE(a.entryId, b.entryId) << first << " " << second;
        EXPECT_NE(platform::xdg::IconOfApp(a).pixels, platform::xdg::IconOfApp(b).pixels)
            << first << " " << second;
    }
}

// Where the desktop knows the executable (X11), that is the name shown.
TEST(IdentifyApp, AKnownExecutableIsTheName) {
    // The entry alone would give "calc-bin" from --command; the known path wins and its leaf
    // "calc" is shown, while the full path stays in `executable`.
    const platform::AppIdentity identity =
        platform::xdg::IdentifyApp({"org.a.Calc", "org.a.Calc", "/app/bin/calc"});
    EXPECT_EQ(identity.entryId, "org.a.Calc.desktop");
    EXPECT_EQ(identity.name, "calc");
    EXPECT_EQ(identity.executable, "/app/bin/calc");
}

// The program a command line runs, through launchers.
struct CommandCase {
    const char* label;
    std::string exec;
    // Used only when the command line is a shell's -c text, to name the program after the entry:
    // "org.x.Thing.desktop" gives "Thing".
    std::string entryId;
    // Empty when no program can be told from the command line.
    std::string program;
};

class ProgramOfExecTest : public testing::TestWithParam<CommandCase> {};

TEST_P(ProgramOfExecTest, SeesThroughLaunchers) {
    const CommandCase& c = GetParam();
    EXPECT_EQ(platform::xdg::ProgramOfExec(c.exec, c.entryId), c.program);
}

// In "env -i -u NAME -C /tmp X=1 /opt/p/bin/prog a", -u and -C each take the next word and X=1 is
// an assignment, which leaves "prog". Launchers nest, so env into flatpak gives "z", but only to a
// limited depth: the long chain of env gives nothing. "prog " plus kMaxExecBytes is 5 bytes over
// the cap.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramOfExecTest,
    testing::Values(
        CommandCase{"plain", "/usr/bin/editor --new %F", "e.desktop", "editor"},
        CommandCase{"--command=", "flatpak run --branch=stable --command=/app/bin/x org.a.X", "", "x"},
        CommandCase{"--command apart", "flatpak run --command y org.a.Y", "", "y"},
        CommandCase{"--command at the end", "flatpak run --command", "", ""},
        CommandCase{"no --command", "flatpak run --arch=x86_64 org.gnu.Tool --flag", "", "Tool"},
        CommandCase{"flatpak without run", "flatpak --version", "", "flatpak"},
        CommandCase{"env", "env A=1 B=2 prog", "", "prog"},
        CommandCase{"env options", "env -i -u NAME -C /tmp X=1 /opt/p/bin/prog a", "", "prog"},
        CommandCase{"env into flatpak", "env X=1 flatpak run --command=z org.a.Z", "", "z"},
        CommandCase{"env alone", "env", "", ""},
        CommandCase{"env of assignments only", "env A=1 B=2", "", ""},
        CommandCase{"sh -c", "sh -c \"exec thing\"", "org.x.Thing.desktop", "Thing"},
        CommandCase{"bash -c", "/bin/bash -c 'a; b'", "plain.desktop", "plain"},
        CommandCase{"sh running a script", "sh /opt/run.sh", "", "sh"},
        CommandCase{"unterminated quote", "\"prog", "", ""}, CommandCase{"empty", "", "", ""},
        CommandCase{"only blanks", "   ", "", ""}, CommandCase{"a leaf of dots", "/usr/..", "", ""},
        CommandCase{"invalid UTF-8", "\xff\xfe --x", "", ""},
        CommandCase{"over the cap", "prog " + std::string(platform::xdg::kMaxExecBytes, 'x'), "", ""},
        CommandCase{"a name over the cap", std::string(300, 'n'), "", ""},
        CommandCase{"launchers in a loop", "env env env env env env env env env env prog", "", ""}),
    [](const testing::TestParamInfo<CommandCase>& info) {
        std::string name = info.param.label;
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(uint8_t(c)); }, '_');
        return name;
    });

// ---- the theme lookup

platform::xdg::ThemePlaces Places() {
    // Reads the variables main() has set and returns a value, so a test can change `theme` in its
    // own copy.
    return platform::xdg::ThemePlaces::FromEnvironment();
}

// The order is the order of search. WriteTree() makes neither home/.icons nor datahome/icons, so
// folders are listed without regard to whether they exist. The last one belongs to the real
// system, so names meant to be missing must not occur there.
TEST(ThemePlaces, FromTheEnvironmentWithTheUsersTheme) {
    const auto places = Places();
    EXPECT_EQ(places.theme, "Bright");
    const std::vector<std::string> expected{g_root + "/home/.icons", g_root + "/datahome/icons",
                                            Data() + "/icons", "/usr/share/pixmaps"};
    EXPECT_EQ(places.baseDirs, expected);
}

struct FileCase {
    const char* label;
    std::string name;
    std::string expected;  // under data/icons/, "" for none
};

class FindIconFileTest : public testing::TestWithParam<FileCase> {};

TEST_P(FindIconFileTest, PicksTheFileTheThemeLookupPicks) {
    const FileCase& c = GetParam();
    const std::optional<std::string> found = platform::xdg::FindIconFile(c.name, 16, Places());
    // Dereferencing `found` in the message is fine: GoogleTest evaluates it only on failure, and
    // this check fails only when there is a value.
    if (c.expected.empty())
        EXPECT_FALSE(found.has_value()) << *found;
    else
        EXPECT_EQ(found.value_or("(none)"), Data() + "/icons/" + c.expected);
}

// The names holding a slash or dots point at files or folders that exist, so an empty result shows
// that the name itself was refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindIconFileTest,
    testing::Values(FileCase{"the user's theme before hicolor", "tool-icon",
                             "Bright/16x16/apps/tool-icon.png"},
                    FileCase{"the user's theme even at another size", "far", "Bright/32x32/apps/far.png"},
                    FileCase{"its Inherits", "inherited", "Middle/24x24/apps/inherited.png"},
                    FileCase{"then hicolor", "hi-only", "hicolor/48x48/apps/hi-only.png"},
                    FileCase{"the size nearest 16", "sizes", "hicolor/22x22/apps/sizes.png"},
                    FileCase{"a Fixed folder at the size before a smaller one", "fixed-sizes",
                             "Bright/16x16/apps/fixed-sizes.png"},
                    FileCase{"a scalable folder", "vector", "Bright/scalable/apps/vector.svg"},
                    FileCase{"the base folder itself", "legacy", "legacy.png"},
                    FileCase{"a folder outside the theme is never searched", "escaped", ""},
                    FileCase{"an unknown name", "no-such-icon", ""}, FileCase{"empty", "", ""},
                    FileCase{"dot-dot", "..", ""}, FileCase{"a path", "16x16/apps/tool-icon", ""},
                    FileCase{"climbing", "../hicolor/16x16/apps/tool-icon", ""}));

TEST(FindIconFile, ACycleOfInheritsEnds) {
    auto places = Places();
    // hi-only exists in hicolor alone, so the lookup has to get through the whole cycle and out
    // again before it finds the file.
    places.theme = "Middle";  // Middle -> Bright -> Middle, Bright
    EXPECT_EQ(platform::xdg::FindIconFile("hi-only", 16, places).value_or(""),
              Data() + "/icons/hicolor/48x48/apps/hi-only.png");
}

// Each theme of a cycle is read once: the broken file in Middle stands once
// among the files tried, so hicolor's good one is still reached. Read again
// at every level down to the depth cap, its copies would use up the tries.
TEST(LoadIcon, AThemeInACycleOfInheritsIsReadOnce) {
    EXPECT_TRUE(Solid(platform::xdg::LoadIcon("cyclic", 16), 16, 0xFF665544));
}

TEST(FindIconFile, AThemeNameThatIsAPathIsNoTheme) {
    auto places = Places();
    // Joined to data/icons this path does lead to Bright's folder. Getting hicolor's red file and
    // not Bright's blue one shows the name was refused before it was used as a path.
    places.theme = "../icons/Bright";
    EXPECT_EQ(platform::xdg::FindIconFile("tool-icon", 16, places).value_or(""),
              Data() + "/icons/hicolor/16x16/apps/tool-icon.png");
}

// ---- loading

struct LoadCase {
    const char* label;
    // A theme icon name, with or without an extension, or an absolute path, as Icon= may hold.
    std::string icon;
    int side;  // 0: nothing
    uint32_t argb;
};

class LoadIconTest : public testing::TestWithParam<LoadCase> {};

// The size asked is 16 throughout, but a PNG comes back at its own size: "legacy" is 32 and the
// absolute one 20. An SVG is drawn at three times the request, 48.
TEST_P(LoadIconTest, GivesThePixelsOrNothing) {
    const LoadCase& c = GetParam();
    const auto image = platform::xdg::LoadIcon(c.icon, 16);
    if (c.side == 0)
        EXPECT_FALSE(image.has_value()) << image->width << " x " << image->height;
    else
        EXPECT_TRUE(Solid(image, c.side, c.argb));
}

// "shadowed" must skip Bright's broken file and give hicolor's. The files that cannot be used have
// no good copy elsewhere, so nothing at all is expected for them.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadIconTest,
    testing::Values(LoadCase{"a theme PNG", "tool-icon", 16, 0xFF0000FF},
                    LoadCase{"an extension written in the entry", "tool-icon.png", 16, 0xFF0000FF},
                    LoadCase{"an absolute path", g_root + "/absolute.png", 20, 0xFF123456},
                    LoadCase{"an SVG rendered at three times the size asked", "vector", 48, 0xFF00FF00},
                    LoadCase{"half alpha unpremultiplied", "legacy", 32, 0x80FFFFFF},
                    LoadCase{"a broken file does not hide a good one", "shadowed", 16, 0xFF445566},
                    LoadCase{"a PNG claiming 2^31 a side", "huge-claim", 0, 0},
                    LoadCase{"a truncated PNG", "truncated", 0, 0},
                    LoadCase{"a file over the cap", "too-long", 0, 0},
                    LoadCase{"a broken SVG", "broken-svg", 0, 0}, LoadCase{"binary as SVG", "not-svg", 0, 0},
                    LoadCase{"a device", "/dev/zero", 0, 0}, LoadCase{"a folder", "/tmp", 0, 0},
                    LoadCase{"a relative path", "icons/hicolor/16x16/apps/hi-only", 0, 0},
                    LoadCase{"nothing", "", 0, 0}));

TEST(LoadIcon, AGiantSvgIsRenderedAtThreeTimesTheSizeAsked) {
    // The file says 100000000 a side; asked for 16 it must come out at 3 * 16 = 48, still filled
    // to the edges.
    EXPECT_TRUE(Solid(platform::xdg::LoadIcon("giant-svg", 16), 3 * 16, 0xFFFF0000));
    // Never past the cap on a side, whatever size is asked for.
    EXPECT_TRUE(Solid(platform::xdg::LoadIcon("giant-svg", platform::xdg::kMaxIconFileSide),
                      platform::xdg::kMaxIconFileSide, 0xFFFF0000));
}

// Whether a library whose file name starts with `name` is mapped into this
// process.
bool Mapped(const std::string& name) {
    // A line of maps ends in the file's path, so the text after the last slash is the file name;
    // lines without a slash, such as [heap], are passed over. Only the start is compared, so
    // "librsvg-2.so" also matches names with a version after it.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const size_t slash = line.rfind('/');
        if (slash != std::string::npos && line.compare(slash + 1, name.size(), name) == 0)
            return true;
    }
    return false;
}

// Each test runs in a process of its own, so this one sees librsvg arrive.
TEST(LoadIcon, LibrsvgIsLoadedWhenTheFirstSvgIsDrawnAndNotBefore) {
    // Were the library mapped already, the checks below would prove nothing, so the test stops
    // here. The PNG has to be loaded before the SVG for the same reason.
    ASSERT_FALSE(Mapped("librsvg-2.so")) << "loaded at start";
    EXPECT_TRUE(Solid(platform::xdg::LoadIcon("tool-icon", 16), 16, 0xFF0000FF));
    EXPECT_FALSE(Mapped("librsvg-2.so")) << "loaded for a PNG";
    EXPECT_TRUE(Solid(platform::xdg::LoadIcon("vector", 16), 48, 0xFF00FF00));
    EXPECT_TRUE(Mapped("librsvg-2.so"));
    EXPECT_TRUE(Solid(platform::xdg::LoadIcon("vector", 16), 48, 0xFF00FF00));  // and again, loaded once
}

TEST(LoadIcon, AFifoIsNoIconAndDoesNotBlock) {
    // If the loader ever opened the FIFO in blocking mode, this would show as a hang and not as a
    // failed check.
    EXPECT_FALSE(platform::xdg::LoadIcon(g_root + "/fifo.png", 16).has_value());
}

// ---- the whole chain

struct AppIconCase {
    const char* label;
    AppQuery query;
    // An image is expected at its own size here too, so this is the side of the file and not the
    // 16 asked for.
    int side;  // 0: nothing
    uint32_t argb;
};

class AppIconTest : public testing::TestWithParam<AppIconCase> {};

// AppIcon() gives nothing when it finds nothing, unlike IconOfApp(), which puts the generic icon
// in its place.
TEST_P(AppIconTest, TheEntrysIconElseTheExecutablesName) {
    const AppIconCase& c = GetParam();
    const auto image = platform::xdg::AppIcon(c.query, 16);
    if (c.side == 0)
        EXPECT_FALSE(image.has_value());
    else
        EXPECT_TRUE(Solid(image, c.side, c.argb));
}

// /usr/bin/runme goes by way of launcher.desktop to its absolute 20-pixel icon. An entry with no
// Icon= falls back to the executable's name, so /bin/noicon gives noicon.png; without an entry the
// executable's leaf or the id is tried as an icon name. The entries with an unusable Icon= have no
// icon under their own name either.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppIconTest,
    testing::Values(
        AppIconCase{"an app id's entry", {"org.example.Tool", "org.example.Tool", ""}, 16, 0xFF0000FF},
        AppIconCase{"a WM class's entry", {"KlassThing", "KlassThing", "/x/y"}, 16, 0xFF222222},
        AppIconCase{"an entry's absolute icon", {"", "", "/usr/bin/runme"}, 20, 0xFF123456},
        AppIconCase{"an entry without icon: the executable's name", {"", "", "/bin/noicon"}, 16, 0xFF333333},
        AppIconCase{"no entry: the executable's name", {"", "", "/usr/bin/hi-only"}, 48, 0xFFFFFF00},
        AppIconCase{"no entry: the id", {"vector", "", ""}, 48, 0xFF00FF00},
        AppIconCase{"an Icon= of /dev/zero", {"dev", "", ""}, 0, 0},
        AppIconCase{"an Icon= that climbs", {"climb", "", ""}, 0, 0},
        AppIconCase{"an Icon= that is a FIFO", {"fifo", "", ""}, 0, 0},
        AppIconCase{"nothing known", {"nobody", "Nobody", "/usr/bin/nobody"}, 0, 0}));

TEST(GenericIcon, IsASixteenSquareWithTransparentCorners) {
    const ArgbImage icon = platform::xdg::GenericIcon();
    // With a width of 16, the 256 pixels checked next also settle the height. Both are ASSERTs
    // because the pixels are indexed afterwards.
    ASSERT_EQ(icon.width, 16);
    ASSERT_EQ(icon.pixels.size(), 256u);
    EXPECT_EQ(icon.pixels[0] >> 24, 0u);
    // Index 136 is row 8, column 8, just past the middle of the square, and must be fully opaque.
    EXPECT_EQ(icon.pixels[8 * 16 + 8] >> 24, 0xFFu);
}

}  // namespace

// The order matters: the folder's name first, then the tree, then the variables, then GoogleTest,
// and no call into GIO before the variables are set.
int main(int argc, char** argv) {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/trelin-xdg-XXXXXX";
    if (!mkdtemp(dir))
        return 1;
    g_root = dir;
    WriteTree();
    // The old PATH stays behind the tree's bin/, because some entries run sh and env, which the
    // tree does not provide.
    setenv("PATH", (g_root + "/bin:" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin")).c_str(), 1);
    setenv("HOME", (g_root + "/home").c_str(), 1);
    setenv("XDG_DATA_HOME", (g_root + "/datahome").c_str(), 1);
    // Replaces the system's data folders instead of adding to them, so entries and themes
    // installed on the machine cannot change a result.
    setenv("XDG_DATA_DIRS", Data().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (g_root + "/config").c_str(), 1);
    // This folder is never created, which keeps the machine's own settings.ini from being read.
    setenv("XDG_CONFIG_DIRS", (g_root + "/no-config").c_str(), 1);
    // Builds the parameter lists, some of which contain g_root, so it cannot move above the lines
    // that set it.
    testing::InitGoogleTest(&argc, argv);
    // Kept in a variable so that the tree can be removed before the result is returned.
    const int status = RUN_ALL_TESTS();
    fs::remove_all(g_root);
    return status;
}
