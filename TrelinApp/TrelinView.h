// The window's only view: the header row with the current application's
// icon and name, and one button per listed window, sorted by title, the
// front window's button pressed. Also the button drawing primitives.
#pragma once

#include "kit/view.h"

struct window_data;

class TrelinView : public BView {
public:
    TrelinView(BRect rect);
    ~TrelinView() override;
    void Draw(BRect updRegion) override;
    void MouseDown(BPoint p) override;
    void MouseMoved(BPoint p, uint32 transit, const BMessage* m) override;
};

void DrawBorder(BView* target, float fHeight, int width, int height, bool depressed);
void DrawButton(BView* target, char* name, float fHeight, int width, int height, float pad);
int Compare(const void* one, const void* two);
// Told by the window after each list it read, with the list in the window
// server's order (front window first).
void FrontWindowRead(const window_data* list, int32 count);

// The view module's state, shared by painting and the pointer hooks (and
// read by the tests).
namespace TrelinViewState {
extern window_data* wData;  // the view's sorted copy of the window's list
extern int32 numWindowData;
extern int32 cDepressed;    // row drawn pressed; 0 is the header row
extern int32 newDepressed;  // row the next button-pressed paint presses
extern bool pressWaiting;   // a click's row not yet drawn pressed
extern int32 pressedToken;  // the token of the window last clicked
extern float usable;
extern float pad;  // x of every button label
}  // namespace TrelinViewState
