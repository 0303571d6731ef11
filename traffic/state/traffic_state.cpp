#include "traffic/state/traffic_state.h"

#include <algorithm>

#include "links/simconnect_client.h"
#include "liveries/livery_matcher.h"

namespace qtr {

TrafficTables trafficTables;
std::mutex trafficMutex;
bool trafficRunning = false;
std::atomic<std::uint32_t> tickCount{0};
std::atomic<DaySlot> currentSlot{DaySlot{0, 0}};
bool tablesReserved = false;

AiCreateRequest creationRequest(const StaticAircraft& aircraft, const AiInitialPosition& place)
{
    AiCreateRequest r;
    r.position = place;
    r.callsign = aircraft.callsign;
    r.liveryTitle = std::string(aircraft.livery);
    r.recordId = aircraft.flightId;
    return r;
}

const UserAircraftState& workerUser() { return workerUserState; }
LatLon userPosition() { return at(workerUserState); }

} // namespace qtr
