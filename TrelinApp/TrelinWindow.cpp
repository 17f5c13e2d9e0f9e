// The window's construction, its message handler and its list acquisition.
#include "TrelinWindow.h"

#include <cstdlib>
#include <cstring>

#include "TrelinApp.h"
#include "TrelinView.h"
#include "deskbar_misc.h"
#include "globals.h"
#include "kit/application.h"
#include "kit/boot_path.h"
#include "kit/message.h"
#include "kit/messenger.h"
#include "kit/roster.h"

static const char* const kSignature = "application/x-vnd.Mervalt-Trelin-APP";

uint32 cachedState = 0;

// Created empty at start-up; nothing is written to it.
static platform::BootFile of = platform::OpenBootFile("/boot/home/window.debug", 0664);

namespace {

// Copies a title into a 64-byte field: at most 63 bytes and a NUL. A longer
// title is cut at 63 bytes, moved back to the start of a UTF-8 character
// when the cut would split one (a character is at most 4 bytes long).
void CopyTitle(char (&field)[64], const char* title) {
    size_t n = strnlen(title, 63);
    if (n == 63 && title[63] != '\0') {
        size_t cut = n;
        auto continuation = [&](size_t i) { return (static_cast<unsigned char>(title[i]) & 0xC0) == 0x80; };
        for (int back = 0; back < 3 && cut > 0 && continuation(cut); ++back) {
            --cut;
        }
        if (!continuation(cut))
            n = cut;
    }
    memcpy(field, title, n);
    field[n] = '\0';
}

// Whether two lists of `count` entries hold the same windows under the same
// titles, in any order: another window in front is no change, a new title or
// a new window is. Entries are mostly where they were, so each is looked for
// at its own place first.
bool SameWindows(const window_data* now, const window_data* before, int32 count) {
    for (int32 k = 0; k < count; ++k) {
        const window_data* match = nullptr;
        if (before[k].windowToken == now[k].windowToken) {
            match = &before[k];
        } else {
            for (int32 j = 0; j < count && match == nullptr; ++j) {
                if (before[j].windowToken == now[k].windowToken)
                    match = &before[j];
            }
        }
        if (match == nullptr || strcmp(match->name, now[k].name) != 0)
            return false;
    }
    return true;
}

}  // namespace

TrelinWindow::TrelinWindow()
    : BWindow(BRect(10, 10, global::g_WindowWidth, 300), "TrelinApp", B_FLOATING_WINDOW_LOOK,
              B_FLOATING_ALL_WINDOW_FEEL, B_WILL_ACCEPT_FIRST_CLICK, B_CURRENT_WORKSPACE),
      v(nullptr),
      wData(nullptr),
      numData(0),
      cache(10) {
    v = new TrelinView(Bounds());
    AddChild(v);
    Show();
    BMessenger self(this);
    be_roster->StartWatching(self, B_REQUEST_ACTIVATED);
}

TrelinWindow::~TrelinWindow() {}

void TrelinWindow::MessageReceived(BMessage* m) {
    uint32 updLevel = UL_NO_UPDATE;
    bool updateData = true;
    bool headerChanged = false;
    bool keepProcessing = true;
    int32 cachedNumData = numData;

    switch (m->what) {
        case B_SOME_APP_ACTIVATED: {
            team_id tID;
            entry_ref ref;
            // The roster's notices carry both fields; anything else is not a
            // notice we can act on.
            if (m->FindInt32("be:team", &tID) != B_OK || m->FindRef("be:ref", &ref) != B_OK)
                return;
            BBitmap* icon = cache.GetAppIcon(tID);
            headerChanged = icon != global::g_cIcon || strncmp(global::g_cAppName, ref.name, 254) != 0;
            global::g_cIcon = icon;
            strncpy(global::g_cAppName, ref.name, 254);
            global::g_cAppName[254] = '\0';
            break;
        }
        case TA_PULSE:
            if (global::g_sigPulse) {
                updateData = false;
                global::g_sigPulse = false;
            }
            break;
        case TA_RESIZE:
            updateData = false;
            break;
        default:
            keepProcessing = false;
            BWindow::MessageReceived(m);
            break;
    }
    if (!keepProcessing)
        return;

    const bool listChanged = updateData && UpdateWindowList();
    if (listChanged) {
        updLevel = numData == cachedNumData ? UL_DATA_UPDATE : UL_UPDATE_ALL;
        StoreRefreshWhy(GR_DATA_CHANGED);
    }

    bool stateChanged = false;
    if (global::g_WindowState != cachedState) {
        cachedState = global::g_WindowState;
        stateChanged = true;
        if (updLevel <= UL_RESIZE) {
            updLevel = UL_RESIZE;
            StoreRefreshWhy(GR_REFRESH);
        }
    }

    // Another window came in front without a list change: the pressed row
    // moves to it at the next paint, so one is asked for now.
    const bool frontMoved = updateData && !listChanged && global::g_Resync;
    if (frontMoved && updLevel == UL_NO_UPDATE)
        StoreRefreshWhy(GR_REFRESH);

    // A new header with the same list: the list may have been taken already by
    // an earlier message while the activations came in quick succession, and
    // the header row must still show the application that is active now.
    if (headerChanged && updLevel == UL_NO_UPDATE && !frontMoved)
        StoreRefreshWhy(GR_REFRESH);

    // The window takes the height of its state whenever the state changed,
    // also when the same message found a list change of the same length.
    if (updLevel == UL_RESIZE || updLevel == UL_UPDATE_ALL || stateChanged) {
        font_height fontHeight;
        v->GetFontHeight(&fontHeight);
        float totalHeight =
            fontHeight.ascent + fontHeight.descent + (global::g_ButtonPad + global::g_ButtonPad);
        int32 rowHeight = static_cast<int32>(totalHeight + 1);
        if (global::g_WindowState == static_cast<uint32>(GS_BIG)) {
            ResizeTo(global::g_WindowWidth, rowHeight * (numData + 1));
        } else {
            ResizeTo(global::g_WindowWidth, rowHeight);
        }
    }
    if (updLevel != UL_NO_UPDATE || frontMoved || headerChanged)
        v->Invalidate();
}

bool TrelinWindow::QuitRequested() {
    be_app->PostMessage(B_QUIT_REQUESTED);
    free(wData);
    wData = nullptr;
    numData = 0;
    be_roster->StopWatching(BMessenger(this));
    return true;
}

window_data* TrelinWindow::GetWindowList(int32* num) {
    *num = numData;
    return wData;
}

BBitmap* TrelinWindow::GetCurrIcon() {
    return global::g_cIcon;
}

bool TrelinWindow::UpdateWindowList() {
    bool upd = false;
    app_info aInfo;
    be_roster->GetActiveAppInfo(&aInfo);

    team_id us = be_roster->TeamFor(kSignature);
    if (us == aInfo.team)
        return false;

    int32 cachedNumData = numData;
    int32 tokenCount = 0;
    int32* tokenList = get_token_list(aInfo.team, &tokenCount);
    if (tokenList == nullptr)
        tokenCount = 0;

    // Room for every window of the team, listed or not; at least one entry so
    // that an empty list is not mistaken for a failed allocation.
    window_data* oldData = wData;
    auto* newData = static_cast<window_data*>(
        malloc(sizeof(window_data) * static_cast<size_t>(tokenCount > 0 ? tokenCount : 1)));
    if (newData == nullptr) {
        // Keep the previous list and report no change.
        free(tokenList);
        return false;
    }
    wData = newData;
    numData = tokenCount;

    int32 numNormalWindows = 0;
    for (int32 i = 0; i < numData; ++i) {
        window_info* w = get_window_info(tokenList[i]);
        bool listed =
            w != nullptr && (w->w_type == 0 || w->w_type == 1026) && (w->show_hide_level <= 0 || w->is_mini);
        if (listed) {
            int32 k = numNormalWindows;
            CopyTitle(wData[k].name, w->name);
            wData[k].windowToken = w->id;
            numNormalWindows = k + 1;
        }
        free(w);
    }

    // A change: another number of listed windows, or any listed window new
    // (another application's windows are all new) or retitled. Every listed
    // title counts, whatever windows the application has besides; another
    // window in front alone is passed on through g_Resync below.
    upd = numNormalWindows != cachedNumData || !SameWindows(wData, oldData, numNormalWindows);
    numData = numNormalWindows;

    if (upd) {
        global::g_CurrWindow = numData > 0 ? &wData[0] : nullptr;
        global::g_Resync = false;
    } else if (numData > 0 && global::g_CurrWindow && global::g_CurrWindow.Token() != wData[0].windowToken) {
        global::g_CurrWindow = &wData[0];
        global::g_Resync = true;
    }

    FrontWindowRead(wData, numData);
    free(tokenList);
    free(oldData);
    return upd;
}
