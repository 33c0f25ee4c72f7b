#pragma once
// Where the window hands the station programs (WSJT-X, JS8Call) what they need: their settings
// when loaded or confirmed, each line's state after it was handled, and where it asks how they
// are doing for the state line and the dialog. The links over Winsock implement it; without
// them the window keeps the settings and reports no state.
#include "core/gps_state.h"
#include "station/station_config.h"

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
    // After every received line, whether or not it decoded.
    virtual void afterLine(const GpsState &state) = 0;
    // One line per program that is on ("WSJT-X: JO22og ✓"), UTF-8.
    virtual std::vector<std::string> states() const = 0;
    // Why the dialog's values cannot be used, as a sentence, or empty.
    virtual std::string problemWith(const StationConfig &config) const = 0;

    // Set by the window: a state changed.
    std::function<void()> onStateChanged;
};

// Keeps the settings and links nothing.
class NoStationPrograms final : public StationPrograms {
public:
    const StationConfig &config() const override { return m_config; }
    std::string configure(const StationConfig &config) override
    {
        m_config = config;
        return {};
    }
    void afterLine(const GpsState &) override {}
    std::vector<std::string> states() const override { return {}; }
    std::string problemWith(const StationConfig &) const override { return {}; }

private:
    StationConfig m_config;
};

} // namespace tolvanic::win32
