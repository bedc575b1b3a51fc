#pragma once

// Named places in the entries from Qt where a test can make the program fail once, to see that
// the entry's guard hands the error to the error box and the program goes on. Unarmed, a point
// costs a comparison.
#include <string_view>

namespace faultpoint {

// What an armed point throws: an error of the program's own (std::runtime_error), or the
// std::bad_alloc of an allocation that failed.
enum class Fault { Error, OutOfMemory };

// Makes the next pass through the named point throw (tests only).
void arm(std::string_view point, Fault fault = Fault::Error);
// Throws once when this point is armed.
void here(std::string_view point);

} // namespace faultpoint
