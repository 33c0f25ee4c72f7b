#pragma once
// What the console's live port feeds: each read (a PortSink), and the few moments the console
// acts on beside the lines. The console session is one; a test's recorder is another. Std only.
#include "link/port_sink.h"

namespace tolvanic::cli {

class LiveReceiver : public link::PortSink {
public:
    // The port opened, at the start or again after a loss.
    virtual void portOpened() = 0;
    // The source was lost: the half line it left behind must go.
    virtual void sourceLost() = 0;
    // Once a second while the port is read.
    virtual void secondTick() = 0;
};

} // namespace tolvanic::cli
