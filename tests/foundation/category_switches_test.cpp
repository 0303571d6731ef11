#include "foundation/category_switches.h"

#include "foundation/flight_record.h"
#include "foundation/parameters/parameter_table.h"

#include <gtest/gtest.h>

using namespace qtr;

namespace {

// Each box switches its own category and no other; the categories without a box are always
// wanted, and a number that is no category never.
TEST(CategorySwitches, EachBoxSwitchesItsOwnCategory)
{
    CheckBoxParameter* const boxes[] = {&LIGHT_AIRCRAFT, &HIGH_PERF_AIRCRAFT, &HELICOPTERS};
    const struct {
        std::uint32_t category;
        CheckBoxParameter* box; // null: none
    } cases[] = {
        {categoryLight, &LIGHT_AIRCRAFT},
        {categoryBuzjets, nullptr},
        {categoryLarge, nullptr},
        {categoryHeavy, nullptr},
        {categoryHighPerf, &HIGH_PERF_AIRCRAFT},
        {categoryRotorcraft, &HELICOPTERS},
    };
    for (const auto& c : cases) {
        const CategorySwitch* toggle = categorySwitch(c.category);
        EXPECT_EQ(toggle ? toggle->parameter : nullptr, c.box) << c.category;
        for (CheckBoxParameter* off : boxes) {
            for (CheckBoxParameter* b : boxes) b->setValue(b != off);
            EXPECT_EQ(categoryWanted(c.category), c.box != off) << c.category << " with " << off->name << " off";
        }
    }
    for (CheckBoxParameter* b : boxes) b->setValue(true);
    EXPECT_FALSE(categoryWanted(categoryRotorcraft + 1));
    EXPECT_FALSE(categoryWanted(99));
    resetParametersToDefaults();
}

} // namespace
