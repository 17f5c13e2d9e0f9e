// trelin's shell extension in a real headless GNOME Shell, seen through its
// bus interface: the focused application's windows (our Wayland test
// client's toplevels), most recently used first, activation with and without
// minimising, the change signal, and the name leaving the bus when the
// extension is disabled.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "gnome_session.h"

namespace trelin_test {
namespace {

struct ListedWindow {
    uint64_t id = 0;
    std::string title;
    uint32_t pid = 0;
    bool minimized = false;
    bool focused = false;
    bool dialog = false;
    std::string appId;
    std::string entry;
};

struct Listing {
    uint64_t focused = 0;
    std::vector<ListedWindow> windows;
    std::vector<std::string> Titles() const {
        std::vector<std::string> out;
        for (const ListedWindow& w : windows)
            out.push_back(w.title);
        return out;
    }
    const ListedWindow* Titled(const std::string& title) const {
        for (const ListedWindow& w : windows) {
            if (w.title == title)
                return &w;
        }
        return nullptr;
    }
};

Listing Unpack(GVariant* state) {
    Listing listing;
    GVariantIter* iter = nullptr;
    g_variant_get(state, "(ta(tsubbbss))", &listing.focused, &iter);
    guint64 id;
    const char *title, *appId, *entry;
    guint32 pid;
    gboolean minimized, focused, dialog;
    while (g_variant_iter_next(iter, "(t&subbb&s&s)", &id, &title, &pid, &minimized, &focused, &dialog,
                               &appId, &entry))
        listing.windows.push_back(
            {id, title, pid, minimized != FALSE, focused != FALSE, dialog != FALSE, appId, entry});
    g_variant_iter_free(iter);
    return listing;
}

class GnomeExtension : public ::testing::Test {
protected:
    static void SetUpTestSuite() { shell_ = new GnomeSession(); }
    static void TearDownTestSuite() {
        delete shell_;
        shell_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(shell_->Ok()) << shell_->Error(); }

    std::optional<Listing> Windows() {
        GVariant* reply = shell_->Call(kTrelinBusName, "/org/trelin/WindowList", "org.trelin.WindowList1",
                                       "GetWindows", nullptr, "(ta(tsubbbss))");
        if (!reply)
            return std::nullopt;
        Listing listing = Unpack(reply);
        g_variant_unref(reply);
        return listing;
    }
    bool Call(const char* method, GVariant* parameters) {
        GVariant* reply = shell_->Call(kTrelinBusName, "/org/trelin/WindowList", "org.trelin.WindowList1",
                                       method, parameters, "()");
        if (reply)
            g_variant_unref(reply);
        return reply != nullptr;
    }
    // Polls the listing until `check` holds.
    bool WaitForListing(const std::function<bool(const Listing&)>& check, Listing* last,
                        double seconds = 20) {
        return WaitUntil(
            [&] {
                std::optional<Listing> l = Windows();
                if (l)
                    *last = *l;
                return l && check(*l);
            },
            seconds, Pause);
    }

    static GnomeSession* shell_;
};

GnomeSession* GnomeExtension::shell_ = nullptr;

TEST_F(GnomeExtension, ListsTheFocusedApplicationsWindowsMostRecentlyUsedFirst) {
    WlClient client(shell_->Wayland(), TRELIN_WL_CLIENT);
    ASSERT_TRUE(client.Ok());
    ASSERT_TRUE(client.Send("window a org.trelin.ListA " + TitleHex("first")));
    ASSERT_TRUE(client.Send("window b org.trelin.ListA " + TitleHex("second")));
    // Both shown: the shell lists a window from its creation but focuses it
    // as it maps, which would undo an activation asked for before. The last
    // one opened maps last.
    Listing listing;
    ASSERT_TRUE(WaitForListing(
        [](const Listing& l) {
            return l.Titled("first") && l.Titled("second") && l.focused == l.Titled("second")->id;
        },
        &listing))
        << listing.windows.size() << " windows";
    const ListedWindow* second = listing.Titled("second");
    EXPECT_EQ(second->pid, static_cast<uint32_t>(client.Proc().pid));
    EXPECT_EQ(second->appId, "org.trelin.ListA");
    EXPECT_FALSE(second->minimized);
    EXPECT_FALSE(second->dialog);

    // Activating the first puts it first, focused.
    const uint64_t firstId = listing.Titled("first")->id;
    ASSERT_TRUE(Call("Activate", g_variant_new("(tu)", firstId, 0u)));
    ASSERT_TRUE(WaitForListing(
        [&](const Listing& l) {
            return l.focused == firstId && !l.windows.empty() && l.windows[0].id == firstId;
        },
        &listing));
    EXPECT_TRUE(listing.windows[0].focused);
    EXPECT_FALSE(listing.windows[1].focused);

    // A title change shows.
    ASSERT_TRUE(client.Send("title b " + TitleHex("renamed")));
    EXPECT_TRUE(WaitForListing([](const Listing& l) { return l.Titled("renamed") && !l.Titled("second"); },
                               &listing));
}

TEST_F(GnomeExtension, MinimisesAndActivationRestores) {
    WlClient client(shell_->Wayland(), TRELIN_WL_CLIENT);
    ASSERT_TRUE(client.Ok());
    ASSERT_TRUE(client.Send("window a org.trelin.MinA " + TitleHex("keep")));
    ASSERT_TRUE(client.Send("window b org.trelin.MinA " + TitleHex("hide")));
    // Both shown (the last one opened maps last, and takes the focus).
    Listing listing;
    ASSERT_TRUE(WaitForListing(
        [](const Listing& l) {
            return l.Titled("keep") && l.Titled("hide") && l.focused == l.Titled("hide")->id;
        },
        &listing));
    const uint64_t hideId = listing.Titled("hide")->id;
    const uint64_t keepId = listing.Titled("keep")->id;
    ASSERT_TRUE(Call("Activate", g_variant_new("(tu)", keepId, 0u)));
    ASSERT_TRUE(WaitForListing([&](const Listing& l) { return l.focused == keepId; }, &listing));
    ASSERT_TRUE(Call("Minimize", g_variant_new("(t)", hideId)));
    ASSERT_TRUE(WaitForListing(
        [&](const Listing& l) { return l.Titled("hide") && l.Titled("hide")->minimized; }, &listing));
    ASSERT_TRUE(Call("Activate", g_variant_new("(tu)", hideId, 0u)));
    EXPECT_TRUE(WaitForListing(
        [&](const Listing& l) {
            return l.focused == hideId && l.Titled("hide") && !l.Titled("hide")->minimized;
        },
        &listing));
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// The caller's window above one that covers the screen, on every workspace,
// at the work area's top-left plus what it asked for, in none of the
// shell's lists, and never left with the focus after a click.
TEST_F(GnomeExtension, KeepsTheCallersWindow) {
    std::optional<std::vector<int>> area = shell_->WorkArea();
    ASSERT_TRUE(area);
    Process cover = shell_->StartWindow("cover", 1024, 768, 0, 0, false);
    ASSERT_TRUE(WaitUntil(
        [&] { return shell_->WindowTitled("cover") && shell_->WindowTitled("cover")->focused; }, 20, Pause));
    Process kept = shell_->StartWindow("kept", 120, 40, 6, 4);
    std::optional<ShellWindow> window;
    ASSERT_TRUE(WaitUntil(
        [&] {
            window = shell_->WindowTitled("kept");
            return window && window->above && window->sticky && window->x == (*area)[0] + 6 &&
                   window->y == (*area)[1] + 4;
        },
        20, Pause))
        << "kept at " << (window ? std::to_string(window->x) + "," + std::to_string(window->y) : "nowhere")
        << ", the work area at " << (*area)[0] << "," << (*area)[1];
    EXPECT_EQ(window->pid, static_cast<uint32_t>(kept.pid));
    // Above the window that covers the screen: later in the stack (the shell
    // may restack a moment after it has marked the window above).
    std::vector<ShellWindow> stack;
    auto at = [&](const std::string& title) {
        return std::find_if(stack.begin(), stack.end(),
                            [&](const ShellWindow& w) { return w.title == title; });
    };
    EXPECT_TRUE(WaitUntil(
        [&] {
            stack = shell_->Windows();
            return at("kept") != stack.end() && at("cover") != stack.end() && at("kept") > at("cover");
        },
        20, Pause))
        << "kept is not above the cover in the shell's stack";

    std::optional<ShellLists> lists = shell_->Lists();
    ASSERT_TRUE(lists);
    EXPECT_TRUE(Contains(lists->switcher, "cover"));
    EXPECT_FALSE(Contains(lists->switcher, "kept"));
    EXPECT_FALSE(Contains(lists->overview, "kept"));
    EXPECT_TRUE(Contains(lists->overview, "cover"));
    EXPECT_FALSE(Contains(lists->thumbnails, "kept"));
    // Both windows are gjs's: the one application stays in the dash for the cover.
    const std::string coverApp = lists->focusApp;
    EXPECT_TRUE(Contains(lists->dash, coverApp));

    // A click on it reaches it (a loaded shell may take a while to let the
    // new window have the pointer), and leaves the focus where it was.
    EXPECT_TRUE(WaitUntil(
        [&] {
            return shell_->Click(window->x + 10, window->y + 10) && ReadLine(kept.stdoutFd, 2) == "pressed";
        },
        20, Pause));
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::optional<ShellWindow> c = shell_->WindowTitled("cover");
            std::optional<ShellWindow> k = shell_->WindowTitled("kept");
            return c && c->focused && k && !k->focused;
        },
        20, Pause));
    // And it is not what the extension reports.
    std::optional<Listing> listing = Windows();
    ASSERT_TRUE(listing);
    EXPECT_TRUE(listing->Titled("cover"));
    EXPECT_FALSE(listing->Titled("kept"));
    Stop(kept);
    Stop(cover);
}

TEST_F(GnomeExtension, IdsThatNameNoWindowDoNothing) {
    for (uint64_t id : {uint64_t{0}, uint64_t{1} << 40, ~uint64_t{0}}) {
        EXPECT_TRUE(Call("Activate", g_variant_new("(tu)", id, 0xFFFFFFFFu)));
        EXPECT_TRUE(Call("Minimize", g_variant_new("(t)", id)));
    }
    EXPECT_TRUE(Windows().has_value());
}

// Disabled, the extension's name leaves the bus; enabled again, it is back.
TEST_F(GnomeExtension, DisablingItTakesItsNameOffTheBus) {
    ASSERT_TRUE(shell_->SetExtensionEnabled(kTrelinExtensionUuid, false));
    EXPECT_TRUE(WaitUntil([&] { return !shell_->NameHasOwner(kTrelinBusName); }, 20, Pause));
    ASSERT_TRUE(shell_->SetExtensionEnabled(kTrelinExtensionUuid, true));
    EXPECT_TRUE(WaitUntil([&] { return shell_->NameHasOwner(kTrelinBusName); }, 20, Pause));
    EXPECT_TRUE(Windows().has_value());
}

}  // namespace
}  // namespace trelin_test
