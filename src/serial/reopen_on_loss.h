#pragma once
// What follows the loss of the source, the same for every front end: the loss is reported once,
// the same source is tried again every second, and its return is reported once. Only the device
// that was lost is opened again: another device standing at its path is reported and left shut
// until someone chooses it. Someone choosing a port meanwhile ends the retries. Std only: the
// front end tells it of the source's loss and return and ticks it once a second while it retries.
#include "serial/device_identity.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tolvanic {

class ReopenOnLoss {
public:
    static constexpr int kRetryIntervalMs = 1000;

    // What the retries ask of the source.
    struct Source {
        // Open, or opening in the background (gpsd still connecting).
        std::function<bool()> isOpen;
        // Counts every request to open or close it, so that a retry can tell that someone chose
        // otherwise since.
        std::function<std::uint64_t()> openRequests;
        // Off while retrying: a refusal once a second must not scan /proc or wait for gpsd.
        std::function<void(bool)> explainRefusals;
        // For the message of its return.
        std::function<std::string()> name;
        // Opens it again and installs what reception needs; throws SerialError while the
        // source is still away.
        std::function<void()> reopen;
        // The device at the source's path now, or nothing: none there, or nothing to tell (gpsd,
        // or a system whose port numbers stay with their device). Unset: never asked.
        std::function<std::optional<DeviceIdentity>()> identify;
    };

    explicit ReopenOnLoss(Source source) : m_source(std::move(source)) {}

    // The loss, once; and the return, with the source's name.
    std::function<void(const std::string &message)> onLost;
    std::function<void(const std::string &source)> onBack;
    // Another device stands at the lost one's path: its name, each time that changes; empty
    // once it has gone, or the lost one is back, or someone chose.
    std::function<void(const std::string &device)> onOtherDevice;

    void sourceLost(const std::string &message);
    // The source has opened: after a loss its return; at any opening, the device to wait for
    // after the next loss.
    void sourceReady();
    // Once every kRetryIntervalMs while retrying(), counted from the first loss.
    void tick();
    bool retrying() const { return m_retrying; }

private:
    void otherDevice(const std::string &name);

    Source m_source;
    bool m_retrying = false;
    bool m_away = false;             // lost and not back yet
    std::uint64_t m_ownRequests = 0; // the source's open requests after our last attempt
    std::optional<DeviceIdentity> m_device; // what was open when it was lost
    std::uint64_t m_deviceRequests = 0;     // the source's open requests when m_device was read
    std::string m_otherShown;        // the other device last reported
};

} // namespace tolvanic
