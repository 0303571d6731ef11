// The wake of a sleeping thread (the worker between its passes).
#include "foundation/clock.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace qtr;
using namespace std::chrono_literals;

// A wake ends the one wait it was meant for: without a new wake the sleeper's next wait runs its
// time, where a signal that stayed set would keep the worker's loop spinning. A wake nobody
// waited for is forgotten by clear(), as a new run starts.
TEST(WakeSignal, AWakeEndsOneWaitOnly)
{
    WakeSignal signal;
    signal.arm();
    signal.wake();
    EXPECT_TRUE(signal.waitFor(10s));
    signal.arm();
    EXPECT_FALSE(signal.waitFor(1ms));
    signal.wake();
    EXPECT_TRUE(signal.waitFor(10s));

    signal.arm();
    signal.wake();
    signal.clear();
    signal.arm();
    EXPECT_FALSE(signal.waitFor(1ms));
}
