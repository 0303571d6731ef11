// The injection range as the settings readers set it, and its automatic choice, which they hand to
// the traffic manager's chooser.
#include "foundation/parameters/lateral_range.h"

#include <gtest/gtest.h>

using namespace qtr;

namespace {
int choices = 0;
void countChoice() { ++choices; }
} // namespace

// A settings file that switches AUTO_RANGE on asks for a choice at once: it reaches the registered
// chooser each time, and nothing happens while none is registered (no traffic manager yet).
TEST(LateralRange, AChoiceGoesToTheRegisteredChooser)
{
    choices = 0;
    chooseRange();
    EXPECT_EQ(choices, 0);
    setRangeChooser(countChoice);
    chooseRange();
    chooseRange();
    EXPECT_EQ(choices, 2);
    setRangeChooser(nullptr);
    chooseRange();
    EXPECT_EQ(choices, 2);
}
