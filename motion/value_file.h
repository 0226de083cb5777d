// Plain-text value files: one value per line, integers written as "%d", reals as "%f" (six
// decimals), each line ending in a line feed. The settings, coordinate and position files all
// use this shape. A file is described as groups of values; reading goes group by group the way
// one scanf call per group would: a value that is missing or does not convert ends its group,
// and the next group goes on from the same place.
//
// Numbers are written and read without the process locale, so a window program running under a
// locale with a decimal comma still writes and reads "12.500000".
//
// Threads: any thread; no shared state.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace tarnex::valuefile {

// One value of a file: a 32-bit integer (signed or unsigned, written "%d") or a float ("%f").
using Ref = std::variant<std::int32_t*, std::uint32_t*, float*>;
using Group = std::vector<Ref>;
using Layout = std::vector<Group>;

// The lines of every value of `layout`, in order.
std::string format(const Layout& layout);

// Reads `text` into the values of `layout`; values not supplied keep their contents. Returns
// the number of values read.
int parse(const std::string& text, const Layout& layout);

// Total number of values of `layout`.
int count(const Layout& layout);

// The whole file at `path`; false when it cannot be opened or read.
bool readWhole(const std::string& path, std::string& text);

}  // namespace tarnex::valuefile
