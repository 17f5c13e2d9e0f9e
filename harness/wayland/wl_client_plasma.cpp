// KWin's window list and fake pointer for the test client.
#include "wl_client_plasma.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <wayland-client.h>

#include "fake-input-client-protocol.h"
#include "plasma-window-management-client-protocol.h"
#include "plasma_listeners.h"

namespace wl_client_plasma {

namespace {

// One window announced by Plasma, with the state gathered so far. The listener keeps its address,
// so it is held by unique_ptr and stays put while the vector changes.
struct Known {
    org_kde_plasma_window* proxy = nullptr;
    Window window;
    // Set once and never cleared. Until then Windows and Titled leave the window out, since its
    // title or state may still be missing.
    bool told = false;  // its initial state came
};

// Both stay null until Bind meets the interface; HasWindowList and HasPointer report exactly that,
// and the client picks its path by them.
org_kde_plasma_window_management* management;
org_kde_kwin_fake_input* fakeInput;
std::vector<std::unique_ptr<Known>> known;

void Title(void* data, org_kde_plasma_window*, const char* title) {
    static_cast<Known*>(data)->window.title = title ? title : "";
}
void AppId(void* data, org_kde_plasma_window*, const char* appId) {
    static_cast<Known*>(data)->window.appId = appId ? appId : "";
}
// The flags give the whole state each time, so both fields are overwritten and a missing bit
// clears its field.
void State(void* data, org_kde_plasma_window*, uint32_t flags) {
    Window& w = static_cast<Known*>(data)->window;
    w.activated = flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE;
    w.minimized = flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_MINIMIZED;
}
// Destroys the proxy before the erase frees the Known that holds it; k is invalid from then on.
void Unmapped(void* data, org_kde_plasma_window*) {
    auto* k = static_cast<Known*>(data);
    auto it = std::find_if(known.begin(), known.end(), [&](const auto& p) { return p.get() == k; });
    if (it != known.end()) {
        org_kde_plasma_window_destroy(k->proxy);
        known.erase(it);
    }
}
void Initial(void* data, org_kde_plasma_window*) {
    static_cast<Known*>(data)->told = true;
}
void Parent(void* data, org_kde_plasma_window*, org_kde_plasma_window* parent) {
    static_cast<Known*>(data)->window.child = parent != nullptr;
}
void Geometry(void* data, org_kde_plasma_window*, int32_t x, int32_t y, uint32_t width, uint32_t height) {
    Window& w = static_cast<Known*>(data)->window;
    // Tells a real position of 0,0 from none received; the list prints a geometry only when this
    // is set.
    w.placed = true;
    w.x = x;
    w.y = y;
    w.width = width;
    w.height = height;
}
void Pid(void* data, org_kde_plasma_window*, uint32_t pid) {
    static_cast<Known*>(data)->window.pid = pid;
}

// Starts from a listener that ignores events and replaces the handlers needed here. libwayland
// aborts on an event whose handler is null, so no entry may be left empty.
org_kde_plasma_window_listener WindowListener() {
    org_kde_plasma_window_listener l = platform::wayland::IgnoringPlasmaWindowListener();
    l.title_changed = Title;
    l.app_id_changed = AppId;
    l.state_changed = State;
    l.unmapped = Unmapped;
    l.initial_state = Initial;
    l.parent_window = Parent;
    l.pid_changed = Pid;
    l.geometry = Geometry;
    return l;
}
const org_kde_plasma_window_listener kWindowListener = WindowListener();

// The announcement carries only an identifier, so the window's proxy is requested by it. The
// listener is attached before any of its events can be dispatched.
void NewWindow(void*, org_kde_plasma_window_management* m, uint32_t, const char* uuid) {
    auto k = std::make_unique<Known>();
    k->proxy = org_kde_plasma_window_management_get_window_by_uuid(m, uuid);
    org_kde_plasma_window_add_listener(k->proxy, &kWindowListener, k.get());
    known.push_back(std::move(k));
}
org_kde_plasma_window_management_listener ManagementListener() {
    org_kde_plasma_window_management_listener l = platform::wayland::IgnoringPlasmaManagementListener();
    l.window_with_uuid = NewWindow;
    return l;
}
const org_kde_plasma_window_management_listener kManagementListener = ManagementListener();

// The first window with exactly this title, in the order of announcement; null if there is none.
Known* Titled(const std::string& title) {
    for (const auto& k : known) {
        if (k->told && k->window.title == title)
            return k.get();
    }
    return nullptr;
}

}  // namespace

// Offered each global by the client's registry handler; true means it was taken and the caller
// should look no further.
bool Bind(wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    if (std::strcmp(interface, org_kde_plasma_window_management_interface.name) == 0) {
        management = static_cast<org_kde_plasma_window_management*>(wl_registry_bind(
            registry, name, &org_kde_plasma_window_management_interface, std::min<uint32_t>(version, 16)));
        org_kde_plasma_window_management_add_listener(management, &kManagementListener, nullptr);
        return true;
    }
    // Version 3 is the first with absolute pointer motion, which Move needs. An older one is left
    // alone, and HasPointer then stays false.
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 3) {
        fakeInput = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 3));
        // KWin ignores fake input from a client that hasn't authenticated, so this must precede
        // any motion or click.
        org_kde_kwin_fake_input_authenticate(fakeInput, "trelin tests", "drives the pointer");
        return true;
    }
    return false;
}

bool HasWindowList() {
    return management != nullptr;
}

// Returns copies, so the caller's list stays intact when later events change or remove windows.
std::vector<Window> Windows() {
    std::vector<Window> out;
    for (const auto& k : known) {
        if (k->told)
            out.push_back(k->window);
    }
    return out;
}

bool Activate(const std::string& title) {
    Known* k = Titled(title);
    if (!k)
        return false;
    // The first argument selects which bits to change and the second gives their new values.
    // Naming the bit in both sets it and leaves the other states as they were.
    org_kde_plasma_window_set_state(k->proxy, ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE,
                                    ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE);
    return true;
}

// Works as Activate does, with the minimized bit; false means no window has that title.
bool Minimize(const std::string& title) {
    Known* k = Titled(title);
    if (!k)
        return false;
    org_kde_plasma_window_set_state(k->proxy, ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_MINIMIZED,
                                    ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_MINIMIZED);
    return true;
}

bool HasPointer() {
    return fakeInput != nullptr;
}

// Requires HasPointer. The protocol takes fixed-point coordinates, hence the conversion. The
// request is only queued, and the caller's next round trip sends it.
void Move(int x, int y) {
    org_kde_kwin_fake_input_pointer_motion_absolute(fakeInput, wl_fixed_from_int(x), wl_fixed_from_int(y));
}

// Requires HasPointer, and takes an evdev code such as BTN_LEFT, not the button number of the
// command.
void Click(uint32_t button) {
    org_kde_kwin_fake_input_button(fakeInput, button, WL_POINTER_BUTTON_STATE_PRESSED);
    org_kde_kwin_fake_input_button(fakeInput, button, WL_POINTER_BUTTON_STATE_RELEASED);
}

}  // namespace wl_client_plasma
