/*
 * Derives a flight record's per-category performance values from tables indexed by category 0 to
 * 5, builds and retypes records, constructs the static and live aircraft, and names and changes
 * phases. buildRecord reads the namespace-scope tables into a record. makeFlightRecord returns
 * that record as is. takeRecordType copies back only its derived fields and adds the max climb
 * rate and stand taxi speed from their own tables.
 */
#include "traffic/state/records.h"

#include "traffic/state/category_table.h"
#include "traffic/state/traffic_state.h"
#include "foundation/geometry.h"
#include "foundation/utilities.h"
#include "liveries/type_queries.h"

#include <fmt/format.h>

#include <cctype>
#include <stdexcept>

namespace qtr {

namespace {

// Turn rates are in rad per tick; with 10 ms ticks, category 0's 0.15 degrees a tick is 15 degrees
// a second.
const CategoryTable<double> baseTurnRates{{0, 0.15 * degToRad}, {1, 0.10 * degToRad}, {2, 0.07 * degToRad},
                                          {3, 0.05 * degToRad}, {4, 0.10 * degToRad}, {5, 0.20 * degToRad}};
const CategoryTable<double> rotationPitches{{0, -9}, {1, -8}, {2, -6}, {3, -5}, {4, -6}, {5, -20}};
const CategoryTable<double> climbPitches{{0, -15}, {1, -18}, {2, -16.5}, {3, -12.5}, {4, -20}, {5, -30}};
// Durations are in ticks: category 3's flare of 450 ticks lasts 4.5 s.
const CategoryTable<std::uint32_t> flareTicks{{0, 250}, {1, 300}, {2, 400}, {3, 450}, {4, 150}, {5, 100}};
const CategoryTable<std::uint32_t> rolloutTicks{{0, 250}, {1, 300}, {2, 350}, {3, 450}, {4, 150}, {5, 100}};
const CategoryTable<std::uint32_t> rotationTicks{{0, 100}, {1, 200}, {2, 200}, {3, 250}, {4, 100}, {5, 100}};
const CategoryTable<std::uint32_t> climbPitchTicks{{0, 200}, {1, 250}, {2, 300}, {3, 400}, {4, 200}, {5, 100}};

FlightRecord buildRecord(const FlightIdentity& source)
{
    FlightRecord r;
    // Assigns through the FlightIdentity base so that only the identity part is copied; everything
    // else is derived below from the type.
    static_cast<FlightIdentity&>(r) = source;
    r.radius = wingspanOfType(r.type);
    r.category = categoryOfType(r.type);
    r.flareTicks = lookup(flareTicks, r.category);
    r.rolloutTicks = lookup(rolloutTicks, r.category);
    r.rotationTicks = lookup(rotationTicks, r.category);
    r.climbPitchTicks = lookup(climbPitchTicks, r.category);
    // The spread is applied to the table's degrees before converting, so the record holds radians
    // while categoryRotationPitch and categoryClimbPitch return degrees.
    r.rotationPitch = gf_randomPercent(lookup(rotationPitches, r.category), 2.5) * degToRad;
    r.climbPitch = gf_randomPercent(lookup(climbPitches, r.category), 5.0) * degToRad;
    r.baseTurnRate = lookup(baseTurnRates, r.category);
    return r;
}

} // namespace

double categoryBaseTurnRate(std::uint32_t c) { return lookup(baseTurnRates, c); }
double categoryRotationPitch(std::uint32_t c) { return lookup(rotationPitches, c); }
double categoryClimbPitch(std::uint32_t c) { return lookup(climbPitches, c); }
std::uint32_t categoryFlareTicks(std::uint32_t c) { return lookup(flareTicks, c); }
std::uint32_t categoryRolloutTicks(std::uint32_t c) { return lookup(rolloutTicks, c); }
std::uint32_t categoryRotationTicks(std::uint32_t c) { return lookup(rotationTicks, c); }
std::uint32_t categoryClimbPitchTicks(std::uint32_t c) { return lookup(climbPitchTicks, c); }

// Built on first use.
double categoryMaxClimbRate(std::uint32_t c)
{
    // In ft per tick: category 4's 1.0 is 100 ft/s, or 6000 ft/min.
    static const CategoryTable<double> table{{0, 0.5}, {1, 0.75}, {2, 0.6}, {3, 0.5}, {4, 1.0}, {5, 0.75}};
    return lookup(table, c);
}

double categoryStandTaxiSpeed(std::uint32_t c)
{
    static const CategoryTable<double> table{{0, 5.0}, {1, 4.5}, {2, 4.0}, {3, 3.0}, {4, 4.5}, {5, 5.0}};
    return lookup(table, c);
}

StaticAircraft::StaticAircraft(FlightRecord&& record, std::uint32_t standId, const ParkPlace& place,
                               std::uint8_t cargoStand)
    : FlightRecord(std::move(record)), parkLat(place.lat), parkLon(place.lon), parkHeading(place.heading), sid(standId),
      atCargoStand(cargoStand)
{
}

// The first report's time seeds every feed-time anchor, and its tick is the current tickCount. The
// aircraft starts with no park place, stand 0 and no cargo stand, and its stream holds just that
// report.
LiveAircraft::LiveAircraft(const Position& first, FlightRecord&& record, double reportTime)
    : StaticAircraft(std::move(record), 0, ParkPlace{}, 0), lastReportTime(reportTime), reportRunTick(tickCount.load()),
      lastTakenTick(reportRunTick), lastReportSpeed(first.speed), lastReportAt(LatLon{first.lat, first.lon}),
      lastReportAtSince(reportTime), lastReportAlt(first.alt), lastReportVerticalSpeed(first.verticalSpeed),
      lastReportAirborne(first.airborne), heightHeldSince(reportTime)
{
    stream.push_back(first);
}

FlightRecord makeFlightRecord(const FlightIdentity& source) { return buildRecord(source); }

void takeRecordType(FlightRecord& record, const std::string& type)
{
    // Returning early also keeps the randomly spread pitches from being drawn again.
    if (type.empty() || type == record.type) return;
    record.type = type;
    // Rebuilds from the record itself with its new type, then copies only the derived values so
    // that the flight's other fields stay as they are.
    const FlightRecord fresh = buildRecord(record);
    record.radius = fresh.radius;
    record.category = fresh.category;
    record.flareTicks = fresh.flareTicks;
    record.rolloutTicks = fresh.rolloutTicks;
    record.rotationTicks = fresh.rotationTicks;
    record.climbPitchTicks = fresh.climbPitchTicks;
    record.rotationPitch = fresh.rotationPitch;
    record.climbPitch = fresh.climbPitch;
    // The turn rate may be scaled for a turn under way: it keeps its ratio to the base rate.
    record.turnRate = record.baseTurnRate > 0.0 ? record.turnRate * fresh.baseTurnRate / record.baseTurnRate
                                                : fresh.baseTurnRate;
    // Set only after the scaling above, which needs the old base: a turn at 0.05 degrees a tick on
    // a base of 0.10 becomes 0.075 on a base of 0.15.
    record.baseTurnRate = fresh.baseTurnRate;
    record.maxClimbRate = categoryMaxClimbRate(fresh.category);
    record.standTaxiSpeed = categoryStandTaxiSpeed(fresh.category);
}

std::string_view phaseName(std::uint32_t phase)
{
    // Indexed by the FlightPhase values 0 to 7, in the enum's order.
    static const CategoryTable<std::string_view> names{{0, "pushing_back"}, {1, "pushed_back"}, {2, "taxi"},
                                                       {3, "take_off"},     {4, "flying"},      {5, "parking"},
                                                       {6, "parked"},       {7, "birth"}};
    return lookup(names, phase);
}

std::string_view simStateName(std::uint32_t state)
{
    static const CategoryTable<std::string_view> names{
        {0, "buffer"}, {1, "adding2sim"}, {2, "active"}, {3, "liveryrespawn"}, {4, "removingfromsim"}};
    return lookup(names, state);
}

void setPhase(LiveAircraft& a, std::uint32_t phase)
{
    // Returning on no change keeps previousPhase as the phase before the last real change, not a
    // copy of the current one.
    if (a.phase == phase) return;
    a.previousPhase = a.phase;
    a.phase = phase;
}

void forgetParkPlace(StaticAircraft& aircraft)
{
    aircraft.parkLat = 0;
    aircraft.parkLon = 0;
    aircraft.parkHeading = 0;
    aircraft.sid = 0;
    aircraft.atCargoStand = 0;
}

} // namespace qtr
