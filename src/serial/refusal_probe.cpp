/*
 * Turns a refused opening into a message by opening the device once more itself and filling a
 * RefusalFacts record. explainRefusal weighs the errno of that attempt with Qt's verdict to settle
 * on one cause, and only then gathers holders or ownership, so the slower lookups run just for the
 * cause that needs them. refusalMessage puts the facts into words.
 */
#include "serial/refusal_probe.h"

#include "serial/device_node.h"
#include "serial/gpsd_endpoint.h"
#include "serial/gpsd_query.h"
#include "serial/open_refusal.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvanic {

namespace {

// The errno of opening the device ourselves; 0 when it opens.
int openErrno(const std::string &path)
{
    // O_NONBLOCK keeps a line without carrier from stalling the probe; O_NOCTTY keeps the tty from
    // becoming our controlling terminal.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

bool gpsdListsDevice(const std::string &path, const GpsdEndpoint &endpoint)
{
    const auto devices = gpsdDevices(endpoint.host, endpoint.port);
    return devices && std::any_of(devices->begin(), devices->end(), [&path](const std::string &d) {
        return d == path || sameNode(d, path);
    });
}

void addOwnership(const std::string &path, RefusalFacts &facts)
{
    struct stat st {};
    // A node that has vanished since the refusal leaves the ownership facts at their defaults.
    if (::stat(path.c_str(), &st) != 0)
        return;
    const group *g = ::getgrgid(st.st_gid);
    facts.group = g ? g->gr_name : std::to_string(st.st_gid);
    // Both bits are needed, as the port is opened for reading and writing: mode 0660 gives true,
    // 0640 false.
    facts.groupMayOpen = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    const passwd *owner = ::getpwuid(st.st_uid);
    facts.owner = owner ? owner->pw_name : std::to_string(st.st_uid);
}

} // namespace

std::string explainRefusal(int comNumber, const std::string &devicePath, bool qtPermissionError,
                           const std::string &qtMessage, const GpsdEndpoint &gpsd)
{
    RefusalFacts facts;
    facts.comNumber = comNumber;
    facts.devicePath = devicePath;
    facts.cause = refusalCause(openErrno(devicePath), qtPermissionError);
    facts.otherReason = qtMessage;
    switch (facts.cause) {
    case RefusalCause::Busy:
        // gpsd usually runs as a user of its own, whose descriptors /proc does not show us.
        facts.holders = findPortHolders(devicePath);
        if (facts.holders.empty())
            facts.gpsdListsDevice = gpsdListsDevice(devicePath, gpsd);
        break;
    case RefusalCause::PermissionDenied:
        addOwnership(devicePath, facts);
        break;
    case RefusalCause::Missing:
    case RefusalCause::Other:
        break;
    }
    return refusalMessage(facts);
}

} // namespace tolvanic
