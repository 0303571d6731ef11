#include "foundation/category_switches.h"

#include "foundation/flight_record.h"
#include "foundation/parameters/parameter_table.h"

namespace qtr {

const CategorySwitch* categorySwitch(std::uint32_t category)
{
    static const CategorySwitch switches[] = {{categoryLight, &LIGHT_AIRCRAFT, "light aircraft"},
                                              {categoryHighPerf, &HIGH_PERF_AIRCRAFT, "High Perf aircraft"},
                                              {categoryRotorcraft, &HELICOPTERS, "Helicopters"}};
    for (const CategorySwitch& s : switches)
        if (s.category == category) return &s;
    return nullptr;
}

bool categoryWanted(std::uint32_t category)
{
    if (category > categoryRotorcraft) return false;
    const CategorySwitch* toggle = categorySwitch(category);
    return !toggle || toggle->parameter->value();
}

} // namespace qtr
