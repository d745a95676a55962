#pragma once
// Numbers in text files, read the same way whatever the user's locale.
#include <string_view>

namespace vox {

// The standard text-to-double conversion in the "C" locale: reads as much of
// the token as forms a number (1.2.3 reads as 1.2; nothing readable is 0).
double ToNumber(std::string_view token);

// The whole token as a finite number, the same in every locale ("1.5",
// "+1.5", "-2e3"): false for an empty token, one with anything after the
// number, or one that is infinite, not a number or out of range.
bool ReadFiniteNumber(std::string_view token, double& value);

} // namespace vox
