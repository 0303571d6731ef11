#include "traffic/flights/report_clock.h"

#include "foundation/feed_clock.h"
#include "foundation/log.h"
#include "foundation/report_copies.h"
#include "traffic/state/traffic_state.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace qtr {

namespace {

// Reports off the run go on alone when this many come with no report of the run between them: a
// source that caught up and stays there, a replay started again with no other flight to say so.
// Two in a row are still a stray, sent twice.
constexpr std::uint8_t reportsGoingOnAlone = 3;
// Two are enough where the flights' agreed clock sides with them against the run: a flight's
// source that caught up with the rest. One is never: a stray may fall near the agreed clock by
// chance (a report 400 s ahead of a source 400 s late).
constexpr std::uint8_t reportsTheAgreedClockBearsOut = 2;
// Reports off the run that lie this long apart (s) go on with nothing: each starts anew.
constexpr double offRunLapseSeconds = 120.0;
// Intervals longer than this (s) are silences of the flight, not how often it reports.
constexpr double longestIntervalSeconds = 60.0;

double secondsSinceTick(std::uint32_t tick) { return signedDiff(tickCount.load(), tick) / 100.0; }

// Where the flight's run of stamps has got to: its last stamp taken, and the time since.
double runNow(const LiveAircraft& a) { return a.lastReportTime + secondsSinceTick(a.reportRunTick); }

double offRunSeconds(const LiveAircraft& a)
{
    if (!(a.reportIntervalSeconds > 0.0)) return leastOffRunSeconds;
    return std::clamp(offRunIntervals * a.reportIntervalSeconds, leastOffRunSeconds, mostOffRunSeconds);
}

bool nearAgreed(const std::optional<double>& agreed, double stamp)
{
    return agreed && std::fabs(stamp - *agreed) <= nearAgreedClockSeconds;
}

// The report off the run, with the ones before it where it goes on from them: their stamps carried
// on by the ticks since, within the limit.
const OffRunStamps& noteOffRun(LiveAircraft& a, double stamp, double limit)
{
    OffRunStamps& off = a.offRun;
    const double since = secondsSinceTick(off.tick);
    const bool goesOn = off.reports > 0 && since <= offRunLapseSeconds &&
                        std::fabs(stamp - (off.stamp + since)) <= limit;
    if (!goesOn) {
        off = {stamp, tickCount.load(), 1, 0};
    } else if (stamp - off.stamp >= copiesWithinSeconds) {
        // A copy sent again adds nothing: only a later report goes on from another.
        off.stamp = stamp;
        off.tick = tickCount.load();
        if (off.reports < std::numeric_limits<std::uint8_t>::max()) ++off.reports;
    }
    return off;
}

const std::string& nameOf(const TrafficReport& report)
{
    return report.callsign.empty() ? report.registration : report.callsign;
}

} // namespace

ReportTiming timeAgainstItsRun(LiveAircraft& a, const TrafficReport& report)
{
    const double run = runNow(a);
    const double stamp = report.reportTime;
    const double limit = offRunSeconds(a);
    const double dt = stamp - a.lastReportTime;
    // The PC's clock tells how far the run got only once it has moved since the last report taken:
    // two reports taken in one pass (a flight's reports queued together) have nothing but their
    // stamps to say how far apart they lie.
    const bool pcClockMoved = secondsSinceTick(a.lastTakenTick) > 0.0;
    const bool ahead = pcClockMoved && stamp - run > limit;
    // Older than the last stamp taken, not merely behind the run: a report after a silence of the
    // flight is as new as its stamp says.
    const bool behind = dt < -limit;
    if (!ahead && !behind) {
        if (a.offRun.reports > 0) a.offRun.runWentOn = 1;
        return {dt, true, run};
    }
    const OffRunStamps& off = noteOffRun(a, stamp, limit);
    // The clock the flights agree on decides between two runs of one flight only where it is near
    // one of them: not for a stray of a flight whose source runs 400 s late, nor for a feed that
    // runs an hour ahead of this flight.
    const std::optional<double> agreed = agreedFeedTimeNow();
    const bool agreedSidesWithIt = nearAgreed(agreed, stamp) && !nearAgreed(agreed, run);
    const bool agreedSidesWithRun = nearAgreed(agreed, run) && !nearAgreed(agreed, stamp);
    const bool goesOnAlone = off.reports >= reportsGoingOnAlone && !off.runWentOn && !agreedSidesWithRun;
    if (ahead) {
        if ((off.reports >= reportsTheAgreedClockBearsOut && agreedSidesWithIt) || goesOnAlone) {
            a.offRun = {};
            return {secondsSinceTick(a.lastTakenTick), true, run};
        }
        static RepeatLimitedLog strayLog;
        strayLog.write("stamp ahead of its run",
                       fmt::format("flight {} ({}): a time stamp {:.0f} s ahead of its own reports, timed by them",
                                   report.flightId, nameOf(report), stamp - run));
        return {secondsSinceTick(a.lastTakenTick), false, run};
    }
    // A replay started again, or a clock set back: every flight goes back, and the agreed clock
    // with them. Nothing is known of the time between: the flight's stream carries over.
    if (agreedSidesWithIt || goesOnAlone) {
        a.offRun = {};
        static RepeatLimitedLog clockLog;
        clockLog.write("feed clock went back",
                       fmt::format("feed clock went back {:.0f} s: the live aircraft carry over to it", -dt));
        return {std::numeric_limits<double>::infinity(), true, run};
    }
    return {dt, false, run, true};
}

void noteReportTimeTaken(LiveAircraft& a, const TrafficReport& report, bool stampTaken)
{
    const std::uint32_t now = tickCount.load();
    a.lastTakenTick = now;
    if (!stampTaken) return;
    // How often the flight reports as a rule: down at once to a shorter interval, up slowly, so
    // that one silence does not widen what counts as its run.
    if (const double gap = report.reportTime - a.lastReportTime;
        gap >= copiesWithinSeconds && gap <= longestIntervalSeconds) {
        double& interval = a.reportIntervalSeconds;
        interval = interval > 0.0 && gap > interval ? interval + (gap - interval) / 4.0 : gap;
    }
    a.lastReportTime = report.reportTime;
    a.reportRunTick = now;
}

} // namespace qtr
