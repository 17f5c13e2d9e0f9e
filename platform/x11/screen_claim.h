// One trelin per X screen, by the ICCCM manager-selection convention: the
// process that owns the selection _TRELIN_S<screen> is the one running there.
#pragma once

#include <chrono>
#include <string>

namespace platform::x11 {

enum class ClaimResult {
    kClaimed,         // ours now; the MANAGER message went to the root
    kAlreadyClaimed,  // another client owns it
    kFailed,          // no server to talk to, or it did not answer
};

// How long a claim waits for an owner that is ending (its window going) before
// it counts the screen as claimed by another.
inline constexpr std::chrono::milliseconds kEndingOwnerWait{1000};

// Claims the screen of `display` (null: $DISPLAY) on a connection of its own
// that stays open, and the selection with it, until the process ends.
ClaimResult ClaimScreen(const char* display, std::string* selectionName);

// Gives the claim up now (the process is ending); nothing when none is held.
void ReleaseScreenClaim();

}  // namespace platform::x11
