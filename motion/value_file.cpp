#include "motion/value_file.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fcntl.h>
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
      if (auto* i = std::get_if<std::int32_t*>(&ref)) append(out, **i);
      else if (auto* u = std::get_if<std::uint32_t*>(&ref)) append(out, static_cast<std::int32_t>(**u));
      else append(out, *std::get<float*>(ref));
    }
  }
  return out;
}

int parse(const std::string& text, const Layout& layout) {
  const char* p = text.data();
  const char* end = p + text.size();
  int read = 0;
  for (const auto& group : layout) {
    for (const auto& ref : group) {
      while (p < end && isScanfSpace(*p)) ++p;
      bool ok = false;
      if (auto* f = std::get_if<float*>(&ref)) {
        ok = readReal(p, end, **f);
      } else {
        std::uint32_t bits = 0;
        ok = readInt(p, end, bits);
        if (ok) {
          if (auto* i = std::get_if<std::int32_t*>(&ref)) **i = static_cast<std::int32_t>(bits);
          else **std::get_if<std::uint32_t*>(&ref) = bits;
        }
      }
      if (!ok) break;
      ++read;
    }
  }
  return read;
}

int count(const Layout& layout) {
  int n = 0;
  for (const auto& group : layout) n += static_cast<int>(group.size());
  return n;
}

bool readWhole(const std::string& path, std::string& text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  text.clear();
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    // These files are a few kilobytes; anything far larger is not one of them.
    if (text.size() > (1u << 20)) break;
  }
  ::close(fd);
  return true;
}

}  // namespace tarnex::valuefile
