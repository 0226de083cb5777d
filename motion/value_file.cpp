/*
 * Turns lists of pointers to numbers into text lines and back. Writing walks the layout in order;
 * reading moves one cursor through the text, with readInt and readReal as its converters, and
 * stores straight through the layout's pointers, which must therefore be valid for the whole call.
 * parse and parseChecked share one loop and differ in whether ranges are passed, while keepInRange
 * applies the same test to values already in memory. readFile supplies the text of a file, and
 * noteReadResult turns its failures into list entries.
 */
#include "motion/value_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnex::valuefile {
namespace {

bool isScanfSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One "%d": optional sign, decimal digits. The value is taken modulo 2^32, so an unsigned field
// written with "%d" (a negative text above 2^31) reads back to what was written.
bool readInt(const char*& p, const char* end, std::uint32_t& bits) {
  const char* q = p;
  bool negative = false;
  if (q < end && (*q == '+' || *q == '-')) {
    negative = *q == '-';
    ++q;
  }
  unsigned long long magnitude = 0;
  const auto [next, ec] = std::from_chars(q, end, magnitude, 10);
  if (next == q) return false;
  if (ec == std::errc::result_out_of_range) magnitude = ~0ull;  // scanf leaves it undefined
  bits = static_cast<std::uint32_t>(negative ? 0ull - magnitude : magnitude);
  // Reading stops at the first character that is no digit, so "12.5" gives 12 and leaves ".5",
  // which a float that follows in the same group would take as 0.5.
  p = next;
  return true;
}

// One "%f": optional sign, then a decimal or "inf"/"nan" text.
bool readReal(const char*& p, const char* end, float& value) {
  const char* q = p;
  bool negative = false;
  if (q < end && (*q == '+' || *q == '-')) {
    negative = *q == '-';
    ++q;
  }
  if (q < end && (*q == '+' || *q == '-')) return false;  // from_chars would take a second '-'
  float v = 0.0f;
  const auto [next, ec] = std::from_chars(q, end, v, std::chars_format::general);
  if (next == q) return false;
  if (ec == std::errc::result_out_of_range) return false;
  value = negative ? -v : v;
  p = next;
  return true;
}

void append(std::string& out, float v) {
  // Room for the longest finite float: a sign, 39 digits, a point and 6 decimals make 47
  // characters.
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(v),
                               std::chars_format::fixed, 6);
  if (r.ec == std::errc()) {
    out.append(buf, r.ptr);
  } else {  // a value too long for the buffer (cannot happen for a float, kept for safety)
    std::string big(400, '\0');
    const int n = std::snprintf(big.data(), big.size(), "%f", static_cast<double>(v));
    out.append(big.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
  }
  out += '\n';
}

void append(std::string& out, std::int32_t v) {
  char buf[16];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
  out += '\n';
}

}  // namespace

std::string format(const Layout& layout) {
  std::string out;
  for (const auto& group : layout) {
    for (const auto& ref : group) {
      // Unsigned values go through the signed overload: 4294967295 is written as -1, and readInt
      // turns that back into the same bits.
      if (auto* i = std::get_if<std::int32_t*>(&ref)) append(out, **i);
      else if (auto* u = std::get_if<std::uint32_t*>(&ref)) append(out, static_cast<std::int32_t>(**u));
      else append(out, *std::get<float*>(ref));
    }
  }
  return out;
}

namespace {

// A double holds every 32-bit integer and every float exactly, so the conversion cannot move a
// value across a bound.
bool inRange(double v, const Range& r) { return v >= r.min && v <= r.max; }

// The shared reading loop; with `ranges` each value is checked before it is stored.
int parseValues(const std::string& text, const Layout& layout, const std::vector<Range>* ranges,
                std::vector<int>* rejected) {
  const char* const begin = text.data();
  const char* p = begin;
  const char* end = p + text.size();
  int read = 0;
  std::size_t index = 0;
  for (const auto& group : layout) {
    // Noted up front because index moves with each value. With groups of 3 and 2 values, a failure
    // on the second value leaves index at 2; setting it to 3 keeps the next group on its own
    // ranges.
    const std::size_t groupEnd = index + group.size();
    for (const auto& ref : group) {
      while (p < end && isScanfSpace(*p)) ++p;
      const char* start = p;
      // A value with no entry in ranges is stored unchecked.
      const Range* range = ranges && index < ranges->size() ? &(*ranges)[index] : nullptr;
      ++index;
      bool ok = false;
      bool taken = true;
      if (auto* f = std::get_if<float*>(&ref)) {
        float v = 0.0f;
        ok = readReal(p, end, v);
        taken = ok && (!range || inRange(static_cast<double>(v), *range));
        if (taken) **f = v;
      } else {
        std::uint32_t bits = 0;
        ok = readInt(p, end, bits);
        if (auto* i = std::get_if<std::int32_t*>(&ref)) {
          const auto v = static_cast<std::int32_t>(bits);
          taken = ok && (!range || inRange(static_cast<double>(v), *range));
          if (taken) **i = v;
        } else {
          taken = ok && (!range || inRange(static_cast<double>(bits), *range));
          if (taken) **std::get_if<std::uint32_t*>(&ref) = bits;
        }
      }
      // Text that fails stays in front of the cursor: with "1 x 5" and groups of two and one
      // values, the second value stops at x, the next group stops there too, and the result is 1.
      if (!ok) {
        // The rest of the group keeps its values; the next group goes on from here.
        index = groupEnd;
        break;
      }
      if (!taken && rejected) {
        rejected->push_back(1 + static_cast<int>(std::count(begin, start, '\n')));
      }
      ++read;
    }
  }
  return read;
}

}  // namespace

int parse(const std::string& text, const Layout& layout) {
  return parseValues(text, layout, nullptr, nullptr);
}

int parseChecked(const std::string& text, const Layout& layout, const std::vector<Range>& ranges,
                 std::vector<int>* rejected) {
  return parseValues(text, layout, &ranges, rejected);
}

std::vector<int> keepInRange(const Layout& values, const Layout& fallback, const std::vector<Range>& ranges) {
  std::vector<int> refused;
  int index = 0;
  // Both layouts need the same shape: index counts only the pairs visited, so a shorter fallback
  // group would shift the ranges used for the groups after it.
  for (std::size_t g = 0; g < values.size() && g < fallback.size(); ++g) {
    for (std::size_t k = 0; k < values[g].size() && k < fallback[g].size(); ++k, ++index) {
      if (static_cast<std::size_t>(index) >= ranges.size()) return refused;
      const Ref& v = values[g][k];
      const Ref& f = fallback[g][k];
      bool inside = true;
      if (auto* p = std::get_if<float*>(&v)) {
        inside = inRange(static_cast<double>(**p), ranges[index]);
        // std::get throws std::bad_variant_access if the fallback holds another type at this
        // place, which shows only when a value has to be replaced.
        if (!inside) **p = *std::get<float*>(f);
      } else if (auto* p = std::get_if<std::int32_t*>(&v)) {
        inside = inRange(static_cast<double>(**p), ranges[index]);
        if (!inside) **p = *std::get<std::int32_t*>(f);
      } else if (auto* p = std::get_if<std::uint32_t*>(&v)) {
        inside = inRange(static_cast<double>(**p), ranges[index]);
        if (!inside) **p = *std::get<std::uint32_t*>(f);
      }
      if (!inside) refused.push_back(index);
    }
  }
  return refused;
}

int count(const Layout& layout) {
  int n = 0;
  for (const auto& group : layout) n += static_cast<int>(group.size());
  return n;
}

ReadResult readFile(const std::string& path, std::string& text) {
  // Non-blocking, so that opening a FIFO does not wait for a writer; a regular file reads the
  // same either way.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing : ReadResult::Unreadable;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return ReadResult::Unreadable;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return ReadResult::NotRegular;
  }
  // Until here text keeps what the caller had in it, and a read error later can leave it partly
  // filled, so its content counts only with Read.
  text.clear();
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return ReadResult::Unreadable;
    }
    if (n == 0) break;
    // The size is tested after appending: with full 4096-byte reads the loop ends after 257 of
    // them, at 1052672 bytes, and the result is still Read.
    text.append(buf, static_cast<std::size_t>(n));
    // These files are a few kilobytes; anything far larger is not one of them.
    if (text.size() > (1u << 20)) break;
  }
  ::close(fd);
  return ReadResult::Read;
}

bool readWhole(const std::string& path, std::string& text) { return readFile(path, text) == ReadResult::Read; }

void noteReadResult(ReadResult result, const std::string& path, std::vector<FileProblem>* problems) {
  if (!problems) return;
  if (result == ReadResult::NotRegular) problems->push_back({FileProblem::Kind::NotRegular, path, 0});
  if (result == ReadResult::Unreadable) problems->push_back({FileProblem::Kind::Unreadable, path, 0});
}

}  // namespace tarnex::valuefile
