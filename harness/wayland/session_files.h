// What the Wayland session's setup writes alike for every compositor it
// starts (its own, KWin, GNOME Shell): files, words quoted for sh, and the
// D-Bus session's address left where the harness reads it.
#pragma once

#include <fstream>
#include <string>

namespace trelin_test::session_files {

inline bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    return static_cast<bool>(out);
}

// One word for sh, whatever it holds.
inline std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out.push_back(c);
    }
    return out + "'";
}

// A command for sh, run inside the D-Bus session, that leaves the session's
// address in `path`: whole, through a file beside it renamed, so that the
// harness, which reads it as soon as it is there, never reads half of it.
inline std::string NoteSessionBus(const std::string& path) {
    return "printf '%s\\n' \"$DBUS_SESSION_BUS_ADDRESS\" > " + Quote(path + ".new") + " && mv " +
           Quote(path + ".new") + " " + Quote(path);
}

// The first line of a file, or "".
inline std::string FirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

}  // namespace trelin_test::session_files
