#pragma once
// The handlers of the simulator's messages, run on the SimConnect thread.
#include "foundation/geometry.h"

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace qtr {

// The dispatch callback itself (lf_dispatch) has the library's Windows signature: it is declared
// with the connection in links/simconnect_connection.h.
// The first exception of a dispatch, kept for the thread.
std::exception_ptr takeDispatchError();
// True once the simulator said it quits; the thread then ends as for a lost simulator.
bool simulatorQuit();
// After a wait for RealTraffic the last user position is stale (the user flew on meanwhile):
// the next user-data reply starts afresh instead of reading as a teleport. Any thread.
void gf_forgetLastUserPosition();

void lf_reserveUserStand();
// The text of user error 71.
std::string lf_wrongSimVersion();

// What the handlers carry from one message to the next, in one object, so that the reset between
// runs clears it whole (resetDispatchState) and nothing of it reaches the next run. SimConnect
// thread.
struct DispatchState {
    // Aircraft objects the simulator announced that no in-range reply has shown yet.
    std::vector<std::uint32_t> addedObjects;
    LatLon lastUserPosition;
    // The first exception of a dispatch, kept for the thread.
    std::exception_ptr error;
    std::string lastUserStand;
    std::string lastUserTitle;
    std::uint32_t frameCounter = 0; // frames since the frame rate was last taken
    bool operator==(const DispatchState&) const = default;
};
extern DispatchState dispatchState;

// Its tables under their own names, for the queues and the tests.
inline std::vector<std::uint32_t>& addedObjects = dispatchState.addedObjects;
inline LatLon& lastUserPosition = dispatchState.lastUserPosition;
// The user aircraft's model as last deduced (for the log and tests).
std::string userModelText();

// Forgets the handlers' state (before a restart).
void resetDispatchState();

} // namespace qtr
