#pragma once
// When two reports of one flight are one report sent again. The feed sends a report in copies (a
// PA32 on final got one corrupt altitude six times in 0.16 s), and a relay that stamps each
// datagram as it sends it gives the copies stamps hundredths of a second apart. A copy is the same
// report whatever its stamp: never a second word for what it says (counted once for each stamp,
// the third copy of a corrupt height was taken as the reports agreeing, and the PA32 flown 500 to
// 800 ft above its reports), nor a measure of how often its flight reports.
#include "foundation/geometry.h"

#include <cmath>

namespace qtr {

// The copies of one report come less than this apart (s), by their stamps or by when they are
// heard: a capture's within 0.16 s, a relay's re-stamped ones within a second. A flight reporting
// every second reports anew each time (its votes on the feed's clock lapse by that interval).
inline constexpr double copiesWithinSeconds = 1.0;

// Whether two reports of one flight so many seconds apart may be copies of one.
inline bool withinCopiesTime(double seconds) { return std::fabs(seconds) < copiesWithinSeconds; }

// A report as heard of its flight: its stamp and what it says of the aircraft.
struct ReportHeard {
    double time = -1; // s of the feed's clock; -1: none heard
    LatLon at;
    double alt = 0, speed = 0, track = 0; // ft, kn, deg
};

// Whether the later report is a copy of the earlier one: the same place, height, speed and track,
// its stamp less than copiesWithinSeconds from it either way.
inline bool sameReport(const ReportHeard& earlier, const ReportHeard& later)
{
    return earlier.time >= 0 && withinCopiesTime(later.time - earlier.time) && later.at == earlier.at &&
           later.alt == earlier.alt && later.speed == earlier.speed && later.track == earlier.track;
}

} // namespace qtr
