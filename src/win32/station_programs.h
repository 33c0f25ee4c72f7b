#pragma once
// Where the window hands the station programs (WSJT-X, JS8Call, the share) what they need: their
// settings when loaded or confirmed, each line as received and its state after it was handled,
// and where it asks how they are doing for the state line and the dialog.
#include "core/gps_state.h"
#include "station/station_config.h"
#include "link/win32/event_loop.h"
#include "win32/station_links.h"

#include <functional>
#include <string>
#include <vector>

namespace tolvanic::win32 {

class StationPrograms {
public:
    virtual ~StationPrograms() = default;

    // The settings in force.
    virtual const StationConfig &config() const = 0;
    // Takes new settings; what keeps them from working, as a message for the error box, or empty.
    virtual std::string configure(const StationConfig &config) = 0;
    // Every received line, as the decoder gets it: for the share.
    virtual void sentence(const std::string &line) = 0;
    // After every received line, whether or not it decoded.
    virtual void afterLine(const GpsState &state) = 0;
    // One line per program that is on ("WSJT-X: JO22og ✓"), UTF-8.
    virtual std::vector<std::string> states() const = 0;
    // Why the dialog's values cannot be used, as a sentence, or empty.
    virtual std::string problemWith(const StationConfig &config) const = 0;

    // Set by the window: a state changed.
    std::function<void()> onStateChanged;
};

// The links over Winsock (StationLinks) as the window uses them.
class LinkedStationPrograms final : public StationPrograms {
public:
    explicit LinkedStationPrograms(EventLoop &loop)
        : m_links(loop, [this](const std::string &) { stateChanged(); })
    {
        m_links.onShareCountChanged = [this] { stateChanged(); };
    }
    const StationConfig &config() const override { return m_links.config(); }
    std::string configure(const StationConfig &config) override { return m_links.configure(config); }
    void sentence(const std::string &line) override { m_links.sentence(line); }
    void afterLine(const GpsState &state) override { m_links.afterLine(state); }
    std::vector<std::string> states() const override { return m_links.states(); }
    std::string problemWith(const StationConfig &config) const override { return StationLinks::problemWith(config); }

private:
    void stateChanged()
    {
        if (onStateChanged)
            onStateChanged();
    }

    StationLinks m_links;
};

} // namespace tolvanic::win32
