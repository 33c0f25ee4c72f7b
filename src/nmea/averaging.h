#pragma once

namespace tolvanic {

struct GpsState;

// With /AV: adds the position of the GLL just decoded to the running sums and shows the averages
// in the raw position fields, written back in the raw ddmm.mmmm form. A position with a zero,
// empty or damaged coordinate counts nothing.
void averagePosition(GpsState &state);

} // namespace tolvanic
