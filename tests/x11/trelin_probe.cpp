// Reading the real trelin from outside: window, size, pixels, trace lines,
// and the pointer driven through xdotool.
#include "trelin_probe.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace trelin_test {

namespace {

// XCB replies are malloc'd and the caller must free them. free(nullptr) does nothing, so a failed
// reply can be wrapped first and tested afterwards. A copy would free the same pointer twice.
template <typename T>
struct Freed {
    T* p;
    ~Freed() { free(p); }
};

}  // namespace

TrelinProbe::TrelinProbe(XSession& session, const std::string& executable,
                         const std::map<std::string, std::string>& env)
    : session_(session) {
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char dir[] = "/tmp/trelin-e2e-state-XXXXXX";
    if (mkdtemp(dir))
        stateDir_ = dir;
    // Set on a copy after the caller's entries, so these two win over the same keys in env.
    std::map<std::string, std::string> all = env;
    all["XDG_STATE_HOME"] = stateDir_;
    all["HOME"] = stateDir_;
    process_ = session_.Start({executable}, {.pipeStdout = true, .pipeStderr = true, .env = all});
}

TrelinProbe::~TrelinProbe() {
    // The process stops before its directory goes, so it can't write there during the removal. The
    // error_code overload reports failures without throwing out of the destructor.
    if (process_.pid > 0)
        session_.StopProcess(process_);
    if (!stateDir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(stateDir_, ignored);
    }
}

// Both stages get the full time, so the call can last about twice the given seconds.
bool TrelinProbe::WaitForWindow(double seconds) {
    const bool found = session_.WaitFor(
        [&] {
            auto ours = session_.ClientsOfClass("trelin");
            if (ours.empty() || !session_.Viewable(ours[0]))
                return false;
            // Stored before the size test because Size() asks about window_. It therefore stays
            // set even if the wait then times out.
            window_ = ours[0];
            auto size = Size();
            return size && size->first == 101;
        },
        seconds);
    return found && WaitForCollapsed(seconds);
}

std::optional<std::pair<int, int>> TrelinProbe::Size() {
    if (!window_)
        return std::nullopt;
    Freed<xcb_get_geometry_reply_t> g{
        xcb_get_geometry_reply(session_.Conn(), xcb_get_geometry(session_.Conn(), window_), nullptr)};
    if (!g.p)
        return std::nullopt;
    return std::make_pair(static_cast<int>(g.p->width), static_cast<int>(g.p->height));
}

// Translates the window's own corner to root coordinates. The geometry reply would give a position
// relative to the parent, which may be a window manager's frame.
std::optional<std::pair<int, int>> TrelinProbe::Origin() {
    Freed<xcb_translate_coordinates_reply_t> t{xcb_translate_coordinates_reply(
        session_.Conn(), xcb_translate_coordinates(session_.Conn(), window_, session_.Root(), 0, 0),
        nullptr)};
    if (!t.p)
        return std::nullopt;
    return std::make_pair(static_cast<int>(t.p->dst_x), static_cast<int>(t.p->dst_y));
}

bool TrelinProbe::WaitForCollapsed(double seconds) {
    // Lives outside the lambda so that it carries what it has seen from one poll to the next.
    CollapsedHeight collapsed(200);
    if (!session_.WaitFor(
            [&] {
                auto size = Size();
                if (!size || size->first != 101)
                    return false;
                // Held by its frame for now (KWin, until trelin asks for none):
                // a height in passing, however long it lasts on a busy machine.
                if (session_.FrameHoldPending(window_))
                    return false;
                return collapsed.Settled(size->second);
            },
            seconds))
        return false;
    // Written only on success. RowMiddle and Read work from this height, so a successful wait has
    // to come first.
    rowHeight_ = collapsed.RowHeight();
    return true;
}

// Any failure gives back a picture with no pixels set.
Picture TrelinProbe::Grab() {
    Picture picture;
    auto size = Size();
    if (!size)
        return picture;
    Freed<xcb_get_image_reply_t> image{xcb_get_image_reply(
        session_.Conn(),
        xcb_get_image(session_.Conn(), XCB_IMAGE_FORMAT_Z_PIXMAP, window_, 0, 0,
                      static_cast<uint16_t>(size->first), static_cast<uint16_t>(size->second), 0xFFFFFFFF),
        nullptr)};
    // Insists on four bytes a pixel before reading 32-bit words: 101 by 40 is 4040 pixels, so
    // 16160 bytes.
    const size_t count = static_cast<size_t>(size->first) * size->second;
    if (!image.p || xcb_get_image_data_length(image.p) != static_cast<int>(count * 4))
        return picture;
    const auto* p = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image.p));
    picture.width = size->first;
    picture.height = size->second;
    picture.pixels.reserve(count);
    // Drops the top byte, so 0xFF123456 is stored as 0x123456 and colours compare by their low 24
    // bits.
    for (size_t i = 0; i < count; ++i)
        picture.pixels.push_back(p[i] & 0xFFFFFF);
    return picture;
}

std::pair<int, int> TrelinProbe::RowMiddle(int row) const {
    return trelin_test::RowMiddle(rowHeight_, row);
}

RowReading TrelinProbe::Read(const Picture& picture) const {
    return ReadRows(picture, rowHeight_);
}

// Keeps reading until the time is up, output ends or an error occurs; it doesn't stop at the first
// line. With zero seconds it does at most one read of what is already waiting.
void TrelinProbe::DrainOutput(double seconds) {
    if (process_.stdoutFd < 0)
        return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        const double left =
            std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        pollfd p{process_.stdoutFd, POLLIN, 0};
        // Clamped because poll takes a negative timeout as waiting forever.
        if (poll(&p, 1, std::max(0, static_cast<int>(left * 1000))) <= 0)
            return;
        char buffer[4096];
        const ssize_t n = read(process_.stdoutFd, buffer, sizeof buffer);
        if (n <= 0)
            return;
        partial_.append(buffer, static_cast<size_t>(n));
        // Only finished lines move to lines_. From "ab\ncd" it stores "ab" and leaves "cd" in
        // partial_ for a later read to complete.
        for (size_t end; (end = partial_.find('\n')) != std::string::npos;) {
            lines_.push_back(partial_.substr(0, end));
            partial_.erase(0, end + 1);
        }
        if (left <= 0)
            return;
    }
}

// Counts exact matches of the whole line, including lines kept from earlier calls.
int TrelinProbe::CountLines(const std::string& line, double seconds) {
    DrainOutput(seconds);
    return static_cast<int>(std::count(lines_.begin(), lines_.end(), line));
}

// count is a running total, not a number of new lines: after two matches, waiting for another
// means passing 3.
bool TrelinProbe::WaitForLines(const std::string& line, int count, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (CountLines(line) < count) {
        const double left =
            std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        // Short slices, since DrainOutput would otherwise sit out the remaining time even after
        // the wanted line arrived.
        DrainOutput(std::min(left, 0.1));
    }
    return true;
}

bool TrelinProbe::Xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    Process p = session_.Start(args);
    auto status = WaitExit(p, 20);
    // No status, death by a signal and a nonzero exit code all count as failure.
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

// Takes window coordinates: with the origin at (300, 200), (50, 10) becomes (350, 210) on screen.
// The origin is asked for anew each time, so a moved window is still hit.
bool TrelinProbe::MovePointerInto(int x, int y) {
    auto origin = Origin();
    return origin &&
           Xdotool({"mousemove", std::to_string(origin->first + x), std::to_string(origin->second + y)});
}

// These are screen coordinates, unlike those of MovePointerInto.
bool TrelinProbe::MovePointerAway() {
    return Xdotool({"mousemove", "900", "700"});
}

// Clicks wherever the pointer is now, so move it first.
bool TrelinProbe::Click(int button) {
    return Xdotool({"click", std::to_string(button)});
}

}  // namespace trelin_test
