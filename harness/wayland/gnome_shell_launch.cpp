// How WaylandSession starts GNOME Shell: headless, Wayland only (no Xwayland,
// which would take the display :0), on a session bus and a system bus of its
// own (the shell ends at start without a system bus), both open to root as
// well as to the shell's user, so that a test's own process can call the
// shell. The extensions a test gives are copied into the user's folder and
// enabled through GSettings before the shell starts; animations are off.
#include <mntent.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "session_files.h"
#include "wl_session.h"

namespace trelin_test {

namespace {

using session_files::NoteSessionBus;
using session_files::Quote;
using session_files::WriteFile;

// A bus of the given type listening in `dir`; a session bus also starts the
// services the shell asks for (dconf, its notification daemon).
std::string BusConfig(const std::string& type, const std::string& dir) {
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>" +
           type +
           "</type>\n"
           "  <listen>unix:dir=" +
           dir +
           "</listen>\n"
           "  <auth>EXTERNAL</auth>\n" +
           (type == "session" ? "  <standard_session_servicedirs/>\n" : "") +
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "    <allow user=\"root\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
}

}  // namespace

std::string WaylandSession::GnomeCommand() {
    const std::string home = dir_ + "/home";
    const std::string extensions = home + "/.local/share/gnome-shell/extensions";
    std::error_code error;
    std::filesystem::create_directories(extensions, error);
    std::string enabled;
    for (const std::string& folder : options_.shellExtensions) {
        const std::string uuid = std::filesystem::path(folder).filename();
        std::filesystem::copy(folder, extensions + "/" + uuid, std::filesystem::copy_options::recursive,
                              error);
        if (error) {
            error_ = "cannot copy the extension " + folder + ": " + error.message();
            return {};
        }
        enabled += (enabled.empty() ? "'" : ", '") + uuid + "'";
    }
    if (geteuid() == 0) {
        Process chown = Spawn({"chown", "-R", "nobody:nogroup", home});
        WaitExit(chown, 20);
    }
    if (!WriteFile(dir_ + "/session-bus.conf", BusConfig("session", runtime_)) ||
        !WriteFile(dir_ + "/system-bus.conf", BusConfig("system", runtime_))) {
        error_ = "cannot write the bus configurations";
        return {};
    }
    const std::string inRuntime = runtime_ + "/";
    // The system bus in the background (same process group: it ends with the
    // session), the session bus around the shell. The settings are written
    // on the session bus before the shell reads them.
    const std::string shell =
        "gsettings set org.gnome.shell enabled-extensions \"[" + enabled +
        "]\" && "
        "gsettings set org.gnome.desktop.interface enable-animations false && " +
        NoteSessionBus(inRuntime + "session-bus") +
        " && exec gnome-shell --headless --wayland --no-x11 --wayland-display wayland-gnome "
        "--virtual-monitor 1024x768";
    const std::string script = "dbus-daemon --nofork --config-file=" + Quote(dir_ + "/system-bus.conf") +
                               " --print-address=3 3>" + Quote(inRuntime + "system-bus") +
                               " & "
                               "while [ ! -s " +
                               Quote(inRuntime + "system-bus") +
                               " ]; do sleep 0.05; done; "
                               "DBUS_SYSTEM_BUS_ADDRESS=$(cat " +
                               Quote(inRuntime + "system-bus") +
                               ") && export DBUS_SYSTEM_BUS_ADDRESS && "
                               "exec dbus-run-session --config-file=" +
                               Quote(dir_ + "/session-bus.conf") + " -- sh -c " + Quote(shell);
    for (const char* file : {"/session-bus.conf", "/system-bus.conf"})
        chmod((dir_ + file).c_str(), 0644);
    return "env HOME=" + Quote(home) + " XDG_CONFIG_HOME=" + Quote(home + "/.config") +
           " XDG_DATA_HOME=" + Quote(home + "/.local/share") + " XDG_CACHE_HOME=" + Quote(home + "/.cache") +
           " NO_AT_BRIDGE=1 sh -c " + Quote(script);
}

void WaylandSession::UnmountAll() {
    // The shell's document portal may leave a FUSE mount in the runtime
    // folder, which the folder's removal would stop at.
    if (dir_.empty())
        return;
    std::vector<std::string> points;
    if (FILE* mounts = setmntent("/proc/self/mounts", "r")) {
        while (mntent* m = getmntent(mounts)) {
            const std::string point = m->mnt_dir;
            if (point.rfind(dir_ + "/", 0) == 0)
                points.push_back(point);
        }
        endmntent(mounts);
    }
    for (const std::string& point : points) {
        if (umount2(point.c_str(), MNT_DETACH) != 0) {
            Process fusermount = Spawn({"fusermount", "-u", "-z", point});
            WaitExit(fusermount, 10);
        }
    }
}

}  // namespace trelin_test
