// BView's life and hooks; its drawing lives in view_drawing.cpp.
#include "kit/view.h"

#include "kit/window.h"
#include "window_core.h"

// Keeps a view's frame and flags, passes repaint requests to its window's core, and gives the
// hooks empty defaults. A view without a window asks for nothing.
BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : BHandler(name), frame_(frame), resizingMode_(resizingMode), flags_(flags) {}

BView::~BView() {
    // A view replaced through AddChild has a null window_, so it leaves the new child alone.
    if (window_ != nullptr && platform::WindowCore::Of(*window_).Child() == this)
        platform::WindowCore::Of(*window_).SetChild(nullptr);
}

BRect BView::Bounds() const {
    return BRect(0, 0, frame_.Width(), frame_.Height());
}

void BView::Invalidate() {
    if (window_ != nullptr)
        platform::WindowCore::Of(*window_).RequestPaint();
}

void BView::Invalidate(BRect) {
    Invalidate();
}

void BView::Draw(BRect) {}

void BView::MouseDown(BPoint) {}

void BView::MouseMoved(BPoint, uint32, const BMessage*) {}

void BView::FrameResized(float, float) {}
