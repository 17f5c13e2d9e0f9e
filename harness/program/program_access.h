// The way into the program's private members that its classes grant
// (friend class TrelinWindowTestAccess), for the tests and the benchmarks
// that run the program in-process.
#pragma once

#include <vector>

#include "TrelinApp.h"
#include "TrelinWindow.h"
#include "kit/application.h"

class TrelinWindowTestAccess {
public:
    static TrelinWindow* WindowOf(BApplication* app) { return static_cast<TrelinApp*>(app)->w; }
    static bool UpdateWindowList(TrelinWindow* w) { return w->UpdateWindowList(); }
    static std::vector<window_data> List(TrelinWindow* w) {
        return std::vector<window_data>(w->wData, w->wData + w->numData);
    }
    static int32 NumData(TrelinWindow* w) { return w->numData; }
    static TrelinView* ViewOf(TrelinWindow* w) { return w->v; }
};
