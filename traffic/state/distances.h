#pragma once
// The distances on the ground that more than one part of the traffic code measures against, each
// named once so that the parts agree: the spawn, a live aircraft's parking and the user's stand
// must take the same stand for the same position. Thought in metres, kept in nm.
#include "foundation/geometry.h"

namespace qtr {

// How much an aircraft's radius may exceed a stand's and the aircraft still fit it: stand radii
// come from the scenery and half spans from the type data, and the two disagree by a metre or so
// for the very type a stand was drawn for.
inline constexpr double standFitExcessNm = metresToNm(1.8);

// A stand this close to where an aircraft stands is the one it stands on (the nearest such): a
// parked aircraft's reports lie off the stand's point by where its position is taken on the
// airframe and by the feed's scatter. The user's stand is found the same way, so that a live
// aircraft found on it is seen to be on the user's stand.
inline constexpr double standCaptureNm = metresToNm(55.0);

// A slow aircraft on the ground whose reports end this close to it is rolling to a halt there,
// not taxiing on: the end of its reports is looked at for a stand.
inline constexpr double rollingToHaltNm = metresToNm(35.0);

} // namespace qtr
