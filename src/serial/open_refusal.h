#pragma once
// Why a port will not open, in words that say what to do about it. This file only words the
// facts; refusal_probe gathers them at the moment of the refusal. Std only.
#include "serial/port_holder.h"

#include <string>
#include <vector>

namespace tolvanic {

enum class RefusalCause { Busy, PermissionDenied, Missing, Other };

// The cause that the errno of an open() gives. `lockRefused`: the device opened for us, yet Qt
// refused it, which it does only when another program holds the device's lock file.
RefusalCause refusalCause(int openErrno, bool lockRefused);

struct RefusalFacts {
    int comNumber = 0;        // 0: the device was named directly, not through a COM number
    std::string devicePath;
    RefusalCause cause = RefusalCause::Other;
    // Busy: the processes holding it that can be seen; when none, whether a gpsd answering on
    // its port lists the device.
    std::vector<PortHolder> holders;
    bool gpsdListsDevice = false;
    // Permission denied: the device's group (its name, or its number when it has none), whether
    // that group may read and write it, and its owner.
    std::string group;
    bool groupMayOpen = true;
    std::string owner;
    std::string otherReason; // Other: the system's own words
    // Windows: the COM numbers are the system's own, and there is no map of ours to point to.
    bool systemComNumbers = false;
};

// "COM9 (/dev/ttyACM0)", or the path alone for a device named directly.
std::string portLabel(int comNumber, const std::string &devicePath);

std::string refusalMessage(const RefusalFacts &facts);

} // namespace tolvanic
