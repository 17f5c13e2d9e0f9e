// The simulated desktop; see sim_desktop.h for what it simulates.
#include "sim_desktop.h"

#include <cairo.h>
#include <algorithm>

#include "kit_testing.h"
#include "xdg.h"

namespace platform::sim {
namespace {

FontSpec TestFont() {
    FontSpec font;
    font.testFont = true;
    font.testAscent = 10.0f;
    font.testDescent = 3.0f;
    return font;
}

// A plain application icon: a grey tile with a dark frame.
ArgbImage GenericIcon() {
    ArgbImage icon{16, 16, std::vector<uint32_t>(16 * 16, 0xFFB0B0B0u)};
    // Each pass sets one pixel on all four edges: column i of the top and bottom rows, and row i
    // of the left and right columns. The bottom row starts at index 240.
    for (int i = 0; i < 16; ++i) {
        icon.pixels[i] = icon.pixels[15 * 16 + i] = 0xFF404040u;
        icon.pixels[i * 16] = icon.pixels[i * 16 + 15] = 0xFF404040u;
    }
    return icon;
}

}  // namespace

SimDesktop::SimDesktop() : font_(TestFont()) {
    std::lock_guard lock(mutex_);
    MakeOwnTeamLocked();
}

SimDesktop::~SimDesktop() = default;

void SimDesktop::MakeOwnTeamLocked() {
    // The id is chosen once. Reset empties the tables and calls this again, and the process keeps
    // the same team id.
    if (ownTeam_ == 0)
        ownTeam_ = nextTeam_++;
    teams_[ownTeam_] = kOwnExecutable;
    icons_[kOwnExecutable] = GenericIcon();
}

void SimDesktop::Tell(std::optional<int32_t> team) {
    if (!team)
        return;
    RosterListener* listener;
    Activation activation;
    {
        // The listener and the name are copied under the lock and the call is made after it is
        // released, so the callback can read the desktop. A team not in teams_ is still announced,
        // without a name from the table.
        std::lock_guard lock(mutex_);
        listener = rosterListener_;
        activation.team = *team;
        if (auto it = teams_.find(*team); it != teams_.end())
            activation.executable = it->second;
    }
    if (listener != nullptr)
        listener->OnActiveTeamChanged(activation);
}

int32_t SimDesktop::AddTeam(const std::string& executablePath, std::optional<ArgbImage> icon) {
    std::lock_guard lock(mutex_);
    int32_t team = nextTeam_++;
    teams_[team] = executablePath;
    // Icons are kept by path, so teams with the same executable share one. Passing none leaves an
    // icon set earlier in place.
    if (icon)
        icons_[executablePath] = std::move(icon);
    return team;
}

void SimDesktop::RemoveTeam(int32_t team) {
    std::lock_guard lock(mutex_);
    teams_.erase(team);
    identities_.erase(team);
    teamIcons_.erase(team);
    // Must come before the windows are erased: the predicate finds each token's team with at(),
    // which throws for a missing token.
    std::erase_if(stacking_, [&](int32_t token) { return windows_.at(token).team == team; });
    teamOrderStale_ = true;
    std::erase_if(windows_, [&](const auto& entry) { return entry.second.team == team; });
    if (active_ == team)
        active_.reset();
}

int32_t SimDesktop::AddWindow(int32_t team, const std::string& title, uint32_t type, bool hidden,
                              bool minimized) {
    std::lock_guard lock(mutex_);
    int32_t token = nextToken_++;
    windows_[token] = Window{team, title, type, hidden, minimized};
    // The first entry is the front-most window, so a new window opens in front of the others.
    stacking_.insert(stacking_.begin(), token);
    teamOrderStale_ = true;
    return token;
}

void SimDesktop::SetTitle(int32_t token, const std::string& title) {
    std::lock_guard lock(mutex_);
    if (auto it = windows_.find(token); it != windows_.end())
        it->second.title = title;
}

void SimDesktop::SetType(int32_t token, uint32_t type) {
    std::lock_guard lock(mutex_);
    if (auto it = windows_.find(token); it != windows_.end())
        it->second.type = type;
}

void SimDesktop::SetHidden(int32_t token, bool hidden) {
    std::lock_guard lock(mutex_);
    if (auto it = windows_.find(token); it != windows_.end())
        it->second.hidden = hidden;
}

void SimDesktop::SetMinimized(int32_t token, bool minimized) {
    std::lock_guard lock(mutex_);
    if (auto it = windows_.find(token); it != windows_.end())
        it->second.minimized = minimized;
}

void SimDesktop::RemoveWindow(int32_t token) {
    std::lock_guard lock(mutex_);
    windows_.erase(token);
    // The token leaves both containers together, because TokensInto looks up every stacked token
    // with at().
    std::erase(stacking_, token);
    teamOrderStale_ = true;
}

void SimDesktop::Raise(int32_t token) {
    std::lock_guard lock(mutex_);
    // Without this check an unknown token would enter stacking_ and the next rebuild in TokensInto
    // would throw.
    if (!windows_.contains(token))
        return;
    std::erase(stacking_, token);
    stacking_.insert(stacking_.begin(), token);
    teamOrderStale_ = true;
}

void SimDesktop::VanishBeforeDescribe(int32_t token) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(token);
    // The token is still given out by TokensInto but DescribeInto fails for it, as when a window
    // closes between the two questions.
    if (it != windows_.end())
        it->second.vanishing = true;
}

void SimDesktop::SetStacking(const std::vector<int32_t>& frontToBack) {
    std::lock_guard lock(mutex_);
    std::vector<int32_t> order;
    // Named windows go first, with unknown tokens and repeats dropped, and the rest follow in
    // their old order. With 1, 2, 3, 4 stacked and no window 9, {3, 9, 3, 1} gives 3, 1, 2, 4.
    for (int32_t token : frontToBack) {
        if (windows_.contains(token) && std::find(order.begin(), order.end(), token) == order.end()) {
            order.push_back(token);
        }
    }
    for (int32_t token : stacking_) {
        if (std::find(order.begin(), order.end(), token) == order.end())
            order.push_back(token);
    }
    stacking_ = std::move(order);
    teamOrderStale_ = true;
}

void SimDesktop::Activate(int32_t team) {
    {
        // The lock ends before Tell, which takes it again. Unlike BringToFront, this announces the
        // team even if it was active already.
        std::lock_guard lock(mutex_);
        active_ = team;
    }
    Tell(team);
}

void SimDesktop::TellActivated(int32_t team) {
    // active_ is left alone, so the listener can hear of a team that ActiveTeam does not report.
    Tell(team);
}

void SimDesktop::SetIcon(const std::string& executablePath, std::optional<ArgbImage> icon) {
    std::lock_guard lock(mutex_);
    // An empty value is stored too, and IconFor then answers that there is no icon for this path.
    icons_[executablePath] = std::move(icon);
}

int32_t SimDesktop::AddAppTeam(const std::string& appId) {
    // Looked up before the lock: the entries are files.
    AppIdentity identity = xdg::IdentifyApp({appId, appId, ""});
    ArgbImage icon = xdg::IconOfApp(identity);
    std::lock_guard lock(mutex_);
    int32_t team = nextTeam_++;
    // The name stands in the executable's place, so ExecutableOf answers with it. It is copied
    // here because the next line moves the identity away.
    teams_[team] = identity.name;
    identities_[team] = std::move(identity);
    teamIcons_[team] = std::move(icon);
    return team;
}

void SimDesktop::SetIdentity(int32_t team, const AppIdentity& identity) {
    std::lock_guard lock(mutex_);
    identities_[team] = identity;
}

void SimDesktop::SetTeamIcon(int32_t team, std::optional<ArgbImage> icon) {
    std::lock_guard lock(mutex_);
    // An entry here outranks the executable's icon even when it is empty, so nullopt takes the
    // team's icon away rather than falling back.
    teamIcons_[team] = std::move(icon);
}

void SimDesktop::SetFont(const FontSpec& font) {
    std::lock_guard lock(mutex_);
    font_ = font;
}

std::vector<SimDesktop::Action> SimDesktop::Actions() const {
    std::lock_guard lock(mutex_);
    return actions_;
}

void SimDesktop::ClearActions() {
    std::lock_guard lock(mutex_);
    actions_.clear();
}

std::vector<SurfaceId> SimDesktop::SurfaceIds() const {
    std::lock_guard lock(mutex_);
    return surfaceOrder_;
}

SimDesktop::SurfaceState SimDesktop::Surface(SurfaceId id) const {
    std::lock_guard lock(mutex_);
    auto it = surfaces_.find(id);
    if (it == surfaces_.end())
        return SurfaceState{{}, 0, 0, false, true};
    return it->second.state;
}

uint32_t SimDesktop::Pixel(SurfaceId id, int x, int y) const {
    std::lock_guard lock(mutex_);
    auto it = surfaces_.find(id);
    if (it == surfaces_.end())
        return 0;
    const Surf& s = it->second;
    // Outside the surface the answer is 0, the same as for a pixel nothing was presented to, so a
    // 0 alone does not tell the two apart.
    if (x < 0 || y < 0 || x >= s.state.width || y >= s.state.height)
        return 0;
    return s.pixels[size_t(y) * s.state.width + x];
}

bool SimDesktop::WritePng(SurfaceId id, const std::string& path) const {
    int width, height;
    std::vector<uint32_t> pixels;
    {
        // The pixels are copied under the lock so that the drawing and the file writing run
        // without it.
        std::lock_guard lock(mutex_);
        auto it = surfaces_.find(id);
        if (it == surfaces_.end())
            return false;
        width = it->second.state.width;
        height = it->second.state.height;
        pixels = it->second.pixels;
    }
    if (width <= 0 || height <= 0)
        return false;
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        // cairo returns a surface object even on failure, and that one has to be destroyed too.
        cairo_surface_destroy(image);
        return false;
    }
    // Writing to the image's memory directly requires a flush before and cairo_surface_mark_dirty
    // after.
    cairo_surface_flush(image);
    unsigned char* data = cairo_image_surface_get_data(image);
    // The stride is in bytes and may be more than width * 4, so each row's start is computed from
    // the byte pointer.
    int stride = cairo_image_surface_get_stride(image);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
        for (int x = 0; x < width; ++x) {
            // cairo wants premultiplied alpha.
            uint32_t p = pixels[size_t(y) * width + x];
            uint32_t a = p >> 24;
            // Adding 127 rounds to the nearest value: c = 3 with a = 128 gives 511 / 255 = 2,
            // where plain division would give 1. With a = 255 the colour is unchanged.
            auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
            row[x] = a << 24 | mul((p >> 16) & 0xFF) << 16 | mul((p >> 8) & 0xFF) << 8 | mul(p & 0xFF);
        }
    }
    cairo_surface_mark_dirty(image);
    bool ok = cairo_surface_write_to_png(image, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(image);
    return ok;
}

int SimDesktop::PresentCount(SurfaceId id) const {
    std::lock_guard lock(mutex_);
    auto it = surfaces_.find(id);
    return it == surfaces_.end() ? 0 : it->second.presents;
}

// Every simulated event goes through here. The listener is called without the lock, so it may call
// back into the desktop, while inFlight tells CloseSurface that a call is under way. A listener
// must not close its own surface from such a call, as CloseSurface would wait for the very call it
// is in.
void SimDesktop::Deliver(SurfaceId id, const std::function<void(SurfaceListener&, PixelRect)>& tell) {
    SurfaceListener* listener;
    PixelRect all;
    {
        std::lock_guard lock(mutex_);
        auto it = surfaces_.find(id);
        if (it == surfaces_.end())
            return;
        Surf& s = it->second;
        // Events for a surface not yet shown, or already closed, are dropped silently.
        if (s.state.closed || !s.state.shown || s.listener == nullptr)
            return;
        listener = s.listener;
        all = {0, 0, s.state.width, s.state.height};
        ++s.inFlight;
    }
    tell(*listener, all);
    std::lock_guard lock(mutex_);
    // Looked up again rather than reusing the first iterator, since Reset may have erased the
    // surface during the call.
    if (auto it = surfaces_.find(id); it != surfaces_.end())
        --it->second.inFlight;
    inFlightDone_.notify_all();
}

void SimDesktop::PointerEnter(SurfaceId id, float x, float y) {
    Deliver(id, [&](SurfaceListener& l, PixelRect) { l.OnPointerMotion(x, y, PointerTransit::Entered); });
}
void SimDesktop::PointerMove(SurfaceId id, float x, float y) {
    Deliver(id, [&](SurfaceListener& l, PixelRect) { l.OnPointerMotion(x, y, PointerTransit::Inside); });
}
void SimDesktop::PointerLeave(SurfaceId id) {
    // The exit carries coordinates left of and above the surface, so they match no point inside
    // it.
    Deliver(id,
            [](SurfaceListener& l, PixelRect) { l.OnPointerMotion(-1.0f, -1.0f, PointerTransit::Exited); });
}
uint32_t SimDesktop::Click(SurfaceId id, float x, float y, int button) {
    uint32_t time;
    {
        std::lock_guard lock(mutex_);
        // Each click gets its own time, one more than the last, and returns it so the caller can
        // match the press to what follows. A click that reaches no listener uses one up too.
        time = nextPressTime_++;
    }
    Deliver(id, [&](SurfaceListener& l, PixelRect) { l.OnPointerDown(PointerPress{x, y, button, time}); });
    return time;
}
void SimDesktop::Expose(SurfaceId id) {
    Deliver(id, [](SurfaceListener& l, PixelRect all) { l.OnExpose(all); });
}
void SimDesktop::RequestClose(SurfaceId id) {
    Deliver(id, [](SurfaceListener& l, PixelRect) { l.OnCloseRequest(); });
}

void SimDesktop::ImposeSize(SurfaceId id, int width, int height) {
    // An imposed size is at least 1 by 1, while ResizeSurface may go down to 0.
    width = std::max(width, 1);
    height = std::max(height, 1);
    {
        std::lock_guard lock(mutex_);
        auto it = surfaces_.find(id);
        if (it == surfaces_.end() || it->second.state.closed)
            return;
        // The pixels take the new size before the listener hears of it, so a Present made from
        // OnResized is clipped to the new bounds. A surface not yet shown is resized without a
        // notice.
        ResizeLocked(it->second, width, height);
    }
    Deliver(id, [&](SurfaceListener& l, PixelRect) { l.OnResized(width, height); });
}

void SimDesktop::AdvanceClock(int64_t micros) {
    // A negative step counts as 0, so only Reset can set the clock back.
    clock_ += std::max<int64_t>(micros, 0);
    platform::ClockAdvanced();
}

bool SimDesktop::WaitUntilIdle(double timeoutSeconds) {
    return platform::testing::WaitUntilIdle(timeoutSeconds);
}

void SimDesktop::Reset() {
    // The id counters and the roster listener are kept, so tokens, teams and surfaces made
    // afterwards never reuse an id from before.
    std::lock_guard lock(mutex_);
    teams_.clear();
    icons_.clear();
    identities_.clear();
    teamIcons_.clear();
    windows_.clear();
    stacking_.clear();
    teamOrderStale_ = true;
    active_.reset();
    actions_.clear();
    afterBringToFront_ = nullptr;
    surfaces_.clear();
    surfaceOrder_.clear();
    font_ = TestFont();
    clock_ = 0;
    // Comes after teams_ and icons_ are cleared, or the own team's entries would be lost with
    // them.
    MakeOwnTeamLocked();
}

void SimDesktop::EndAllLoops() {
    platform::testing::EndAllLoops();
}

int32_t SimDesktop::OwnTeam() {
    std::lock_guard lock(mutex_);
    return ownTeam_;
}

std::optional<int32_t> SimDesktop::ActiveTeam() {
    std::lock_guard lock(mutex_);
    return active_;
}

std::optional<std::string> SimDesktop::ExecutableOf(int32_t team) {
    std::lock_guard lock(mutex_);
    auto it = teams_.find(team);
    if (it == teams_.end())
        return std::nullopt;
    return it->second;
}

bool SimDesktop::ExecutableInto(int32_t team, std::string* path) {
    std::lock_guard lock(mutex_);
    auto it = teams_.find(team);
    if (it == teams_.end())
        return false;
    path->assign(it->second);
    return true;
}

void SimDesktop::SetRosterListener(RosterListener* listener) {
    std::lock_guard lock(mutex_);
    rosterListener_ = listener;
}

std::vector<int32_t> SimDesktop::TokensOf(int32_t team) {
    std::vector<int32_t> tokens;
    TokensInto(team, &tokens);
    return tokens;
}

void SimDesktop::TokensInto(int32_t team, std::vector<int32_t>* tokens) {
    std::lock_guard lock(mutex_);
    // One pass over the stacking, front to back, sorts every token into its team's list and keeps
    // the order. It is repeated only when stale, so any code that changes stacking_ must set the
    // flag.
    if (teamOrderStale_) {
        teamOrderStale_ = false;
        teamOrder_.clear();
        for (int32_t token : stacking_)
            teamOrder_[windows_.at(token).team].push_back(token);
    }
    auto found = teamOrder_.find(team);
    if (found == teamOrder_.end())
        tokens->clear();
    else
        tokens->assign(found->second.begin(), found->second.end());
}

std::optional<WindowDescription> SimDesktop::Describe(int32_t token) {
    WindowDescription described;
    if (!DescribeInto(token, &described))
        return std::nullopt;
    return described;
}

bool SimDesktop::DescribeInto(int32_t token, WindowDescription* described) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(token);
    // A vanishing window answers just like one that no longer exists.
    if (it == windows_.end() || it->second.vanishing)
        return false;
    const Window& w = it->second;
    described->team = w.team;
    described->token = token;
    described->type = w.type;
    described->showHideLevel = w.hidden ? 1 : 0;
    described->minimized = w.minimized;
    described->title.assign(w.title);
    return true;
}

void SimDesktop::BringToFront(int32_t token, const ActionCause& cause) {
    std::optional<int32_t> activated;
    std::function<void(int32_t)> then;
    {
        std::lock_guard lock(mutex_);
        // Recorded before the lookup, so a request for a window that is gone still shows in
        // Actions. The 1 marks bringing to front; Minimize records 0.
        actions_.push_back({token, 1, cause});
        // Copied to be run after the lock is released. For an unknown token the early return below
        // means it is not run.
        then = afterBringToFront_;
        auto it = windows_.find(token);
        if (it == windows_.end())
            return;
        it->second.minimized = false;
        std::erase(stacking_, token);
        stacking_.insert(stacking_.begin(), token);
        teamOrderStale_ = true;
        // Only a change of team is announced; raising another window of the active team leaves
        // `activated` empty, and Tell then does nothing.
        if (active_ != it->second.team) {
            active_ = it->second.team;
            activated = active_;
        }
    }
    // The roster listener hears of the activation first, and the hook runs after it, both without
    // the lock.
    Tell(activated);
    if (then)
        then(token);
}

void SimDesktop::SetAfterBringToFront(std::function<void(int32_t token)> then) {
    std::lock_guard lock(mutex_);
    afterBringToFront_ = std::move(then);
}

void SimDesktop::Minimize(int32_t token, const ActionCause& cause) {
    std::lock_guard lock(mutex_);
    actions_.push_back({token, 0, cause});
    // Stacking and the active team stay as they are; only the flag changes.
    if (auto it = windows_.find(token); it != windows_.end())
        it->second.minimized = true;
}

std::optional<AppIdentity> SimDesktop::IdentityOf(int32_t team) {
    std::lock_guard lock(mutex_);
    auto it = teams_.find(team);
    if (it == teams_.end())
        return std::nullopt;
    // A set identity wins, but only for a team that still exists, as the check above comes first.
    if (auto set = identities_.find(team); set != identities_.end())
        return set->second;
    AppIdentity identity;
    identity.executable = it->second;
    // The name is what follows the last slash: "/opt/tools/editor" gives "editor". Without a slash
    // it is the whole string.
    const size_t slash = it->second.rfind('/');
    identity.name = slash == std::string::npos ? it->second : it->second.substr(slash + 1);
    return identity;
}

std::optional<ArgbImage> SimDesktop::IconFor(int32_t team) {
    std::lock_guard lock(mutex_);
    auto it = teams_.find(team);
    if (it == teams_.end())
        return std::nullopt;
    // The team's own icon comes first, then the one kept for its executable.
    if (auto own = teamIcons_.find(team); own != teamIcons_.end())
        return own->second;
    auto icon = icons_.find(it->second);
    if (icon == icons_.end())
        return std::nullopt;
    return icon->second;
}

SurfaceId SimDesktop::CreateSurface(const SurfaceSpec& surfaceSpec, SurfaceListener* listener) {
    std::lock_guard lock(mutex_);
    SurfaceId id = nextSurface_++;
    Surf s;
    // Negative sizes become 0, as converting them to size_t below would ask for a huge buffer.
    int width = std::max(surfaceSpec.frame.width, 0), height = std::max(surfaceSpec.frame.height, 0);
    s.state = SurfaceState{surfaceSpec, width, height, false, false};
    s.listener = listener;
    s.pixels.assign(size_t(width) * size_t(height), 0);
    surfaces_[id] = std::move(s);
    surfaceOrder_.push_back(id);
    return id;
}

void SimDesktop::ShowSurface(SurfaceId id) {
    std::lock_guard lock(mutex_);
    // A closed surface cannot be shown again, so its closing is final.
    if (auto it = surfaces_.find(id); it != surfaces_.end() && !it->second.state.closed) {
        it->second.state.shown = true;
    }
}

void SimDesktop::ResizeSurface(SurfaceId id, int width, int height) {
    std::lock_guard lock(mutex_);
    auto it = surfaces_.find(id);
    if (it == surfaces_.end() || it->second.state.closed)
        return;
    // A real desktop accepts the new size and tells the window to redraw.
    ResizeLocked(it->second, width, height);
}

void SimDesktop::ResizeLocked(Surf& s, int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    std::vector<uint32_t> next(size_t(width) * size_t(height), 0);
    // Keeps the overlapping top left part and zeroes the rest. Rows shift as the width changes:
    // from 2 by 2 to 3 by 2, row 1 moves from index 2 to index 3. The old size is needed here, so
    // the state is updated last.
    for (int y = 0; y < std::min(height, s.state.height); ++y) {
        std::copy_n(s.pixels.begin() + size_t(y) * s.state.width, std::min(width, s.state.width),
                    next.begin() + size_t(y) * width);
    }
    s.pixels.swap(next);
    s.state.width = width;
    s.state.height = height;
}

void SimDesktop::CloseSurface(SurfaceId id) {
    std::unique_lock lock(mutex_);
    auto it = surfaces_.find(id);
    if (it == surfaces_.end())
        return;
    // Marked closed before the wait, so Deliver starts no new call and the count can only fall.
    it->second.state.closed = true;
    it->second.state.shown = false;
    it->second.listener = nullptr;
    // No listener call may follow: wait for those under way.
    inFlightDone_.wait(lock, [&] {
        // Looked up on every wake because the wait releases the lock, and Reset may erase the
        // surface meanwhile.
        auto found = surfaces_.find(id);
        return found == surfaces_.end() || found->second.inFlight == 0;
    });
}

void SimDesktop::Present(SurfaceId id, const uint32_t* pixels, int stride, int width, int height,
                         PixelRect area) {
    // The stride counts pixels, not bytes, and may exceed the width for padded rows.
    if (pixels == nullptr || width <= 0 || height <= 0 || stride < width)
        return;
    std::lock_guard lock(mutex_);
    auto it = surfaces_.find(id);
    if (it == surfaces_.end() || it->second.state.closed)
        return;
    Surf& s = it->second;
    // Clips the area to both the buffer and the surface. With x = -5 and width 200, a buffer 80
    // wide and a surface 100 wide, x0 is 0 and x1 is min(195, 80, 100) = 80.
    int x0 = std::max(area.x, 0), y0 = std::max(area.y, 0);
    int x1 = std::min({area.x + area.width, width, s.state.width});
    int y1 = std::min({area.y + area.height, height, s.state.height});
    for (int y = y0; y < y1 && x0 < x1; ++y)
        std::copy_n(pixels + size_t(y) * stride + x0, x1 - x0,
                    s.pixels.data() + size_t(y) * s.state.width + x0);
    // Counted even when the clipped area is empty and no pixel was copied.
    ++s.presents;
}

FontSpec SimDesktop::DefaultFont() {
    std::lock_guard lock(mutex_);
    return font_;
}

SimDesktop& Sim() {
    // The cast is unchecked, so this holds only where TheDesktop is the SimDesktop that
    // CreateDesktop below makes.
    return static_cast<SimDesktop&>(platform::TheDesktop());
}

}  // namespace platform::sim

namespace platform {
std::unique_ptr<Desktop> CreateDesktop() {
    return std::make_unique<sim::SimDesktop>();
}
}  // namespace platform
