#pragma once
// Which setting switches a category of aircraft on: one table for the traffic manager (whether a
// flight becomes an aircraft, whether a helipad gets a parked one) and for the livery data base
// (which box it switches off and greys when no livery of the category is installed).
#include "foundation/parameters/parameter_control.h"

#include <cstdint>

namespace qtr {

struct CategorySwitch {
    std::uint32_t category;
    CheckBoxParameter* parameter;
    const char* what; // the aircraft it switches, as the log names them
};

// The switch of a category, or null for the categories always shown (Buzjets, Large, Heavy).
const CategorySwitch* categorySwitch(std::uint32_t category);
// Whether the user wants aircraft of this category: its switch is on, or it has none; never for a
// number that is no category.
bool categoryWanted(std::uint32_t category);

} // namespace qtr
