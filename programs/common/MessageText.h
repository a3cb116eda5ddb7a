#pragma once

#include <string>
#include <string_view>

// Text for standard error with every control character and every byte outside ASCII
// shown as '?', so that a name read from a file cannot move the cursor, recolour the
// terminal or end the line early.
std::string printableText(std::string_view text);
