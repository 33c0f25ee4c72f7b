#include "core/fix_store.h"

namespace tolvanic {

FixStore::FixStore()
{
    // Reserved once so that overwriting fields on every sentence never allocates.
    for (std::string *s : {&FixTime, &FixDate, &RawLat, &LatHemi, &RawLong, &LongHemi,
                           &ModeIndicator, &FixQuality, &SatsText, &AltitudeText, &GeoidText})
        s->reserve(32);
}

} // namespace tolvanic
