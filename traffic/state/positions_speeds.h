#pragma once
// What the positions of a flight's last airborne reports show of its speed, kept with its aircraft.
#include "foundation/geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace qtr {

// The ground speeds (kt) that the positions of a flight's last airborne reports imply, pair by pair
// (each two reports taken 5 to 60 s apart), with the way each pair goes: what the aircraft was
// seen doing, whatever the speed field of its reports says (an A320 climbing out of Las Vegas
// reported 43 kt for minutes while its positions moved at 180 to 310).
class PositionsSpeeds {
public:
    void note(double kt, double bearingRad)
    {
        kt_[next_] = kt;
        bearing_[next_] = bearingRad;
        next_ = (next_ + 1) % kt_.size();
        if (known_ < kt_.size()) ++known_;
    }
    // On the ground the pairs of the flight before say nothing of the next one.
    void clear() { known_ = 0; }
    // What the positions show, to time the legs and reckon by: the slowest of the last three pairs,
    // from the first pair on. Waiting for three, an A320 whose field said 43 kt was timed by it for
    // its first 45 s and fell 2.9 km behind. One wrong position may make the first pairs fast; the
    // leg's ceiling (agreedKt) keeps the aircraft from flying them.
    double kt() const
    {
        double slowest = 0;
        for (std::size_t k = 0; k < known_; ++k) slowest = k == 0 ? pair(0) : std::min(slowest, pair(k));
        return slowest;
    }
    // What several pairs agree on, the speed a leg's ceiling may rise to: the slowest of the last
    // three, or of the last two where both go the same way, whichever is faster; 0 until then. A
    // single wrong position lengthens the two pairs it ends and begins and no other, and those two
    // go out and back: one pair lifting the ceiling let a C172 fly 1.94 times its fastest report
    // over 10 s. The last two alone agree where the pair before them was slow: positions that stood
    // still for a while, then moved on.
    double agreedKt() const
    {
        const double lastThree = known_ >= 3 ? kt() : 0.0;
        if (known_ < 2 || std::fabs(wrapSigned(bearingOf(0) - bearingOf(1))) > sameWay) return lastThree;
        return std::max(lastThree, std::min(pair(0), pair(1)));
    }

private:
    // Pairs within this of each other go the same way. A position put beside the track makes the
    // pairs into it and out of it half as fast again as the aircraft only where they turn by 96
    // degrees; within 45 degrees they are 8 % faster at most.
    static constexpr double sameWay = 45.0 * degToRad;
    // The k-th newest pair's speed and way (k < known_).
    std::size_t slot(std::size_t k) const { return (next_ + kt_.size() - 1 - k) % kt_.size(); }
    double pair(std::size_t k) const { return kt_[slot(k)]; }
    double bearingOf(std::size_t k) const { return bearing_[slot(k)]; }

    std::array<double, 3> kt_{};
    std::array<double, 3> bearing_{};
    std::size_t next_ = 0, known_ = 0;
};

} // namespace qtr
