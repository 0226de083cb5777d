// Motion records written by hand for the simulated machine's tests and benchmarks: the
// 128-byte little-endian layout the controller receives, with no host builder involved.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tarnex::test {

// Bit 6 has two meanings, told apart by the record kind: the direction of minor axis 3 in a line,
// a positive helix in an arc. A set direction bit means plus.
inline constexpr std::uint32_t kLinear = 1u << 0, kCcw = 1u << 1, kEmpty = 1u << 10,
                               kPauseAfter = 1u << 11, kFeed = 1u << 18;
// Fills bits 4 and 5, so the argument must stay within 0 to 3; axis 3 gives 0x30.
inline constexpr std::uint32_t majorAxis(int a) { return std::uint32_t(a) << 4; }
inline constexpr std::uint32_t quadrant(int q) { return std::uint32_t(q) << 2; }
inline constexpr std::uint32_t kDirMinor3 = 1u << 6, kDirMinor2 = 1u << 7, kDirMinor1 = 1u << 8,
                               kDirMajor = 1u << 9, kHelixPlus = 1u << 6, kHelixLong = 1u << 12;

// A default record is an empty one, so a test that builds a move assigns ctl outright to drop
// kEmpty.
struct Rec {
  std::uint32_t ctl = kEmpty;
  std::uint32_t v = 1000;
  // In a line, step is the major axis count; in an arc it is one more than the moves, 142 for 141.
  std::int32_t xi = 0, yi = 0, step = 0, u1 = 0, d1 = -1;
  // For a line, fz1 repeats step and ff1 is minus twice the first minor count: 100 steps give
  // -200.
  std::int32_t fz1 = 0, ff1 = 0, fz2 = 0, ff2 = 0;
  // Twice the table index of a ramp entry: entry 3 is stored as 6.
  std::uint16_t ramp = 0;
  std::int16_t dwellMs = 0;
  std::int32_t helix = 0, skip = 0;
};

using Block = std::array<unsigned char, 2048>;

inline void put32(unsigned char* p, std::uint32_t v) {
  // Shifting puts the low byte first whatever the host's byte order: 0x400 becomes 00 04 00 00.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

inline void putRecord(unsigned char* p, const Rec& r) {
  // Clears the whole slot first, since the fields end at byte 67 and the rest must not keep old
  // data.
  std::memset(p, 0, 128);
  put32(p + 0, r.ctl);
  put32(p + 4, r.v);
  put32(p + 8, std::uint32_t(r.xi));
  put32(p + 12, std::uint32_t(r.yi));
  put32(p + 16, std::uint32_t(r.step));
  put32(p + 20, std::uint32_t(r.u1));
  put32(p + 24, std::uint32_t(r.d1));
  put32(p + 28, std::uint32_t(r.fz1));
  put32(p + 32, std::uint32_t(r.ff1));
  put32(p + 36, std::uint32_t(r.fz2));
  put32(p + 40, std::uint32_t(r.ff2));
  put32(p + 44, 0xFFFFFFFFu);
  put32(p + 48, 0xFFFFFFFFu);
  put32(p + 52, 0xFFFFFFFFu);
  p[56] = static_cast<unsigned char>(r.ramp);
  p[57] = static_cast<unsigned char>(r.ramp >> 8);
  p[58] = static_cast<unsigned char>(std::uint16_t(r.dwellMs));
  p[59] = static_cast<unsigned char>(std::uint16_t(r.dwellMs) >> 8);
  put32(p + 60, std::uint32_t(r.helix));
  put32(p + 64, std::uint32_t(r.skip));
}

// Up to 16 records; the remaining slots are empty records, as the feeder sends them.
inline Block makeBlock(const std::vector<Rec>& records) {
  Block b{};
  // Entries past the sixteenth are ignored, and an empty list yields sixteen empty records.
  for (std::size_t i = 0; i < 16; ++i) putRecord(b.data() + 128 * i, i < records.size() ? records[i] : Rec{});
  return b;
}

}  // namespace tarnex::test
