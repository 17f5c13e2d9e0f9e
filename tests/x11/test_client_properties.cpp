// The table of client properties the X11 desktop mirrors, against a private
// Xvfb without a window manager (so that nothing but the test touches the
// window): every atom the mirror reads has exactly one entry, and a change of
// each entry's atom is read, alone, into the mirror.
#include <gtest/gtest.h>
#include <xcb/res.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "atoms.h"
#include "client_properties.h"
#include "mirror_wait.h"
#include "x11_desktop.h"
#include "x_session.h"

namespace {

using platform::x11::ClientProperties;
using platform::x11::ClientProperty;
using platform::x11::ClientValues;
using platform::x11::X11Desktop;
using trelin_test::Hex;
using trelin_test::PropClient;
using trelin_test::WaitUntil;
using trelin_test::XSession;

// One case per entry: what the client sets, and the mirror's value once read.
struct EntryCase {
    std::string atom;
    std::string command;  // for the window "w"
    std::function<bool(const ClientValues&)> read;
};

void PrintTo(const EntryCase& entry, std::ostream* out) {
    *out << entry.atom;
}

const std::vector<EntryCase>& EntryCases() {
    static const std::vector<EntryCase> cases{
        {"_NET_WM_PID", "prop w _NET_WM_PID CARDINAL 32 4242",
         [](const ClientValues& v) { return v.netPid == 4242u; }},
        {"WM_CLIENT_MACHINE", "prop w WM_CLIENT_MACHINE STRING 8 " + Hex("elsewhere"),
         [](const ClientValues& v) { return v.machine == "elsewhere"; }},
        {"WM_CLASS", "prop w WM_CLASS STRING 8 " + Hex(std::string("inst\0Klass\0", 11)),
         [](const ClientValues& v) { return v.className == "Klass"; }},
        {"_NET_WM_NAME",
         "prop w _NET_WM_NAME UTF8_STRING 8 " + Hex("Gr\xC3\xBC\xC3\x9F"
                                                    "e"),
         [](const ClientValues& v) {
             return v.netName ==
                    "Gr\xC3\xBC\xC3\x9F"
                    "e";
         }},
        {"WM_NAME", "prop w WM_NAME STRING 8 " + Hex("Caf\xE9"),
         [](const ClientValues& v) { return v.wmName == "Caf\xC3\xA9"; }},
        {"_NET_WM_WINDOW_TYPE", "prop w _NET_WM_WINDOW_TYPE ATOM 32 @_NET_WM_WINDOW_TYPE_DIALOG",
         [](const ClientValues& v) { return v.type == 1026u; }},
        {"_NET_WM_STATE", "prop w _NET_WM_STATE ATOM 32 @_NET_WM_STATE_SKIP_TASKBAR @_NET_WM_STATE_HIDDEN",
         [](const ClientValues& v) { return v.netState.skipTaskbar && v.netState.hidden; }},
        {"WM_STATE", "prop w WM_STATE WM_STATE 32 3 0",
         [](const ClientValues& v) { return v.wmState == platform::x11::kIconicState; }},
        {"_NET_WM_ICON", "icon w 2 3 0xFF00FF00",
         [](const ClientValues& v) {
             return v.icon && v.icon->width == 2 && v.icon->height == 3 &&
                    v.icon->pixels == std::vector<uint32_t>(6, 0xFF00FF00);
         }},
    };
    return cases;
}

class ClientPropertiesTest : public testing::Test {
protected:
    void SetUp() override {
        XSession::Options options;
        options.windowManager = false;
        session_ = std::make_unique<XSession>(options);
        ASSERT_TRUE(session_->Ok()) << session_->Error();
        std::string error;
        desktop_ = X11Desktop::Connect(session_->Display().c_str(), &error);
        ASSERT_TRUE(desktop_) << error;
        client_ = std::make_unique<PropClient>(*session_);
        ASSERT_TRUE(client_->Ok());
    }
    void TearDown() override {
        desktop_.reset();
        client_.reset();
        session_.reset();
    }

    bool Eventually(const std::function<bool()>& check, double seconds = 20) {
        return trelin_test::UntilMirror(*desktop_, check, seconds);
    }

    // Lists `w` on the root as a window manager would: one property change,
    // so the desktop reads the root's lists once.
    void List(xcb_window_t w) {
        xcb_change_property(session_->Conn(), XCB_PROP_MODE_REPLACE, session_->Root(),
                            session_->Atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 32, 1, &w);
        session_->Sync();
    }

    // A mapped window "w" the mirror holds.
    xcb_window_t Mirrored() {
        const xcb_window_t w = client_->NewWindow("w");
        EXPECT_NE(w, 0u);
        EXPECT_TRUE(client_->Send("map w"));
        List(w);
        EXPECT_TRUE(Eventually([&] { return desktop_->MirroredValues(w).has_value(); })) << "not mirrored";
        return w;
    }

    std::unique_ptr<XSession> session_;
    std::unique_ptr<X11Desktop> desktop_;
    std::unique_ptr<PropClient> client_;
};

TEST_F(ClientPropertiesTest, EveryEntryHasOneAtomOfItsNameAndOneCase) {
    platform::x11::Atoms atoms;
    uint64_t requests = 0;
    ASSERT_TRUE(platform::x11::InternAtoms(session_->Conn(), atoms, &requests));
    std::set<std::string> names;
    std::set<xcb_atom_t> resolved;
    for (const ClientProperty& entry : ClientProperties()) {
        EXPECT_TRUE(names.insert(entry.name).second) << entry.name << " has two entries";
        const xcb_atom_t atom = entry.Atom(atoms);
        EXPECT_EQ(atom, session_->Atom(entry.name)) << entry.name;
        EXPECT_TRUE(resolved.insert(atom).second) << entry.name << " shares its atom";
        EXPECT_GT(entry.units, 0u) << entry.name;
        const auto cases = EntryCases();
        EXPECT_EQ(std::count_if(cases.begin(), cases.end(),
                                [&](const EntryCase& c) { return c.atom == entry.name; }),
                  1)
            << entry.name << " wants one case below";
    }
    for (const EntryCase& c : EntryCases())
        EXPECT_EQ(names.count(c.atom), 1u) << c.atom << " is no entry";
}

// A new client is read once: the root's two lists, its events chosen, its
// attributes, its owner's pid (when the server has X-Resource) and one read
// of each entry's property; nothing else.
TEST_F(ClientPropertiesTest, ANewClientReadsEachEntryOnce) {
    const xcb_window_t w = client_->NewWindow("w");
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(client_->Send("map w"));
    const xcb_query_extension_reply_t* res = xcb_get_extension_data(session_->Conn(), &xcb_res_id);
    const uint64_t owner = res && res->present ? 1 : 0;
    const uint64_t before = desktop_->RequestCount();
    List(w);
    ASSERT_TRUE(Eventually([&] { return desktop_->MirroredValues(w).has_value(); }));
    EXPECT_EQ(desktop_->RequestCount() - before, 2 + 1 + 1 + owner + ClientProperties().size());
}

// Properties of other atoms, even ones a window manager reads, are not read.
TEST_F(ClientPropertiesTest, AtomsOutsideTheTableAreNotRead) {
    const xcb_window_t w = Mirrored();
    const uint64_t before = desktop_->RequestCount();
    for (const std::string& command : std::vector<std::string>{
             "prop w WM_ICON_NAME STRING 8 " + Hex("icon name"), "prop w _NET_WM_DESKTOP CARDINAL 32 1",
             "prop w _NET_WM_ICON_NAME UTF8_STRING 8 " + Hex("icon name"),
             "prop w _TRELIN_TEST_ATOM CARDINAL 32 7"})
        ASSERT_TRUE(client_->Send(command)) << command;
    // One that is read, after them: once it shows, the others have been seen.
    ASSERT_TRUE(client_->Send("prop w WM_NAME STRING 8 " + Hex("after")));
    ASSERT_TRUE(Eventually([&] {
        auto values = desktop_->MirroredValues(w);
        return values && values->wmName == "after";
    }));
    EXPECT_EQ(desktop_->RequestCount() - before, 1u);
}

class ClientPropertyEntryTest : public ClientPropertiesTest, public testing::WithParamInterface<EntryCase> {};

// A change of the entry's atom updates the mirror, with one request: the
// property's own read.
TEST_P(ClientPropertyEntryTest, AChangeIsReadAloneIntoTheMirror) {
    const EntryCase& entry = GetParam();
    const xcb_window_t w = Mirrored();
    ASSERT_FALSE(entry.read(*desktop_->MirroredValues(w))) << "the case must change the mirror";
    const uint64_t before = desktop_->RequestCount();
    ASSERT_TRUE(client_->Send(entry.command)) << entry.command;
    EXPECT_TRUE(Eventually([&] {
        auto values = desktop_->MirroredValues(w);
        return values && entry.read(*values);
    })) << entry.atom;
    EXPECT_EQ(desktop_->RequestCount() - before, 1u) << entry.atom;
}

INSTANTIATE_TEST_SUITE_P(Entries, ClientPropertyEntryTest, testing::ValuesIn(EntryCases()),
                         [](const testing::TestParamInfo<EntryCase>& info) {
                             std::string name;
                             for (char c : info.param.atom)
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     name += c;
                             return name;
                         });

}  // namespace
