// The private GNOME Shell and the calls on its session bus.
#include "gnome_session.h"

#include <cairo.h>
#include <gio/gio.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>

#ifndef TRELIN_GNOME_EXTENSION_DIR
// Taken when the build defines no folder. It is relative, so it depends on the directory the tests
// run in; the two below are relative too.
#define TRELIN_GNOME_EXTENSION_DIR "gnome-shell/imports"
#endif
#ifndef TRELIN_GNOME_KEPT_WINDOW
#define TRELIN_GNOME_KEPT_WINDOW "kept_window.js"
#endif
#ifndef TRELIN_GNOME_TEST_EXTENSION_DIR
#define TRELIN_GNOME_TEST_EXTENSION_DIR "trelin-test@trelin.org"
#endif

namespace trelin_test {

namespace {

using Variant = std::unique_ptr<GVariant, decltype(&g_variant_unref)>;

// Takes over a full reference, such as Call returns, and drops it at the end of the scope. Null is
// fine: unique_ptr does not run its deleter then, so callers test the result afterwards.
Variant Own(GVariant* v) {
    return Variant(v, &g_variant_unref);
}

// The test extension is loaded whatever the options say, because the constructor waits for its
// Ready, and input, screenshots and window lists go through it.
WaylandSession::Options ShellOptions(const GnomeSession::Options& options) {
    WaylandSession::Options shell;
    shell.compositor = "gnome";
    shell.startSeconds = options.startSeconds;
    if (options.trelinExtension)
        shell.shellExtensions.push_back(TrelinExtensionFolder());
    shell.shellExtensions.push_back(TestExtensionFolder());
    return shell;
}

constexpr const char* kTestName = "org.trelin.Test";
constexpr const char* kTestPath = "/org/trelin/Test";
constexpr const char* kTestInterface = "org.trelin.Test1";

}  // namespace

std::string TrelinExtensionFolder() {
    return std::string(TRELIN_GNOME_EXTENSION_DIR) + "/" + kTrelinExtensionUuid;
}

std::string TestExtensionFolder() {
    return TRELIN_GNOME_TEST_EXTENSION_DIR;
}

GnomeSession::GnomeSession() : GnomeSession(Options{}) {}

// The session starts first, in the initializer, then the bus connection, then the wait for the
// extensions. The first step that fails leaves its reason in error_ and skips the rest.
GnomeSession::GnomeSession(const Options& options) : wayland_(ShellOptions(options)) {
    if (!wayland_.Ok()) {
        error_ = wayland_.Error();
        return;
    }
    if (!Connect(20))
        return;
    // The driver up and the overview gone; ours enabled, its name on the bus.
    std::string seen = "the driver never answered";
    // The deadline is looked at between checks, and one check may spend 5 seconds in each of its
    // calls, so the wait can run somewhat past startSeconds. `seen` keeps what the last checks
    // were held up by, for the error text.
    const bool ready = WaitUntil(
        [&] {
            Variant reply = Own(Call(kTestName, kTestPath, kTestInterface, "Ready", nullptr, "(b)", 5));
            if (!reply)
                return false;
            gboolean up = FALSE;
            g_variant_get(reply.get(), "(b)", &up);
            if (!up) {
                seen = "the overview still shown or the shell starting";
                // Asked again in each round until Ready reports true, since a shell that is still
                // starting may not act on the first request.
                Call(kTestName, kTestPath, kTestInterface, "HideOverview", nullptr, nullptr, 5);
                return false;
            }
            seen = "trelin's name not on the bus";
            // Without trelin's extension nobody is expected to take its name, so the driver being
            // ready is enough.
            return !options.trelinExtension || NameHasOwner(kTrelinBusName);
        },
        options.startSeconds, [] { (void)poll(nullptr, 0, 100); });
    // A state of -1 means that the shell gave no answer about the extension, or an answer without
    // a state.
    if (!ready)
        error_ = "gnome-shell started, but its extensions did not come up (trelin's state " +
                 std::to_string(ExtensionState(kTrelinExtensionUuid).value_or(-1)) + ", the driver's " +
                 std::to_string(ExtensionState("trelin-test@trelin.org").value_or(-1)) + "; " + seen +
                 "); the shell's log ends: " + wayland_.LogTail(8);
}

// This body runs before the members are destroyed, so the connection is closed while the session
// in wayland_ still stands.
GnomeSession::~GnomeSession() {
    if (bus_) {
        g_dbus_connection_close_sync(bus_, nullptr, nullptr);
        g_object_unref(bus_);
    }
}

bool GnomeSession::Connect(double seconds) {
    // The bus answers as soon as dbus-run-session started it; retried for a
    // loaded machine.
    GError* error = nullptr;
    const bool up = WaitUntil(
        [&] {
            // GLib wants an empty error at the start of a call, so the last attempt's is cleared
            // first. The final attempt's stays for the message below.
            g_clear_error(&error);
            bus_ = g_dbus_connection_new_for_address_sync(
                wayland_.SessionBus().c_str(),
                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, &error);
            return bus_ != nullptr;
        },
        seconds, [] { (void)poll(nullptr, 0, 100); });
    if (!up)
        error_ = "cannot connect to the shell's session bus: " + std::string(error ? error->message : "?");
    g_clear_error(&error);
    // With exit-on-close set, GDBus would end the whole test process when the bus goes away, as it
    // may after KillShell.
    if (bus_)
        g_dbus_connection_set_exit_on_close(bus_, FALSE);
    return up;
}

// Returns a reply the caller must release, or null for any failure: no connection, an error from
// the other side, a timeout, or a reply not of `replyType`. The error's text is dropped. It blocks
// for at most about `seconds`.
GVariant* GnomeSession::Call(const char* destination, const char* path, const char* interface,
                             const char* method, GVariant* parameters, const char* replyType,
                             double seconds) {
    if (!bus_) {
        // A sent call consumes floating parameters, as g_variant_new makes them. Sinking and
        // releasing them here keeps that the same without a connection, so callers never free what
        // they pass.
        if (parameters)
            g_variant_unref(g_variant_ref_sink(parameters));
        return nullptr;
    }
    GError* error = nullptr;
    // Without auto-start, a call to a name nobody owns fails instead of making the bus launch a
    // service. The timeout is in milliseconds: 5 seconds become 5000.
    GVariant* reply = g_dbus_connection_call_sync(bus_, destination, path, interface, method, parameters,
                                                  replyType ? G_VARIANT_TYPE(replyType) : nullptr,
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                  static_cast<int>(seconds * 1000), nullptr, &error);
    g_clear_error(&error);
    return reply;
}

std::optional<int> GnomeSession::ExtensionState(const std::string& uuid) {
    Variant reply = Own(Call("org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell.Extensions",
                             "GetExtensionInfo", g_variant_new("(s)", uuid.c_str()), "(a{sv})"));
    if (!reply)
        return std::nullopt;
    Variant info = Own(g_variant_get_child_value(reply.get(), 0));
    // Looked up as a double and then cut to an int; a state stored under another type counts as
    // missing.
    double state = 0;
    if (!g_variant_lookup(info.get(), "state", "d", &state))
        return std::nullopt;
    return static_cast<int>(state);
}

// Nothing means that the shell did not answer; an empty string means that it answered without an
// error text.
std::optional<std::string> GnomeSession::ExtensionError(const std::string& uuid) {
    Variant reply = Own(Call("org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell.Extensions",
                             "GetExtensionInfo", g_variant_new("(s)", uuid.c_str()), "(a{sv})"));
    if (!reply)
        return std::nullopt;
    Variant info = Own(g_variant_get_child_value(reply.get(), 0));
    const char* error = nullptr;
    if (!g_variant_lookup(info.get(), "error", "&s", &error))
        return std::string();
    return std::string(error ? error : "");
}

std::string GnomeSession::ShellVersion() {
    Variant reply = Own(Call("org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Get",
                             g_variant_new("(ss)", "org.gnome.Shell", "ShellVersion"), "(v)"));
    if (!reply)
        return {};
    Variant value = Own(g_variant_get_child_value(reply.get(), 0));
    // Two layers come off: the reply "(v)" holds a variant as its child, and that variant holds
    // the string itself.
    Variant inner = Own(g_variant_get_variant(value.get()));
    if (!g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_STRING))
        return {};
    return g_variant_get_string(inner.get(), nullptr);
}

bool GnomeSession::SetExtensionEnabled(const std::string& uuid, bool enabled) {
    Variant reply = Own(Call("org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell.Extensions",
                             enabled ? "EnableExtension" : "DisableExtension",
                             g_variant_new("(s)", uuid.c_str()), "(b)"));
    // Stays FALSE when the call fails, so false covers both no answer and the shell's own refusal.
    gboolean done = FALSE;
    if (reply)
        g_variant_get(reply.get(), "(b)", &done);
    return done;
}

bool GnomeSession::NameHasOwner(const std::string& name) {
    Variant reply = Own(Call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                             "NameHasOwner", g_variant_new("(s)", name.c_str()), "(b)", 5));
    gboolean has = FALSE;
    if (reply)
        g_variant_get(reply.get(), "(b)", &has);
    return has;
}

uint32_t GnomeSession::ShellPid() {
    Variant reply =
        Own(Call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                 "GetConnectionUnixProcessID", g_variant_new("(s)", "org.gnome.Shell"), "(u)", 5));
    uint32_t pid = 0;
    if (reply)
        g_variant_get(reply.get(), "(u)", &pid);
    return pid;
}

bool GnomeSession::KillShell() {
    const uint32_t pid = ShellPid();
    // The test for 0, which ShellPid gives when it finds no owner, matters: kill() with pid 0
    // would signal the test's own process group.
    return pid > 0 && kill(static_cast<pid_t>(pid), SIGKILL) == 0;
}

// The driver's answer is an empty tuple, which is still a non-null reply, so true means that the
// call was answered. Button works the same way.
bool GnomeSession::Move(double x, double y) {
    return Own(Call(kTestName, kTestPath, kTestInterface, "Move", g_variant_new("(dd)", x, y), "()")) !=
           nullptr;
}

bool GnomeSession::Button(int button, bool pressed) {
    return Own(Call(kTestName, kTestPath, kTestInterface, "Button",
                    g_variant_new("(ub)", static_cast<uint32_t>(button), pressed ? TRUE : FALSE), "()")) !=
           nullptr;
}

bool GnomeSession::Click(double x, double y, int button) {
    // Stops at the first call that fails, so no button is pressed when the pointer could not be
    // moved.
    return Move(x, y) && Button(button, true) && Button(button, false);
}

// The driver writes the area into a PNG file and this process reads it back once the call is
// answered. Nothing is returned when the call fails or the file cannot be loaded.
std::optional<Picture> GnomeSession::Read(int x, int y, int width, int height) {
    const std::string dir = wayland_.Dir() + "/shots";
    // Fails harmlessly from the second picture on, when the folder exists. The umask trims the
    // mode given here (0777 under 022 becomes 0755), which is why chmod follows.
    mkdir(dir.c_str(), 0777);
    chmod(dir.c_str(), 0777);  // the shell's user writes there
    // A new number for each picture, so a failed screenshot cannot be mistaken for an earlier
    // one's file.
    const std::string path = dir + "/" + std::to_string(++shots_) + ".png";
    Variant reply = Own(Call(kTestName, kTestPath, kTestInterface, "Screenshot",
                             g_variant_new("(iiiis)", x, y, width, height, path.c_str()), "()"));
    if (!reply)
        return std::nullopt;
    cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
    std::optional<Picture> picture;
    // Cairo reports a failed load through the surface's status, not by a null pointer, so the
    // surface is destroyed on both paths.
    if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(image);
        Picture p;
        p.width = cairo_image_surface_get_width(image);
        p.height = cairo_image_surface_get_height(image);
        // In bytes, and it may exceed 4 x the width, so each row's start is computed from it while
        // the copy is packed without gaps.
        const int stride = cairo_image_surface_get_stride(image);
        const unsigned char* data = cairo_image_surface_get_data(image);
        p.pixels.resize(static_cast<size_t>(p.width) * p.height);
        for (int row = 0; row < p.height; ++row) {
            const auto* line = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(row) * stride);
            // The mask drops the top byte, leaving the 0xRRGGBB that Picture holds: 0xFF336699
            // becomes 0x336699.
            for (int col = 0; col < p.width; ++col)
                p.pixels[static_cast<size_t>(row) * p.width + col] = line[col] & 0xFFFFFF;
        }
        picture = std::move(p);
    }
    cairo_surface_destroy(image);
    return picture;
}

// An empty list stands both for no windows and for a failed call.
std::vector<ShellWindow> GnomeSession::Windows() {
    std::vector<ShellWindow> out;
    Variant reply = Own(Call(kTestName, kTestPath, kTestInterface, "Windows", nullptr, "(a(tsuiiiibbbbu))"));
    if (!reply)
        return out;
    GVariantIter* iter = nullptr;
    g_variant_get(reply.get(), "(a(tsuiiiibbbbu))", &iter);
    guint64 id;
    const char* title;
    guint32 pid, layer;
    gint32 x, y, width, height;
    // GLib writes a whole int through each of these pointers, so they cannot be bools; the
    // comparisons with FALSE below turn them into bools.
    gboolean above, sticky, focused, minimized;
    // The order of the pointers must follow the format exactly, as nothing checks it at run time.
    // The title is lent by the reply, which outlives the loop.
    while (g_variant_iter_next(iter, "(t&suiiiibbbbu)", &id, &title, &pid, &x, &y, &width, &height, &above,
                               &sticky, &focused, &minimized, &layer))
        out.push_back({id, title, pid, x, y, width, height, above != FALSE, sticky != FALSE, focused != FALSE,
                       minimized != FALSE, layer});
    g_variant_iter_free(iter);
    return out;
}

std::optional<std::vector<int>> GnomeSession::WorkArea() {
    Variant reply = Own(Call(kTestName, kTestPath, kTestInterface, "WorkArea", nullptr, "((iiii))"));
    if (!reply)
        return std::nullopt;
    // Sized before the read, because g_variant_get writes straight into the four elements. The
    // doubled parentheses are a tuple within the reply's tuple.
    std::vector<int> area(4);
    g_variant_get(reply.get(), "((iiii))", &area[0], &area[1], &area[2], &area[3]);
    return area;
}

// With `keep` and x = 40 the program is given "40" and should say "kept"; without it, it is given
// "-" for x and should say "shown". Waiting for that line keeps the caller from going on before
// the program has reported.
Process GnomeSession::StartWindow(const std::string& title, int width, int height, int x, int y, bool keep) {
    // GDK_BACKEND makes GTK use Wayland rather than an X server, and NO_AT_BRIDGE keeps its
    // accessibility bridge out.
    Process p = wayland_.Start(
        {"gjs", TRELIN_GNOME_KEPT_WINDOW, title, std::to_string(width), std::to_string(height),
         keep ? std::to_string(x) : "-", std::to_string(y)},
        {.pipeStdin = true, .pipeStdout = true, .env = {{"GDK_BACKEND", "wayland"}, {"NO_AT_BRIDGE", "1"}}});
    std::optional<std::string> said = p.pid > 0 ? ReadLine(p.stdoutFd, 30) : std::nullopt;
    // A missing answer differs from both words, so it is reported here too. The process is
    // returned in any case, and the caller has to stop it.
    if (said != (keep ? "kept" : "shown"))
        std::fprintf(stderr, "kept_window %s: %s\n", title.c_str(), said ? said->c_str() : "no answer");
    return p;
}

// Asks the driver anew on each call, so the result is a copy of that moment. Of several windows
// with the same title the first listed is taken.
std::optional<ShellWindow> GnomeSession::WindowTitled(const std::string& title) {
    for (const ShellWindow& w : Windows()) {
        if (w.title == title)
            return w;
    }
    return std::nullopt;
}

std::optional<ShellLists> GnomeSession::Lists() {
    Variant reply = Own(Call(kTestName, kTestPath, kTestInterface, "Lists", nullptr, "(asasasass)"));
    if (!reply)
        return std::nullopt;
    ShellLists lists;
    // In the order of the reply's four string lists, since the loop pairs them by index; the
    // focused app follows as child 4.
    std::vector<std::string>* fields[] = {&lists.switcher, &lists.dash, &lists.overview, &lists.thumbnails};
    for (size_t i = 0; i < 4; ++i) {
        Variant list = Own(g_variant_get_child_value(reply.get(), i));
        gsize count = 0;
        // Allocates the array but lends the strings, which belong to `list`. So they are copied
        // before `list` goes, and g_free releases the array alone.
        const char** strings = g_variant_get_strv(list.get(), &count);
        for (gsize k = 0; k < count; ++k)
            fields[i]->push_back(strings[k]);
        g_free(strings);
    }
    Variant app = Own(g_variant_get_child_value(reply.get(), 4));
    lists.focusApp = g_variant_get_string(app.get(), nullptr);
    return lists;
}

}  // namespace trelin_test
