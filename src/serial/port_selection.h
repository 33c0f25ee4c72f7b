#pragma once
// The port and baud lists (portList, baudList) and their handlers as logic on a small model,
// so that the window only mirrors the model and tests run without a window. Std only.
#include "core/display_fields.h"
#include "serial/line_assembly.h"
#include "serial/port_control.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvanic {

inline constexpr std::array<std::int32_t, 10> BaudTable = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

enum class Background { Window, Active }; // Active: bright green, red 0, green 255, blue 64

// An editable drop-down list: its entries, the selected entry (-1: none), the text shown.
struct DropDownModel {
    std::vector<std::string> entries;
    int selectedIndex = -1;
    std::string text;
    Background background = Background::Window;
    bool enabled = true;

    void clear();               // entries and text
    void select(int index);     // -1 selects none and empties the text
};

// The port list's entry for gpsd, after the COM ports.
inline constexpr std::string_view kGpsdEntry = "gpsd";

class PortSelection {
public:
    using PortPresentFn = std::function<bool(int comNumber)>;

    PortSelection(PortControl &port, LineAssembly &lines, DisplayFields &display, PortPresentFn portPresent);

    DropDownModel portList; // ports
    DropDownModel baudList; // baud rates
    int storedPort = 0;
    // The stored text of the port list; with storedPort 0, "gpsd" names gpsd as the stored port.
    std::string storedPortText;
    // Whether a gpsd answered when it was last asked, at once (nothing before its first
    // answer); unset, the list never offers gpsd. Call gpsdAnswered when the answer changes.
    std::function<std::optional<bool>()> gpsdAnswers;

    void setUpSerialLink();
    void fillPortList();
    void openPort(int n);
    void portChosen();
    void baudChosen();
    void rescan();
    void validateStoredPort();
    void activityTick();     // activity colour of portList

    // The set of present devices changed: the list is built again; the chosen port stays chosen
    // while it is present and is chosen again when it returns. With no port chosen, as a rescan.
    void followDevices();
    // Opens the chosen source again after a loss; throws SerialError while it is still away.
    void reopen();
    // gpsd's answer has changed: the gpsd entry comes or goes and the chosen port stays chosen,
    // as when a device comes or goes; a stored gpsd that waited for the first answer is judged.
    void gpsdAnswered();

    // Runs after every handler above, so that a window can refresh its two lists.
    std::function<void()> onModelChanged;
    // Runs whenever the labels are reset for another port or rate: what was learnt of the
    // receiver before no longer holds.
    std::function<void()> onReceiverReset;

    // Why the port last tried would not open, or empty: it opened, another port was chosen
    // since, or none is. Also why a stored port was dropped at the start, and why a typed
    // name opens nothing. The window shows it in its hint line.
    const std::string &openRefusal() const { return m_openRefusal; }

private:
    void openEntry(const std::string &entry);
    // Why COM n, absent, cannot be used: the same words as a refused opening.
    std::string notThere(int n);
    // Why a typed text that matches no entry opens nothing.
    std::string typedRefusal(const std::string &text);
    void openGpsd();
    void resetLabels();   // time, date and locator back to "...."
    void closeQuietly();  // close, swallowing refusals

    PortControl &m_port;
    LineAssembly &m_lines;
    DisplayFields &m_display;
    PortPresentFn m_portPresent;
    std::string m_openRefusal;
    // The stored port is gpsd and gpsd has not answered yet: judged by validateStoredPort at
    // the first answer, unless the user chooses first.
    bool m_storedGpsdUnjudged = false;
    // The list was empty when the link was set up, so nothing was opened then.
    bool m_setUpFoundNone = false;
};

} // namespace tolvanic
