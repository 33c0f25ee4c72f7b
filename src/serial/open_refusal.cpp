/*
 * Sorts a failed open into a cause by its errno, then words that cause for the user.
 * refusalMessage builds the port's label once and hands it with the facts to the wording for the
 * cause, which reads the fields that matter to it. Nothing here touches a device or keeps state
 * between calls.
 */
#include "serial/open_refusal.h"

#include <cerrno>

namespace tolvanic {

RefusalCause refusalCause(int openErrno, bool lockRefused)
{
    switch (openErrno) {
    case EBUSY:
        return RefusalCause::Busy;
    case EACCES:
    case EPERM:
        return RefusalCause::PermissionDenied;
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return RefusalCause::Missing;
    // The open itself succeeded, so errno tells nothing and the lock flag decides. Beside a
    // nonzero errno the flag is ignored.
    case 0:
        return lockRefused ? RefusalCause::Busy : RefusalCause::Other;
    default:
        return RefusalCause::Other;
    }
}

std::string portLabel(int comNumber, const std::string &devicePath)
{
    if (comNumber <= 0)
        return devicePath;
    return "COM" + std::to_string(comNumber) + " (" + devicePath + ")";
}

namespace {

std::string busyMessage(const std::string &label, const RefusalFacts &f)
{
    if (!f.holders.empty()) {
        std::string names;
        for (std::size_t i = 0; i < f.holders.size(); ++i) {
            // The last name is joined with "and", the ones between with commas: three holders read
            // "a, b and c", two read "a and b".
            if (i > 0)
                names += i + 1 == f.holders.size() ? " and " : ", ";
            names += f.holders[i].name + " (pid " + std::to_string(f.holders[i].pid) + ")";
        }
        return label + " is in use by " + names;
    }
    // Reached only when no holder could be named, so a visible process takes precedence over
    // gpsd's listing.
    if (f.gpsdListsDevice)
        return label + " belongs to gpsd: choose gpsd as the port";
    return label + " is in use by another program";
}

std::string permissionMessage(const std::string &label, const RefusalFacts &f)
{
    const std::string head = label + ": permission denied";
    // Without a group there is nobody to name in the advice below, and groupMayOpen would still
    // hold its default of true.
    if (f.group.empty())
        return head;
    // Joining a group that may not open the device would not help, so the owner is named instead.
    if (!f.groupMayOpen)
        return head + " (only its owner, '" + f.owner + "', may open the device)";
    return head + " (the device belongs to group '" + f.group + "': sudo usermod -aG " + f.group
        + " $USER, then log in again)";
}

std::string missingMessage(const std::string &label, const RefusalFacts &f)
{
    const std::string head = label + ": the device is not there";
    if (f.comNumber <= 0)
        return head;
    if (f.systemComNumbers)
        return head + " (plug the receiver in, or choose the COM number that Device Manager shows for it)";
    const std::string com = "COM" + std::to_string(f.comNumber);
    return head + " (" + com + " maps to " + f.devicePath + ": plug the receiver in, or map " + com
        + " to its device with [PortMap] or TOLVANIC_" + com + ")";
}

} // namespace

std::string refusalMessage(const RefusalFacts &f)
{
    const std::string label = portLabel(f.comNumber, f.devicePath);
    switch (f.cause) {
    case RefusalCause::Busy:
        return busyMessage(label, f);
    case RefusalCause::PermissionDenied:
        return permissionMessage(label, f);
    case RefusalCause::Missing:
        return missingMessage(label, f);
    case RefusalCause::Other:
        break;
    }
    // An empty reason drops the colon too, leaving just "Cannot open" and the label.
    return "Cannot open " + label + (f.otherReason.empty() ? std::string() : ": " + f.otherReason);
}

} // namespace tolvanic
