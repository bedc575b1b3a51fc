#pragma once

// Named places in the entries from Qt where a test can make the program fail once, to see that
// the entry's guard hands the error to the error box and the program goes on. Unarmed, a point
// costs a comparison.
#include <string_view>

namespace faultpoint {

// Makes the next pass through the named point throw (tests only).
void arm(std::string_view point);
// Throws std::runtime_error once when this point is armed.
void here(std::string_view point);

} // namespace faultpoint
