// BWindow: a looper whose messages also carry the desktop's input and paint
// requests for its one child view. After every message the changed pixels go
// to the desktop.
#include "kit/window.h"

#include "kit/view.h"
#include "looper_core.h"
#include "window_core.h"

BWindow::BWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
                 uint32 /*workspace: every window shows on the current one*/)
    : BLooper(title), window_(std::make_unique<platform::WindowCore>(this, frame, title, look, feel, flags)) {
    Core().MarkWindow();
}

BWindow::~BWindow() {
    window_->Close();
    BView* child = window_->Child();
    window_->SetChild(nullptr);
    if (child != nullptr) {
        child->window_ = nullptr;
        delete child;
    }
}

void BWindow::Show() {
    window_->Show();
}

void BWindow::AddChild(BView* view, BView* /*before: there is only one child*/) {
    if (view == nullptr || view == window_->Child())
        return;
    BView* old = window_->Child();
    if (old != nullptr)
        old->window_ = nullptr;  // replaced; its owner keeps it
    view->window_ = this;
    AttachHandler(view, this);
    window_->SetChild(view);
    window_->RequestPaint();
}

void BWindow::ResizeTo(float width, float height) {
    window_->ResizeTo(width, height);
}

BRect BWindow::Bounds() const {
    return window_->Bounds();
}

BRect BWindow::Frame() const {
    return window_->Frame();
}

const char* BWindow::Title() const {
    return window_->Title();
}

void BWindow::MessageReceived(BMessage* message) {
    BLooper::MessageReceived(message);
}

bool BWindow::QuitRequested() {
    return true;
}

void BWindow::Quit() {
    BLooper::Quit();
}

void BWindow::DispatchMessage(BMessage* message, BHandler* target) {
    if (!window_->DispatchKit(message))
        BLooper::DispatchMessage(message, target);
    window_->PresentDirty();
}
