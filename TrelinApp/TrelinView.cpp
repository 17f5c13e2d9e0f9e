// Painting the header row and the window buttons, and the pointer hooks.
#include "TrelinView.h"

#include <cstdlib>
#include <cstring>
#include <iostream>

#include "TrelinApp.h"
#include "TrelinWindow.h"
#include "deskbar_misc.h"
#include "globals.h"
#include "kit/bitmap.h"
#include "kit/boot_path.h"
#include "kit/window.h"

namespace TrelinViewState {
window_data* wData = nullptr;
int32 numWindowData = 0;
int32 cDepressed = 0;
int32 newDepressed = 0;
bool pressWaiting = false;
int32 pressedToken = 0;
float usable = 0.0f;
float pad = 0.0f;
}  // namespace TrelinViewState

using namespace TrelinViewState;

// Created empty at start-up; nothing is written to it.
static platform::BootFile outfile = platform::OpenBootFile("/boot/home/debug.view", 0664);

namespace {

const rgb_color kBackground{230, 230, 230, 255};
const rgb_color kBlack{0, 0, 0, 255};

// The row height: the font's ascent and descent and the pad above and below.
float RowHeight(const BView* view) {
    font_height fh;
    view->GetFontHeight(&fh);
    return fh.ascent + fh.descent + (global::g_ButtonPad + global::g_ButtonPad);
}

// The strip that cuts a label short starts at 0.95 of the window's width.
float StripLeft() {
    return 0.95f * static_cast<float>(global::g_WindowWidth);
}

}  // namespace

void DrawBorder(BView* target, float /*fHeight*/, int width, int height, bool depressed) {
    BPoint backup = target->PenLocation();
    BRect r(backup.x, backup.y, backup.x + static_cast<float>(width), backup.y + static_cast<float>(height));
    uint8 high = depressed ? 255 : 130;
    uint8 low = depressed ? 130 : 255;

    target->SetHighColor(low, low, low, 255);
    target->StrokeLine(r.LeftTop(), BPoint(r.right, r.top), B_SOLID_HIGH);
    target->SetHighColor(high, high, high, 255);
    target->StrokeLine(BPoint(r.left, r.bottom), r.RightBottom(), B_SOLID_HIGH);
    target->SetHighColor(low, low, low, 255);
    target->StrokeLine(BPoint(r.left, r.bottom), r.LeftTop(), B_SOLID_HIGH);
    target->SetHighColor(high, high, high, 255);
    target->StrokeLine(r.RightBottom(), BPoint(r.right, r.top), B_SOLID_HIGH);
    target->SetHighColor(kBlack);
}

void DrawButton(BView* target, char* name, float fHeight, int width, int height, float pad) {
    BPoint p = target->PenLocation();
    target->DrawString(name, BPoint(pad, p.y + static_cast<float>(height) - global::g_ButtonPad), nullptr);
    target->SetHighColor(kBackground);
    target->FillRect(BRect(p.x + StripLeft(), p.y, p.x + static_cast<float>(width) - 1,
                           p.y + static_cast<float>(height) - 1),
                     B_SOLID_HIGH);
    target->MovePenTo(p);
    DrawBorder(target, fHeight, width, height, false);
}

int Compare(const void* one, const void* two) {
    // strncmp compares bytes as unsigned values and stops at the first NUL.
    return strncmp(static_cast<const window_data*>(one)->name, static_cast<const window_data*>(two)->name,
                   20);
}

TrelinView::TrelinView(BRect rect) : BView(rect, "TrelinView", B_FOLLOW_ALL_SIDES, B_WILL_DRAW) {
    // Never erased before Draw: a button-pressed paint redraws two bevels
    // and relies on everything else staying as the last paint left it.
    SetViewColor(B_TRANSPARENT_COLOR);
    // Only one view exists at a time; a copy left by an earlier one is not
    // used again.
    free(wData);
    wData = nullptr;
    numWindowData = 0;
}

TrelinView::~TrelinView() {}

void TrelinView::Draw(BRect /*updRegion*/) {
    const float H = RowHeight(this);
    const int Hi = static_cast<int>(H);
    const float fHeight = H - 2 * global::g_ButtonPad;
    const int width = static_cast<int>(global::g_WindowWidth);
    auto* window = static_cast<TrelinWindow*>(Window());

    // Re-locate the front window's row when the window found another window
    // in front without a list change. A pending data change rebuilds the
    // copy first, so the flag waits for a later paint.
    if (global::g_Resync && global::g_RefreshWhy != GR_DATA_CHANGED) {
        global::g_Resync = false;
        int32 num = 0;
        window_data* list = window->GetWindowList(&num);
        if (list != nullptr && num > 0) {
            int32 token = list[0].windowToken;
            for (int32 i = 0; i < numWindowData; ++i) {
                if (wData[i].windowToken == token) {
                    // Found by an acquisition after any click (a click
                    // clears the flag), which let go of the click's row.
                    if (global::g_RefreshWhy == GR_REFRESH) {
                        cDepressed = i + 1;
                    } else {
                        newDepressed = i + 1;
                    }
                    break;
                }
            }
        }
    }

    bool fullPaint = true;
    if (global::g_RefreshWhy == GR_BUTTON_PRESSED) {
        fullPaint = false;
        if (cDepressed != newDepressed) {
            MovePenTo(0, static_cast<float>(newDepressed) * H);
            DrawBorder(this, fHeight, width, Hi, true);
            MovePenTo(0, static_cast<float>(cDepressed) * H);
            DrawBorder(this, fHeight, width, Hi, false);
            cDepressed = newDepressed;
        }
    } else if (global::g_RefreshWhy == GR_DATA_CHANGED) {
        int32 num = 0;
        window_data* list = window->GetWindowList(&num);
        if (list == nullptr)
            num = 0;
        auto* copy =
            static_cast<window_data*>(malloc(sizeof(window_data) * static_cast<size_t>(num > 0 ? num : 1)));
        // Without room for a new copy the previous one stays and is painted.
        if (copy != nullptr) {
            free(wData);
            wData = copy;
            numWindowData = num;
            if (num > 0)
                memcpy(wData, list, sizeof(window_data) * static_cast<size_t>(num));
            if (numWindowData > 0) {
                int32 wToken = wData[0].windowToken;
                qsort(wData, static_cast<size_t>(numWindowData), sizeof(window_data), Compare);
                for (int32 i = 0; i < numWindowData; ++i) {
                    if (wData[i].windowToken == wToken) {
                        cDepressed = i + 1;
                        break;
                    }
                }
                // A click that came before this paint brought its window to
                // the front: its button is the pressed one, if still listed.
                for (int32 i = 0; pressWaiting && i < numWindowData; ++i) {
                    if (wData[i].windowToken == pressedToken) {
                        cDepressed = i + 1;
                        break;
                    }
                }
            }
            usable = static_cast<float>(global::g_WindowWidth) * 0.9f;
            pad = (static_cast<float>(global::g_WindowWidth) - usable) / 2;
        }
    }

    if (fullPaint) {
        // A stronger reason took this paint over from a click whose window
        // is still in front: the clicked row is drawn pressed all the same
        // (the copy is the one clicked on).
        if (pressWaiting && global::g_RefreshWhy != GR_DATA_CHANGED)
            cDepressed = newDepressed;
        SetHighColor(kBackground);
        FillRect(Bounds(), B_SOLID_HIGH);
        SetHighColor(kBlack);
        for (int32 r = 1; r <= numWindowData; ++r) {
            MovePenTo(0, static_cast<float>(r) * H);
            DrawButton(this, wData[r - 1].name, fHeight, width, Hi, pad);
        }
        MovePenTo(0, static_cast<float>(cDepressed) * H);
        DrawBorder(this, fHeight, width, Hi, true);

        BBitmap* icon = window->GetCurrIcon();
        if (icon != nullptr) {
            DrawBitmapAsync(icon, BPoint(4, global::g_ButtonPad / 2));
            Sync();
        } else {
            std::cout << "NULL Icon" << std::endl;
        }
        SetHighColor(kBlack);
        DrawString(global::g_cAppName, BPoint(25, static_cast<float>(Hi) - global::g_ButtonPad - 1), nullptr);
        SetHighColor(kBackground);
        FillRect(
            BRect(StripLeft(), 2, static_cast<float>(global::g_WindowWidth) - 1, static_cast<float>(Hi) - 1),
            B_SOLID_HIGH);
    }

    pressWaiting = false;
    RestRefreshWhy();
}

void FrontWindowRead(const window_data* list, int32 count) {
    // A click's row is drawn pressed only while the clicked window is still
    // the one in front: a list read since the click that finds another one
    // (a window opened, another one raised) shows that one.
    if (count <= 0 || list[0].windowToken != pressedToken)
        pressWaiting = false;
}

void TrelinView::MouseDown(BPoint p) {
    const float H = RowHeight(this);
    const float topBound = H;
    const float botBound = static_cast<float>(numWindowData + 1) * H;
    if (!(p.y > topBound && p.y < botBound))
        return;

    auto cWindow = static_cast<uint32>((p.y - H) / H);
    // Float rounding may put a point just above the bottom bound on the row
    // past the last one; there is no such row.
    if (cWindow >= static_cast<uint32>(numWindowData))
        return;

    do_window_action(wData[cWindow].windowToken, B_BRING_TO_FRONT, BRect(0, 0, 10, 10), false);
    global::g_CurrWindow = &wData[cWindow];
    newDepressed = static_cast<int32>(cWindow) + 1;
    pressWaiting = true;
    pressedToken = wData[cWindow].windowToken;
    // The clicked window is the front one now: a front window that an
    // earlier acquisition found and no paint has shown yet is out of date.
    global::g_Resync = false;
    global::g_sigPulse = true;
    StoreRefreshWhy(GR_BUTTON_PRESSED);
    Invalidate();
}

void TrelinView::MouseMoved(BPoint /*p*/, uint32 transit, const BMessage* /*m*/) {
    if (transit == B_ENTERED_VIEW) {
        std::cout << "Make big" << std::endl;
        global::g_WindowState = GS_BIG;
    }
    if (transit == B_EXITED_VIEW) {
        std::cout << "Make small" << std::endl;
        global::g_WindowState = GS_SMALL;
    }
    Window()->PostMessage(TA_RESIZE);
}
