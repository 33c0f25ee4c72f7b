#pragma once
// The tests' way into a window model: the run's state, its line assembly and its capture,
// which no view reaches.
#include "window/window_model.h"

namespace tolvanic {

struct WindowModelAccess {
    static GpsState &state(WindowModel &model) { return model.m_state; }
    static LineAssembly &lines(WindowModel &model) { return model.m_lines; }
    static RawCapture &capture(WindowModel &model) { return model.m_capture; }
};

} // namespace tolvanic
