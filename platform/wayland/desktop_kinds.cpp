// The table of Wayland desktops, and the choice among them.
#include "desktop_kinds.h"

#include "connection.h"
#include "gnome/shell_bus.h"
#include "gnome/shell_source.h"
#include "layer_shell_role.h"
#include "plasma/plasma_shell_role.h"
#include "plasma/plasma_windows.h"
#include "wlr/foreign_toplevels.h"
#include "xdg_toplevel_role.h"

namespace platform::wayland {

namespace {

// Returns the names not offered, in the order given; an empty result means that all of them are
// there.
std::vector<std::string> Lacking(const Connection& connection, std::initializer_list<const char*> globals) {
    std::vector<std::string> missing;
    for (const char* global : globals) {
        if (!connection.Offers(global))
            missing.push_back(global);
    }
    return missing;
}

// Three names a, b and c come out as "a and b and c"; no names give an empty string.
std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : " and ") + names[i];
    return text;
}

// The order is the precedence in ChooseKind. The lambdas must stay without captures, since
// WaylandKind holds plain function pointers. Entries that give no refusal get the null default,
// which ChooseKind tests before calling.
const std::vector<WaylandKind> kKinds = {
    {"wlroots", "for wlroots' window list",
     [](const Connection& c) {
         return Lacking(c, {WlrToplevelSource::kGlobal, LayerShellRole::kGlobal});
     },
     [](Connection& c) -> std::unique_ptr<MirroredSource> { return WlrToplevelSource::Bind(c); },
     [](Connection& c) -> std::unique_ptr<SurfaceRole> { return LayerShellRole::Bind(c); }},
    // KWin: a Plasma panel where the shell offers it (a layer surface there
    // takes the focus from the active window), else a layer surface.
    {"plasma", "for KWin's window list",
     [](const Connection& c) {
         std::vector<std::string> missing = Lacking(c, {PlasmaWindowSource::kGlobal});
         // The panel needs both globals, while a layer surface is enough without them. When
         // neither way is open, the two are reported as one "or" item, because either would do.
         const bool panel = c.Offers(PlasmaShellRole::kGlobal) && c.Offers(PlasmaShellRole::kWmBase);
         if (!panel && !c.Offers(LayerShellRole::kGlobal))
             missing.push_back(std::string(PlasmaShellRole::kGlobal) + " or " + LayerShellRole::kGlobal);
         return missing;
     },
     [](Connection& c) -> std::unique_ptr<MirroredSource> { return PlasmaWindowSource::Bind(c); },
     [](Connection& c) -> std::unique_ptr<SurfaceRole> {
         if (std::unique_ptr<SurfaceRole> panel = PlasmaShellRole::Bind(c))
             return panel;
         return LayerShellRole::Bind(c);
     }},
    // Asked of the session bus only when the compositor is not a wlroots one.
    {"gnome", "for GNOME Shell's window list",
     [](const Connection& c) {
         std::vector<std::string> missing = Lacking(c, {XdgToplevelRole::kGlobal});
         // This asks the session bus and waits for the reply, so it can hold up the choice for as
         // long as the probe timeout.
         if (!gnome::ExtensionOnBus())
             missing.push_back(std::string("trelin's GNOME Shell extension (") + gnome::kBusName + ")");
         return missing;
     },
     [](Connection&) -> std::unique_ptr<MirroredSource> { return GnomeShellSource::Open(nullptr); },
     [](Connection& c) -> std::unique_ptr<SurfaceRole> {
         // An xdg_toplevel cannot choose its own position, so the role is given a callback that
         // passes the coordinates to the extension.
         return XdgToplevelRole::Bind(c, [](int x, int y) { gnome::KeepOurWindows(x, y); });
     },
     [](const Connection&) { return gnome::ExtensionRefusal(); }},
};

}  // namespace

const std::vector<WaylandKind>& WaylandKinds() {
    return kKinds;
}

// Matches the exact name and returns null for an unknown one. The pointer refers into the constant
// table, so nobody has to free it.
const WaylandKind* KindNamed(const std::string& name) {
    for (const WaylandKind& kind : kKinds) {
        if (name == kind.name)
            return &kind;
    }
    return nullptr;
}

// Returns the first kind that lacks nothing, considering just the forced one if a name is given.
// Otherwise it collects what each kind lacks and picks the most helpful error: a kind's own
// refusal, then the withheld KWin window list, then the collected text.
const WaylandKind* ChooseKind(const Connection& connection, const std::string& forced, std::string* error) {
    std::string lacks;
    for (const WaylandKind& kind : kKinds) {
        if (!forced.empty() && forced != kind.name)
            continue;
        const std::vector<std::string> missing = kind.missing(connection);
        if (missing.empty())
            return &kind;
        // Two kinds read as "A and B (for wlroots' window list), nor C (for KWin's window list)".
        if (!lacks.empty())
            lacks += ", nor ";
        lacks += Joined(missing);
        if (kKinds.size() > 1 || !forced.empty())
            lacks += std::string(" (") + kind.what + ")";
    }
    // A refusal may query the session bus, so it is asked for only when the caller wants an error
    // and left the choice open. The first non-empty line wins.
    if (error && forced.empty()) {
        for (const WaylandKind& kind : kKinds) {
            if (kind.refusal) {
                if (std::string line = kind.refusal(connection); !line.empty()) {
                    *error = line;
                    return nullptr;
                }
            }
        }
    }
    // lacks is empty here only if no kind matched the forced name, since each kind that was tried
    // and failed added its text.
    if (error) {
        // KWin (its shell is offered to everyone) withholding its window list:
        // what it wants is a desktop entry, not another compositor.
        if ((forced.empty() || forced == "plasma") && connection.Offers(PlasmaShellRole::kGlobal) &&
            !connection.Offers(PlasmaWindowSource::kGlobal))
            *error = PlasmaWindowSource::WithheldWhy();
        else if (lacks.empty())
            *error = "no Wayland desktop is called " + forced;
        else
            *error = "the Wayland compositor does not offer " + lacks;
    }
    return nullptr;
}

}  // namespace platform::wayland
