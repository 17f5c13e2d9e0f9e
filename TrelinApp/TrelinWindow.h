// The program's only window: follows the current application, keeps its
// list of windows, resizes itself and tells the view why to paint.
#pragma once

#include <type_traits>

#include "icon_cache.h"
#include "kit/window.h"

class BBitmap;
class BMessage;
class TrelinView;

// One listed window: its title (at most 63 bytes and a NUL) and its token.
struct window_data {
    char name[64];
    int32 windowToken;
};
static_assert(std::is_trivially_copyable_v<window_data> && std::is_standard_layout_v<window_data>);
static_assert(sizeof(window_data) == 68);

class TrelinWindow : public BWindow {
public:
    TrelinWindow();
    ~TrelinWindow() override;
    void MessageReceived(BMessage* m) override;
    bool QuitRequested() override;

    window_data* GetWindowList(int32* num);
    BBitmap* GetCurrIcon();

private:
    friend class TrelinWindowTestAccess;  // lets the tests drive one acquisition
    bool UpdateWindowList();

    TrelinView* v;
    window_data* wData;
    int32 numData;
    IconCache cache;
};

// The value of g_WindowState that the handler last acted on; 0 is no state,
// so the first handled message always sees a change.
extern uint32 cachedState;

const uint32 UL_NO_UPDATE = 0;
const uint32 UL_RESIZE = 1;
const uint32 UL_DATA_UPDATE = 2;
const uint32 UL_UPDATE_ALL = 3;
