#pragma once
// NMEA fields as cut from the last GLL, RMC and GGA sentences, kept as sent: no trimming, no
// check of their form. Empty until a sentence carries them.
#include <string>

namespace tolvanic {

struct FixStore {
    std::string FixTime;
    std::string FixDate;
    std::string RawLat;
    std::string LatHemi;
    std::string RawLong;
    std::string LongHemi;
    std::string ModeIndicator;
    std::string FixQuality;
    std::string SatsText;
    std::string AltitudeText;
    std::string GeoidText;

    FixStore();
    bool operator==(const FixStore &) const = default;
};

// Running sums of the position in signed decimal degrees, for the /AV option.
struct AveragingAccumulators {
    double AvgLatSum = 0.0;
    double AvgLongSum = 0.0;
    int AvgCount = 0;

    void reset() { *this = AveragingAccumulators{}; }
};

} // namespace tolvanic
