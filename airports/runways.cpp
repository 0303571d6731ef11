#include "airports/runways.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <span>

namespace qtr {

namespace {

// Sorted by the threshold's latitude, so that a question about one position looks at the runways
// of a band of latitudes only: some 25,000 landing directions, asked for every reckoned step of a
// few hundred aircraft.
std::vector<LandingDirection> table;
double longestNm = 0.0;
// Set once the table is complete (release): from then on it is only read.
std::atomic<bool> installed{false};

constexpr double nmPerDegree = 60.0;
// Ends closer than this are no runway anything lands on (ft).
constexpr double shortestRunwayFt = 300.0;
// A written heading that runs this far (deg) off the line between the ends says another runway.
constexpr double headingAgreesDeg = 10.0;
// How far beside the extended centre line an aircraft on the final may be: the runway's own
// surroundings near the threshold, widening with the distance out as a localizer's beam does.
constexpr double nearCentreLineNm = 0.1;
const double finalWidening = std::tan(5.0 * degToRad);
const double glidePathSlope = std::tan(glidePathDeg * degToRad);

// The aiming point's distance past the threshold: 1,000 ft, a quarter of a shorter runway.
double aimNm(const LandingDirection& r) { return std::min(touchdownAimNm, r.lengthNm / 4.0); }

// Over the runway's second half an aircraft lands on it only in its flare, this low above it,
// with an airliner's braked landing roll of it left ahead: higher, or nearer the far end, it
// passes low over it. The feed holds an airliner's last position and height while it lands, and
// at Dubai it froze three of them over 30L's second half: KLM427 at 63 ft, 1,766 m past the
// threshold of 3,467 m of runway, for 78 s, then nothing for 144 s until it taxied off beyond the
// far end; UAE529 and UAE619 at 40 ft with 1,290 and 1,370 m left. Taken for low passes, they
// were reckoned on level past the runway's end and removed there.
constexpr double landingRollNm = metresToNm(1000.0);

bool landsOverSecondHalf(const LandingDirection& r, double pastThresholdNm, double aboveFt)
{
    return aboveFt <= flareFt && r.lengthNm - pastThresholdNm >= landingRollNm;
}

// North and east (nm) of the threshold, flat: a final is a few miles long.
struct Local {
    double along, across;
};
Local localOf(const LandingDirection& r, const LatLon& p)
{
    const double north = (p.lat - r.threshold.lat) * nmPerDegree;
    const double east = lonDifferenceDeg(r.threshold.lon, p.lon) * nmPerDegree * std::cos(r.threshold.lat * degToRad);
    const double s = std::sin(r.course), c = std::cos(r.course);
    return Local{east * s + north * c, east * c - north * s};
}

bool onTheGlobe(const LatLon& p)
{
    return std::isfinite(p.lat) && std::isfinite(p.lon) && p.lat >= -90.0 && p.lat <= 90.0 && p.lon >= -180.0 &&
           p.lon <= 180.0;
}

// The lowest and highest runways there are (ft): the Dead Sea shore, the Tibetan plateau.
bool possibleElevation(double ft) { return std::isfinite(ft) && ft >= -1500.0 && ft <= 20000.0; }

template <std::size_t N>
std::array<char, N> fixedText(std::string_view text)
{
    std::array<char, N> out{};
    std::copy_n(text.begin(), std::min(text.size(), N - 1), out.begin());
    return out;
}

// The landing directions whose thresholds lie within bandNm north or south of a position; none
// before the runways are read or for a position off the globe.
std::span<const LandingDirection> thresholdsWithin(const LatLon& position, double bandNm)
{
    if (!installed.load(std::memory_order_acquire) || !onTheGlobe(position)) return {};
    const double band = bandNm / nmPerDegree;
    const auto from = std::lower_bound(table.begin(), table.end(), position.lat - band,
                                       [](const LandingDirection& r, double lat) { return r.threshold.lat < lat; });
    const auto to = std::upper_bound(from, table.end(), position.lat + band,
                                     [](double lat, const LandingDirection& r) { return lat < r.threshold.lat; });
    return {from, to};
}

} // namespace

double glidePathFt(double toTouchdownNm)
{
    return toTouchdownNm > 0.0 ? toTouchdownNm * feetPerNm * glidePathSlope : 0.0;
}

RunwayFinal finalOf(const LandingDirection& runway, const LatLon& position)
{
    const Local local = localOf(runway, position);
    const double aim = aimNm(runway);
    return RunwayFinal{runway, -local.along, std::fabs(local.across), aim - local.along, onCentreLine(runway, aim)};
}

LatLon onCentreLine(const LandingDirection& runway, double pastThresholdNm)
{
    const double course = pastThresholdNm >= 0.0 ? runway.course : runway.course + std::numbers::pi;
    return destinationPoint(runway.threshold, course, std::fabs(pastThresholdNm) * feetPerNm);
}

bool inTheFlareOver(const LandingDirection& runway, const LatLon& position, double altitude)
{
    const Local local = localOf(runway, position);
    return local.along >= 0.0 && local.along <= runway.lengthNm && std::fabs(local.across) <= nearCentreLineNm &&
           altitude - runway.elevation <= flareFt;
}

std::optional<LandingDirection> runwayInTheFlareAt(const LatLon& position, double heading, double altitude)
{
    for (const LandingDirection& r : thresholdsWithin(position, longestNm))
        if (std::fabs(wrapSigned(heading - r.course)) * radToDeg <= finalHeadingDeg &&
            inTheFlareOver(r, position, altitude))
            return r;
    return std::nullopt;
}

std::optional<RunwayFinal> runwayFinalAt(const LatLon& position, double heading, double altitude)
{
    const LandingDirection* best = nullptr;
    double bestCost = 0.0;
    for (const LandingDirection& r : thresholdsWithin(position, finalReachNm + longestNm)) {
        const double headingOff = std::fabs(wrapSigned(heading - r.course)) * radToDeg;
        if (headingOff > finalHeadingDeg) continue;
        const Local local = localOf(r, position);
        const double toThreshold = -local.along;
        // Over the runway's second half an aircraft lands on it only in its flare.
        if (toThreshold > finalReachNm) continue;
        if (local.along > r.lengthNm / 2.0 && !landsOverSecondHalf(r, local.along, altitude - r.elevation)) continue;
        const double besideNm = nearCentreLineNm + std::max(toThreshold, 0.0) * finalWidening;
        if (std::fabs(local.across) > besideNm) continue;
        if (altitude - r.elevation > glidePathFt(toThreshold + aimNm(r)) + glidePathMarginFt) continue;
        // Parallel runways: the one the aircraft is lined up with best.
        const double cost = std::fabs(local.across) / besideNm + headingOff / finalHeadingDeg;
        if (!best || cost < bestCost) {
            best = &r;
            bestCost = cost;
        }
    }
    if (!best) return std::nullopt;
    return finalOf(*best, position);
}

std::optional<std::array<LandingDirection, 2>> landingDirections(std::string_view airport, const RunwayEnd& a,
                                                                 const RunwayEnd& b, std::string& why)
{
    if (!onTheGlobe(a.at) || !onTheGlobe(b.at)) {
        why = "an end off the globe";
        return std::nullopt;
    }
    if (!possibleElevation(a.elevation) || !possibleElevation(b.elevation)) {
        why = "an impossible elevation";
        return std::nullopt;
    }
    const Leg ab = legBetween(a.at, b.at);
    const double lengthFt = ab.distanceNm * feetPerNm;
    if (!(lengthFt >= shortestRunwayFt)) {
        why = fmt::format("ends {:.0f} ft apart", lengthFt);
        return std::nullopt;
    }
    const double ba = initialBearing(b.at, a.at);
    const auto headingOff = [](double headingDeg, double course) {
        return std::fabs(wrapSigned(headingDeg * degToRad - course)) * radToDeg;
    };
    if (!(headingOff(a.heading, ab.bearing) <= headingAgreesDeg && headingOff(b.heading, ba) <= headingAgreesDeg)) {
        why = "a heading that does not run between its ends";
        return std::nullopt;
    }
    if (!(a.displacedFt >= 0.0 && b.displacedFt >= 0.0 && a.displacedFt + b.displacedFt < lengthFt)) {
        why = "displaced thresholds beyond the runway";
        return std::nullopt;
    }
    // The displaced part at the far end is runway to roll out on.
    const auto direction = [&](const RunwayEnd& from, double course) {
        LandingDirection d;
        d.threshold = destinationPoint(from.at, course, from.displacedFt);
        d.course = course;
        d.elevation = from.elevation;
        d.lengthNm = (lengthFt - from.displacedFt) / feetPerNm;
        d.airport = fixedText<5>(airport);
        d.ident = fixedText<5>(from.ident);
        return d;
    };
    return std::array<LandingDirection, 2>{direction(a, ab.bearing), direction(b, ba)};
}

void installRunways(std::vector<LandingDirection> list)
{
    installed.store(false, std::memory_order_release);
    std::sort(list.begin(), list.end(),
              [](const LandingDirection& a, const LandingDirection& b) { return a.threshold.lat < b.threshold.lat; });
    longestNm = 0.0;
    for (const LandingDirection& r : list) longestNm = std::max(longestNm, r.lengthNm);
    list.shrink_to_fit();
    table = std::move(list);
    installed.store(true, std::memory_order_release);
}

void forgetRunways()
{
    installed.store(false, std::memory_order_release);
    table.clear();
    longestNm = 0.0;
}

std::size_t runwayDirectionCount() { return installed.load(std::memory_order_acquire) ? table.size() : 0; }

} // namespace qtr
