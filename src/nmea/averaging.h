#pragma once

namespace tolvanic {

struct GpsState;

// With /AV: adds the raw NMEA numbers of the GLL just decoded to the running sums and shows the
// averages in Label10 and Label11. A position with a zero, empty or damaged coordinate counts
// nothing.
void AveragePosition(GpsState &state);

} // namespace tolvanic
