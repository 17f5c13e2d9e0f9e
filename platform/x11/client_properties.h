// The client properties the X11 desktop mirrors, as one table. An entry names
// the atom, how much of it to read and how to decode its value into the
// mirror's record of the window; a change of the atom marks the entry's bit,
// and the batched GetProperty requests, the decoding of their replies and the
// merge into the mirror are loops over the entries whose bits are set. Adding
// a property is adding its member to ClientValues and its entry to the table.
#pragma once

#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "atoms.h"
#include "decode.h"

namespace platform::x11 {

// Read limits, in 32-bit units, for GetProperty.
inline constexpr uint32_t kTitleUnits = kTitleMaxBytes / 4 + 1;
inline constexpr uint32_t kIconUnits = 1u << 20;  // 4 MiB: a huge icon is read in a bounded way
inline constexpr uint32_t kListUnits = kWindowListMax;
inline constexpr uint32_t kSmallUnits = 128;
inline constexpr uint32_t kSupportedUnits = 1024;
inline constexpr uint32_t kResourceUnits = 64 * 1024;

// What the mirror keeps of one client window's properties, decoded.
struct ClientValues {
    std::optional<uint32_t> netPid;      // _NET_WM_PID, as the client claims it
    std::optional<std::string> machine;  // WM_CLIENT_MACHINE
    std::string className;               // WM_CLASS, its class part
    std::optional<std::string> netName;  // _NET_WM_NAME, when valid UTF-8
    std::optional<std::string> wmName;   // WM_NAME
    uint32_t type = 0;                   // _NET_WM_WINDOW_TYPE as a window-type code
    struct NetState {
        bool skipTaskbar = false;
        bool hidden = false;
    } netState;                       // _NET_WM_STATE
    std::optional<uint32_t> wmState;  // WM_STATE
    std::optional<IconPixels> icon;   // _NET_WM_ICON

    // _NET_WM_NAME, else WM_NAME, else nothing.
    std::string Title() const { return netName ? *netName : wmName.value_or(std::string()); }
};

// What a decoder needs besides the reply.
struct DecodeContext {
    const Atoms& atoms;
    const WindowTypeAtoms& types;
};

struct ClientProperty {
    const char* name;             // the atom's name
    xcb_atom_t predefined;        // a predefined atom (WM_NAME, ...), or none and then
    xcb_atom_t Atoms::*interned;  // the interned one
    uint32_t units;               // how much to read, in 32-bit units
    // Part of what names the window's team: X-Resource's pid when the server
    // knows it, else _NET_WM_PID on this host, else the connection; WM_CLASS
    // names a team whose executable is unknown.
    bool identity;
    // Decodes a reply (empty when the property is absent or the read failed)
    // into its member of `into`.
    void (*decode)(const DecodeContext& context, const RawProperty& raw, ClientValues& into);
    // Moves that member from a read's values into the mirror's.
    void (*take)(ClientValues& from, ClientValues& into);

    xcb_atom_t Atom(const Atoms& atoms) const { return interned ? atoms.*interned : predefined; }
};

// Every client property the mirror reads, each once. Entry i owns bit 1 << i
// of a client's to-read mask; the bits above the table's are the reads that
// are not of a property (kClientSelect, kClientMapState).
std::span<const ClientProperty> ClientProperties();

constexpr uint32_t ClientPropertyBit(size_t index) {
    return 1u << index;
}
inline constexpr uint32_t kClientSelect = 1u << 31;    // a new client: choose its events, who owns it
inline constexpr uint32_t kClientMapState = 1u << 30;  // its map state (GetWindowAttributes)
inline constexpr uint32_t kClientPropertyBits = kClientMapState - 1;
inline constexpr uint32_t kClientAll = kClientSelect | kClientMapState | kClientPropertyBits;

// The bit of the entry for `atom` on a client window, or 0 when the mirror
// does not read that atom.
uint32_t ClientPropertyBitOf(const Atoms& atoms, xcb_atom_t atom);

}  // namespace platform::x11
