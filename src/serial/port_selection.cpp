#include "serial/port_selection.h"

#include "core/errors.h"
#include "serial/com_port_map.h"
#include "serial/open_refusal.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace tolvanic {

void DropDownModel::clear()
{
    entries.clear();
    selectedIndex = -1;
    text.clear();
}

void DropDownModel::select(int index)
{
    if (index >= 0 && static_cast<std::size_t>(index) < entries.size()) {
        selectedIndex = index;
        text = entries[static_cast<std::size_t>(index)];
    } else {
        selectedIndex = -1;
        text.clear();
    }
}

namespace {

// The port number of an entry ("COM<n>").
int entryNumber(const std::string &entry)
{
    if (const std::optional<int> n = comNumberOf(entry))
        return *n;
    throw ConversionError::notInteger(std::string_view(entry).substr(std::min<std::size_t>(3, entry.size())));
}

// Runs onModelChanged when a handler ends, also when an error escapes it.
struct NotifyOnExit {
    const std::function<void()> &notify;
    ~NotifyOnExit()
    {
        if (notify)
            notify();
    }
};

} // namespace

PortSelection::PortSelection(PortControl &port, LineAssembly &lines, DisplayFields &display, PortPresentFn portPresent)
    : m_port(port), m_lines(lines), m_display(display), m_portPresent(std::move(portPresent))
{
}

void PortSelection::resetLabels()
{
    m_display.set(Field::Time, kNoValue);
    m_display.set(Field::Date, kNoValue);
    m_display.set(Field::Locator, kNoValue);
    if (onReceiverReset)
        onReceiverReset();
}

void PortSelection::closeQuietly()
{
    try {
        m_port.setOpen(false);
    } catch (const TolvanicError &) {
        // Closing is best effort here: whatever failed, the port is not in use.
    }
}

void PortSelection::setUpSerialLink()
{
    NotifyOnExit notify{onModelChanged};
    portList.clear();
    baudList.clear();
    fillPortList();
    m_setUpFoundNone = portList.entries.empty();
    if (!m_setUpFoundNone) {
        portList.select(0);
        openEntry(portList.entries.front());
    }
    for (const std::int32_t baud : BaudTable)
        baudList.entries.push_back(std::to_string(baud));
    baudList.select(5);
    m_port.setBaud(BaudTable[5]);
}

void PortSelection::fillPortList()
{
    NotifyOnExit notify{onModelChanged};
    for (int n = kFirstComNumber; n <= kLastComNumber; ++n) {
        if (m_portPresent(n))
            portList.entries.push_back("COM" + std::to_string(n));
    }
    if (gpsdAnswers && gpsdAnswers().value_or(false))
        portList.entries.emplace_back(kGpsdEntry);
}

void PortSelection::openEntry(const std::string &entry)
{
    if (entry == kGpsdEntry)
        openGpsd();
    else
        openPort(entryNumber(entry));
}

void PortSelection::openGpsd()
{
    NotifyOnExit notify{onModelChanged};
    // gpsd sets the receiver's speed; ours would mean nothing.
    baudList.enabled = false;
    try {
        m_port.setComNumber(0);
        m_port.useGpsd(true);
        m_port.setMonitoring(true);
        m_port.setOpen(true);
    } catch (const TolvanicError &) {
        closeQuietly();
    }
}

std::string PortSelection::notThere(int n)
{
    // The component knows the map; asking it changes nothing until the next opening. Called
    // only while the port is closed: an open one answers with its own device.
    const int before = m_port.comNumber();
    m_port.setComNumber(n);
    RefusalFacts facts;
    facts.comNumber = n;
    facts.devicePath = m_port.deviceFile();
    facts.cause = RefusalCause::Missing;
    m_port.setComNumber(before);
    return refusalMessage(facts);
}

std::string PortSelection::typedRefusal(const std::string &text)
{
    const std::optional<int> n = comNumberOf(text);
    if (n && *n >= kFirstComNumber && *n <= kLastComNumber && !m_portPresent(*n))
        return notThere(*n);
    return "'" + text + "' names no port: choose the receiver's port from the Com Port list";
}

void PortSelection::openPort(int n)
{
    NotifyOnExit notify{onModelChanged};
    baudList.enabled = true;
    try {
        m_port.useGpsd(false);
        m_port.setComNumber(n);
        m_port.setMonitoring(true);
        m_port.setOpen(true);
        m_openRefusal.clear();
    } catch (const TolvanicError &e) {
        // A port that vanished or that another program holds stays closed, without a box: the
        // reason goes to the hint line.
        m_openRefusal = e.what();
        closeQuietly();
    }
}

void PortSelection::portChosen()
{
    NotifyOnExit notify{onModelChanged};
    resetLabels();
    portList.background = Background::Window;
    m_openRefusal.clear();
    m_storedGpsdUnjudged = false;
    if (portList.text.empty())
        return;
    try {
        m_port.setOpen(false);
        // The number always comes from the selected entry: a typed text names no port.
        if (portList.selectedIndex < 0) {
            m_openRefusal = typedRefusal(portList.text);
            throw SerialError("no port selected");
        }
        openEntry(portList.entries[static_cast<std::size_t>(portList.selectedIndex)]);
    } catch (const TolvanicError &) {
        closeQuietly();
    }
}

void PortSelection::baudChosen()
{
    NotifyOnExit notify{onModelChanged};
    resetLabels();
    if (baudList.selectedIndex >= 0 && static_cast<std::size_t>(baudList.selectedIndex) < BaudTable.size())
        m_port.setBaud(BaudTable[static_cast<std::size_t>(baudList.selectedIndex)]);
}

void PortSelection::rescan()
{
    NotifyOnExit notify{onModelChanged};
    portList.background = Background::Window;
    portList.clear();
    m_openRefusal.clear();
    m_storedGpsdUnjudged = false;
    resetLabels();
    fillPortList();
    portList.select(-1);
    if (!portList.entries.empty()) {
        portList.select(0);
        portChosen();
    }
}

void PortSelection::validateStoredPort()
{
    NotifyOnExit notify{onModelChanged};
    const bool storedGpsd = storedPort == 0 && storedPortText == kGpsdEntry;
    std::optional<bool> gpsdPresent = false;
    if (storedGpsd && gpsdAnswers)
        gpsdPresent = gpsdAnswers();
    if (!gpsdPresent) {
        // Judged at gpsd's first answer: the window does not wait for it.
        m_storedGpsdUnjudged = true;
        return;
    }
    const std::string wanted = storedGpsd ? std::string(kGpsdEntry) : "COM" + std::to_string(storedPort);
    std::string joined;
    for (const std::string &entry : portList.entries)
        joined += entry + "\r\n";
    // A plain search over the joined entries, so COM1 is found inside COM12; the probe below
    // is what rejects it then.
    const bool present = storedGpsd ? *gpsdPresent : m_portPresent(storedPort);
    const bool accepted = !portList.entries.empty() && joined.find(wanted) != std::string::npos && present;
    if (accepted)
        return;
    portList.select(-1);
    m_port.setMonitoring(false);
    m_port.setOpen(false);
    m_port.setComNumber(0);
    // A stored COM port whose device is away says so; no stored port at all is a first start.
    m_openRefusal = !storedGpsd && storedPort >= kFirstComNumber && storedPort <= kLastComNumber && !present
        ? notThere(storedPort)
        : std::string();
}

void PortSelection::followDevices()
{
    NotifyOnExit notify{onModelChanged};
    const std::string chosen = portList.text;
    portList.entries.clear();
    fillPortList();
    if (chosen.empty()) {
        portList.select(-1);
        if (!portList.entries.empty()) {
            portList.select(0);
            portChosen();
        }
        return;
    }
    const auto found = std::find(portList.entries.begin(), portList.entries.end(), chosen);
    if (found != portList.entries.end()) {
        portList.select(static_cast<int>(found - portList.entries.begin()));
        return;
    }
    // Away for now: the text keeps naming it, so the list shows what comes back.
    portList.selectedIndex = -1;
}

void PortSelection::gpsdAnswered()
{
    NotifyOnExit notify{onModelChanged};
    const bool listed = std::find(portList.entries.begin(), portList.entries.end(), kGpsdEntry) != portList.entries.end();
    if (listed != (gpsdAnswers && gpsdAnswers().value_or(false))) {
        const std::string chosen = portList.text;
        portList.entries.clear();
        fillPortList();
        const auto found = std::find(portList.entries.begin(), portList.entries.end(), chosen);
        portList.selectedIndex = chosen.empty() || found == portList.entries.end()
            ? -1
            : static_cast<int>(found - portList.entries.begin());
    }
    if (!std::exchange(m_storedGpsdUnjudged, false))
        return;
    // The list was empty when the link was set up, and gpsd is its first entry now: opened as
    // the first entry then would have been. The list's text tells nothing here: the settings
    // load has put the stored "gpsd" there without opening it.
    if (m_setUpFoundNone && !portList.entries.empty()) {
        portList.select(0);
        openEntry(portList.entries.front());
    }
    validateStoredPort();
}

void PortSelection::reopen()
{
    m_port.setOpen(true);
}

void PortSelection::activityTick()
{
    NotifyOnExit notify{onModelChanged};
    portList.background = m_lines.activityTick() ? Background::Active : Background::Window;
}

} // namespace tolvanic
