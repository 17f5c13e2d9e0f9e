// The program a desktop entry's Exec runs, seen through the launchers that
// many entries share: a sandbox runner, env, a shell. Only the words are
// read; nothing here runs anything.
#include <glib.h>

#include <algorithm>
#include <cctype>
#include <string_view>

#include "xdg.h"

namespace platform::xdg {
namespace {

std::string Leaf(std::string_view path) {
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The last dot-separated component of a reverse-DNS name ("org.a.Calc" ->
// "Calc"); the name itself when it has no dot.
std::string LastComponent(std::string_view name) {
    const size_t dot = name.rfind('.');
    return std::string(dot == std::string_view::npos ? name : name.substr(dot + 1));
}

bool IsShell(const std::string& leaf) {
    return leaf == "sh" || leaf == "bash" || leaf == "dash" || leaf == "zsh";
}

// `flatpak run [OPTIONS] APP_ID [ARGS]`: --command=NAME (or --command NAME)
// names the program, else the app id's last component.
std::string SandboxProgram(const std::vector<std::string>& argv, size_t run) {
    for (size_t i = run + 1; i < argv.size(); ++i) {
        const std::string& word = argv[i];
        if (word.rfind("--command=", 0) == 0)
            return Leaf(std::string_view(word).substr(10));
        if (word == "--command")
            return i + 1 < argv.size() ? Leaf(argv[i + 1]) : std::string();
        if (word.empty() || word[0] != '-')
            return LastComponent(word);  // the app id: no --command before it
    }
    return {};
}

}  // namespace

std::string ProgramOfCommand(const std::vector<std::string>& argv, const std::string& entryId) {
    size_t at = 0;
    // Each launcher hands on to the next word; a few in a row at most.
    for (int hops = 0; at < argv.size() && hops < 8; ++hops) {
        const std::string leaf = Leaf(argv[at]);
        if (leaf == "env") {
            ++at;
            // Options and VAR=value assignments before the program; -u and -C
            // take a word of their own.
            while (at < argv.size() &&
                   (argv[at].find('=') != std::string::npos || (!argv[at].empty() && argv[at][0] == '-'))) {
                const std::string& option = argv[at];
                ++at;
                if (option == "-u" || option == "--unset" || option == "-C" || option == "--chdir")
                    ++at;
                if (option == "--")
                    break;
            }
            continue;
        }
        if (leaf == "flatpak" && at + 1 < argv.size() && argv[at + 1] == "run")
            return SandboxProgram(argv, at + 1);
        if (IsShell(leaf) && at + 1 < argv.size() && argv[at + 1] == "-c") {
            std::string_view id = entryId;
            if (id.size() >= 8 && id.substr(id.size() - 8) == ".desktop")
                id.remove_suffix(8);
            return LastComponent(id);
        }
        return leaf;
    }
    return {};
}

std::string ProgramOfExec(const std::string& exec, const std::string& entryId) {
    if (exec.empty() || exec.size() > kMaxExecBytes)
        return {};
    gchar** argv = nullptr;
    std::vector<std::string> words;
    if (g_shell_parse_argv(exec.c_str(), nullptr, &argv, nullptr) && argv) {
        for (gchar** word = argv; *word; ++word)
            words.emplace_back(*word);
    }
    g_strfreev(argv);
    std::string program = ProgramOfCommand(words, entryId);
    // A name to show and to compare: a leaf of valid UTF-8, bounded.
    if (program.size() > kMaxNameBytes || program == "." || program == ".." ||
        !g_utf8_validate(program.data(), static_cast<gssize>(program.size()), nullptr))
        return {};
    return program;
}

}  // namespace platform::xdg
