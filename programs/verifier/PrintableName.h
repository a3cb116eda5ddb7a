#pragma once

#include <string>
#include <string_view>

// A file name as it may be shown on a terminal: control characters and bytes above 0x7e
// become \xNN escapes, so that no name can move the cursor or switch the terminal's
// state; a name of printable ASCII comes back unchanged.
std::string printableName(std::string_view name);
