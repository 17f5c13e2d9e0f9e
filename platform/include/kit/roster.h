// BRoster: which applications run, which is active, and notices of changes.
#pragma once

#include "kit/messenger.h"
#include "kit/types.h"

class BRoster {
public:
    status_t GetActiveAppInfo(app_info* info) const;
    team_id TeamFor(const char* signature) const;  // B_ERROR when nothing runs under it
    status_t GetRunningAppInfo(team_id team, app_info* info) const;
    // With B_REQUEST_ACTIVATED the target gets B_SOME_APP_ACTIVATED with
    // "be:team" (int32) and "be:ref" (entry_ref) whenever another
    // application becomes the active one.
    status_t StartWatching(BMessenger target, uint32 events = B_REQUEST_ACTIVATED) const;
    status_t StopWatching(BMessenger target) const;
};

extern const BRoster* be_roster;
