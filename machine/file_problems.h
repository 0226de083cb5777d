// The one message the start-up shows about data files that it could not use as they are: values
// out of range (replaced by their defaults, one line each), files that are not regular files or
// cannot be read. One box for all of them, not one per line.
//
// Threads: any; pure.
#pragma once

#include "motion/value_file.h"

#include <functional>
#include <string>
#include <vector>

namespace tarnex {

// The text of the message, every piece translated with `tr`; empty when there is nothing to say.
std::string describeFileProblems(const std::vector<valuefile::FileProblem>& problems,
                                 const std::function<std::string(const std::string&)>& tr);

}  // namespace tarnex
