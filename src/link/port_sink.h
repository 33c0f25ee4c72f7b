#pragma once
// Where the port link hands what it reads: the window model, or the console's session. Std only.
#include "core/burst_timing.h"

#include <functional>
#include <optional>
#include <string_view>

namespace tolvanic::link {

class PortSink {
public:
    virtual ~PortSink() = default;
    // One read: its stamp (a device's read; gpsd's relay gives none), then its bytes, valid
    // during the call only. `stillCurrent` says whether they still belong to the opening that
    // read them: a handler of a line may close or reopen the port.
    virtual void portBytes(const std::optional<PortRead> &stamp, std::string_view bytes,
                           const std::function<bool()> &stillCurrent) = 0;
};

} // namespace tolvanic::link
