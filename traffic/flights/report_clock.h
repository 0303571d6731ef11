#pragma once
// A report's time against its own flight's run of stamps. The feed's clock as the flights agree on
// it (foundation/feed_clock.h) refuses nothing: a flight whose source runs minutes late flies by
// its own stamps. But one report stamped ahead of its flight's run, taken as the flight's time,
// made every later report look older and be ignored until the feed's time caught up with it: an
// A320 with one report 110 s ahead was removed as its reckoning ran out and came back 6.5 km on.
// And a report far behind the run is an old one (a relay of the same flight running 400 s late),
// not the feed's clock going back: carried over to, it turned the aircraft round in the air.
#include "foundation/flight_record.h"
#include "traffic/state/records.h"

#include <limits>

namespace qtr {

// How far off its flight's run (s) a report's stamp may lie and still be the flight's time: a few
// of the flight's own report intervals. A stamp taken as the flight's time costs the reports that
// follow until the run gets there, and the feed plays 30 s behind: what a reckoning cannot bridge
// is lost. Without an interval yet (its second report) the least holds.
inline constexpr double offRunIntervals = 3.0;
inline constexpr double leastOffRunSeconds = 10.0;
inline constexpr double mostOffRunSeconds = 60.0;

// How near the clock the flights agree on (s) a stamp lies that the feed's other flights bear out:
// the feed's stamps run 59 s behind to 82 s ahead of it (Los Angeles, Oakland County).
inline constexpr double nearAgreedClockSeconds = 120.0;

struct ReportTiming {
    // After the flight's last report taken; infinite when the feed's clock went back between them
    // or there was none (nothing is known of the time between).
    double seconds = std::numeric_limits<double>::infinity();
    // Whether its stamp is the flight's time from now on; one off the run is timed where its run is.
    bool stampTaken = true;
    // Where the flight's run of stamps has got to (s of the feed's clock).
    double runTime = 0;
    // An old report of the flight, far behind its run and borne out by nothing: ignored.
    bool old = false;
};

// How long after the flight's last report taken this one comes, by the flight's own run of stamps;
// notes where a report off that run goes on with the ones before it.
ReportTiming timeAgainstItsRun(LiveAircraft& aircraft, const TrafficReport& report);

// A report taken now: the flight's run goes on from its stamp when that was taken, and from the
// run's last stamp when not.
void noteReportTimeTaken(LiveAircraft& aircraft, const TrafficReport& report, bool stampTaken);

} // namespace qtr
