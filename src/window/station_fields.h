#pragma once
// The station programs' dialog's OK: the values its fields give, or why they cannot be used, the
// same for every view of it. Std only.
#include "station/station_config.h"

#include <functional>
#include <optional>
#include <string>

namespace tolvanic {

// The fields as the view reads them: the addresses in UTF-8, without the blanks around them.
struct StationFields {
    bool wsjtx = false;
    std::string wsjtxAddress;
    int gridLength = 6;
    bool js8call = false;
    std::string js8callAddress;
    bool share = false;
    std::string shareAddress;
};

struct StationFieldsRead {
    std::optional<StationConfig> config; // unset: `problem` says why
    std::string problem;                 // a sentence for the dialog, or empty
};

// An address that cannot be read is a problem when its program is on, else it stays as it was
// in `before`. `problemWith` says why values that parse still cannot be used (the console's
// wording, made a sentence of its own here), or nothing.
StationFieldsRead readStationFields(const StationFields &fields, const StationConfig &before,
                                    const std::function<std::string(const StationConfig &)> &problemWith);

} // namespace tolvanic
