// The table of client properties the mirror reads (see client_properties.h).
#include "client_properties.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace platform::x11 {

namespace {

// Describes each mirrored property as a row of data and two functions, so that callers can loop
// over rows instead of naming properties. A row's decode writes one member of a ClientValues
// filled from replies, and its take, an instance of this template, moves the same member into
// another ClientValues. A row's position fixes its bit, which ClientPropertyBitOf finds from an
// atom.
template <auto Member>
void Take(ClientValues& from, ClientValues& into) {
    into.*Member = std::move(from.*Member);
}

using Values = ClientValues;
using Context = DecodeContext;
using Raw = RawProperty;

// Each macro fills an entry's first three fields. Atom() tests the member pointer, so a null one
// selects the predefined atom.
#define NAMED(atom) #atom, XCB_ATOM_NONE, &Atoms::atom
#define PREDEFINED(atom) #atom, XCB_ATOM_##atom, nullptr

// Position is meaning here: WM_CLASS is entry 2 and so owns bit 1 << 2 = 4. The lambdas capture
// nothing, which lets them become plain function pointers.
constexpr ClientProperty kTable[] = {
    {NAMED(_NET_WM_PID), 1, true,
     [](const Context&, const Raw& raw, Values& v) { v.netPid = DecodeCardinal(raw); },
     Take<&Values::netPid>},
    {PREDEFINED(WM_CLIENT_MACHINE), kSmallUnits, true,
     [](const Context&, const Raw& raw, Values& v) { v.machine = DecodeClientMachine(raw); },
     Take<&Values::machine>},
    {PREDEFINED(WM_CLASS), kSmallUnits, true,
     [](const Context&, const Raw& raw, Values& v) {
         auto wmClass = DecodeWmClass(raw);
         // A missing or unreadable property gives an empty class, so an old name does not outlive
         // it.
         v.className = wmClass ? std::move(wmClass->className) : std::string();
     },
     Take<&Values::className>},
    {NAMED(_NET_WM_NAME), kTitleUnits, false,
     [](const Context& c, const Raw& raw, Values& v) {
         v.netName = DecodeUtf8Title(raw, c.atoms.UTF8_STRING);
     },
     Take<&Values::netName>},
    {PREDEFINED(WM_NAME), kTitleUnits, false,
     [](const Context& c, const Raw& raw, Values& v) {
         v.wmName = DecodeLatin1Title(raw, c.atoms.UTF8_STRING);
     },
     Take<&Values::wmName>},
    {NAMED(_NET_WM_WINDOW_TYPE), kAtomListMax, false,
     [](const Context& c, const Raw& raw, Values& v) {
         v.type = WindowTypeCode(DecodeAtomList(raw), c.types);
     },
     Take<&Values::type>},
    {NAMED(_NET_WM_STATE), kAtomListMax, false,
     [](const Context& c, const Raw& raw, Values& v) {
         const std::vector<uint32_t> states = DecodeAtomList(raw);
         auto has = [&](xcb_atom_t atom) {
             return std::find(states.begin(), states.end(), atom) != states.end();
         };
         // Both flags are assigned on every decode: an absent property gives an empty list and
         // clears them.
         v.netState.skipTaskbar = has(c.atoms._NET_WM_STATE_SKIP_TASKBAR);
         v.netState.hidden = has(c.atoms._NET_WM_STATE_HIDDEN);
     },
     Take<&Values::netState>},
    {NAMED(WM_STATE), 2, false,
     [](const Context& c, const Raw& raw, Values& v) { v.wmState = DecodeWmState(raw, c.atoms.WM_STATE); },
     Take<&Values::wmState>},
    {NAMED(_NET_WM_ICON), kIconUnits, false,
     [](const Context&, const Raw& raw, Values& v) { v.icon = DecodeIcon(raw); }, Take<&Values::icon>},
};

#undef NAMED
#undef PREDEFINED

// Thirty entries would use bits 0 to 29; bit 30 is kClientMapState.
static_assert(std::size(kTable) <= 30, "entry bits must stay below kClientMapState");

}  // namespace

std::span<const ClientProperty> ClientProperties() {
    return kTable;
}

uint32_t ClientPropertyBitOf(const Atoms& atoms, xcb_atom_t atom) {
    for (size_t i = 0; i < std::size(kTable); ++i) {
        if (kTable[i].Atom(atoms) == atom)
            return ClientPropertyBit(i);
    }
    return 0;
}

}  // namespace platform::x11
