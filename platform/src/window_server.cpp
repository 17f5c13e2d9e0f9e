// The window server's private calls over the desktop. Titles come from other
// programs: they are cut at the first NUL and at 64 KiB, and every block is
// sized for what is copied into it. The blocks handed to the caller are the
// only allocations a call makes once its thread has asked before.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "action_cause.h"
#include "deskbar_misc.h"
#include "desktop.h"

namespace {

constexpr size_t kMaxTitle = 64 * 1024;
constexpr size_t kMaxTokens = 1 << 20;
// What the per-thread storage keeps between calls; a rare larger answer
// is let go at once rather than held for the life of the thread.
constexpr size_t kKeptTokens = 1024;
constexpr size_t kKeptTitleBytes = 4096;

// Length of a title as a C string, capped; a cap never splits a UTF-8 character.
size_t TitleLength(const std::string& title) {
    size_t length = strnlen(title.data(), std::min(title.size(), kMaxTitle));
    if (length == kMaxTitle && title.size() > kMaxTitle) {
        while (length > 0 && (static_cast<unsigned char>(title[length]) & 0xC0) == 0x80)
            --length;
    }
    return length;
}

}  // namespace

// Always a block the caller may free, even for no tokens; null only when the
// allocation failed, and then the count is 0.
int32* get_token_list(team_id app, int32* count) {
    // Kept per thread: the pulse asks again every period, and the only
    // allocation that remains is the block the caller owns.
    thread_local std::vector<int32_t> tokens;
    platform::TheDesktop().Windows().TokensInto(app, &tokens);
    size_t n = std::min(tokens.size(), kMaxTokens);
    auto* block = static_cast<int32*>(std::malloc(std::max<size_t>(n, 1) * sizeof(int32)));
    if (block == nullptr)
        n = 0;
    if (block != nullptr && n > 0)
        std::memcpy(block, tokens.data(), n * sizeof(int32));
    if (count != nullptr)
        *count = static_cast<int32>(n);
    if (tokens.capacity() > kKeptTokens)
        std::vector<int32_t>().swap(tokens);
    return block;
}

window_info* get_window_info(int32 token) {
    thread_local platform::WindowDescription described;  // its title keeps its storage
    if (!platform::TheDesktop().Windows().DescribeInto(token, &described))
        return nullptr;
    const platform::WindowDescription* d = &described;
    struct LetGoOfLargeTitle {
        ~LetGoOfLargeTitle() {
            if (described.title.capacity() > kKeptTitleBytes)
                std::string().swap(described.title);
        }
    } letGo;
    size_t length = TitleLength(d->title);
    size_t size = std::max(sizeof(window_info), offsetof(window_info, name) + length + 1);
    void* block = std::calloc(1, size);
    if (block == nullptr)
        return nullptr;
    auto* info = static_cast<window_info*>(block);
    info->team = d->team;
    info->id = token;
    info->thread = -1;
    info->client_token = token;
    info->client_port = -1;
    info->workspaces = 1;
    info->w_type = d->type;
    info->show_hide_level = d->showHideLevel;
    info->is_mini = d->minimized;
    // The title runs past the record's nominal end, into the rest of the block.
    char* name = static_cast<char*>(block) + offsetof(window_info, name);
    std::memcpy(name, d->title.data(), length);
    name[length] = '\0';
    return info;
}

status_t do_window_action(int32 token, int32 action, BRect, bool) {
    switch (action) {
        case B_BRING_TO_FRONT:
            platform::TheDesktop().Windows().BringToFront(token, platform::CurrentActionCause());
            return B_OK;
        case B_MINIMIZE_WINDOW:
            platform::TheDesktop().Windows().Minimize(token, platform::CurrentActionCause());
            return B_OK;
        default:
            return B_BAD_VALUE;
    }
}
