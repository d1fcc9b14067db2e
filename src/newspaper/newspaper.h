#pragma once
// The daily newspaper: what it may quote of the lines people say.
#include <string>
#include <vector>

namespace newspaper {

// The lines worth quoting, in order: 24 to 110 characters (not bytes) with at least one
// lower-case letter, so that shouted one-word lines ("KABOOM!") stay out of print.
std::vector<std::string> quotable_lines(const std::vector<std::string>& lines);

}  // namespace newspaper
