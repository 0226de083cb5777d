/*
 * Turns a break record into a fixed run of little-endian words and raw block bytes, followed by
 * the program path and a line feed, and back again. One field walk drives both encoding and
 * decoding; the slot functions add the file access around them. A record is filled from a track
 * node plus the break position, and can later be put back into a node or turned into a target in
 * counter steps. The summary and the Z shift both start by reading the slot, and act on its state.
 */
#include "machine/break_file.h"

#include "core/data_dir.h"
#include "core/host.h"
#include "core/safe_save.h"
#include "motion/value_file.h"

#include <sys/stat.h>

#include <charconv>
#include <cstring>

namespace tarnex {
namespace {

// Field by field, in file order; both directions walk the same list so they cannot drift apart.
template <typename Word, typename Bytes>
void eachWord(BreakRecord& r, Word word, Bytes bytes) {
  word(r.blockNo);
  word(r.lineNo);
  word(r.program);
  word(r.breakStep);
  for (auto& v : r.position) word(v);
  word(r.filePos);
  for (auto& v : r.programPos) word(v);
  for (auto& v : r.start) word(v);
  for (auto& v : r.appliedOffset) word(v);
  word(r.workSystemIndex);
  word(r.g92Active);
  // The block is copied as it lies in memory, so unlike the words its bytes follow the layout of
  // the program that wrote them.
  bytes(r.savedBlock, sizeof r.savedBlock);
  word(r.fileSize);
  for (auto& v : r.extents.max) word(v);
  for (auto& v : r.extents.min) word(v);
  // The float travels as its bit pattern: 1.0f is the word 0x3F800000. The copy back matters when
  // decoding, where the callback has replaced timeWord; when encoding it stores the same bits
  // again.
  std::uint32_t timeBits;
  static_assert(sizeof timeBits == sizeof r.estimatedTime);
  std::memcpy(&timeBits, &r.estimatedTime, sizeof timeBits);
  auto timeWord = static_cast<std::int32_t>(timeBits);
  word(timeWord);
  timeBits = static_cast<std::uint32_t>(timeWord);
  std::memcpy(&r.estimatedTime, &timeBits, sizeof timeBits);
}

}  // namespace

std::string millimetreText(double mm) {
  // "%.3f" without the process locale: a decimal-comma locale must not change what is shown.
  char buf[64];
  // to_chars writes no terminating NUL, so the string is built up to r.ptr.
  const auto r = std::to_chars(buf, buf + sizeof buf, mm, std::chars_format::fixed, 3);
  return std::string(buf, r.ptr);
}

std::string encodeBreakFile(const BreakRecord& record) {
  std::string out;
  out.reserve(kBreakPathOffset + record.path.size() + 1);
  // eachWord needs a record it may write to, since decoding fills one through it; encoding
  // therefore walks a copy.
  BreakRecord r = record;
  eachWord(
      r,
      [&](std::int32_t& v) {
        const auto u = static_cast<std::uint32_t>(v);
        for (int b = 0; b < 4; ++b) out.push_back(static_cast<char>((u >> (8 * b)) & 0xFFu));
      },
      [&](const unsigned char* p, std::size_t n) { out.append(reinterpret_cast<const char*>(p), n); });
  out += record.path;
  out += '\n';
  return out;
}

BreakFileState decodeBreakFile(std::string_view bytes, BreakRecord* out) {
  // The callbacks below index without a bounds check, so kBreakPathOffset must cover every byte
  // eachWord walks; a field added there has to move it too.
  if (bytes.size() < kBreakPathOffset) return BreakFileState::Damaged;
  // The search starts after the words because they may hold a line feed byte themselves: blockNo
  // 10 is stored as 0A 00 00 00. A file cut off before its final line feed counts as damaged.
  const std::size_t lineEnd = bytes.find('\n', kBreakPathOffset);
  if (lineEnd == std::string_view::npos) return BreakFileState::Damaged;
  BreakRecord r;
  std::size_t at = 0;
  eachWord(
      r,
      [&](std::int32_t& v) {
        std::uint32_t u = 0;
        for (int b = 0; b < 4; ++b)
          u |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + b])) << (8 * b);
        v = static_cast<std::int32_t>(u);
        at += 4;
      },
      [&](unsigned char* p, std::size_t n) {
        std::memcpy(p, bytes.data() + at, n);
        at += n;
      });
  r.path.assign(bytes.substr(kBreakPathOffset, lineEnd - kBreakPathOffset));
  // `out` is written only once the whole record has decoded; with nullptr the call just tests the
  // bytes.
  if (out) *out = std::move(r);
  return BreakFileState::Ok;
}

BreakFileState readBreakFile(int slot, BreakRecord* out) {
  // Only a regular file is read: a FIFO in its place would block the start-up for ever.
  std::string bytes;
  switch (valuefile::readFile(datadir::breakFile(slot), bytes)) {
    case valuefile::ReadResult::Read: return decodeBreakFile(bytes, out);
    case valuefile::ReadResult::Missing: return BreakFileState::Missing;
    default: return BreakFileState::Damaged;
  }
}

bool writeBreakFile(int slot, const BreakRecord& r) {
  return saveFileAtomically(datadir::breakFile(slot), encodeBreakFile(r));
}

std::int64_t currentFileSize(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

bool programFileMatches(const BreakRecord& r) {
  // Sizes are compared unsigned: a file of 3000000000 bytes is held in the record as -1294967296
  // and still matches.
  const std::int64_t size = currentFileSize(r.path);
  // The size word holds 32 bits; a file too long for it never matches.
  return size >= 0 && size <= 0xFFFFFFFFll &&
         static_cast<std::uint32_t>(size) == static_cast<std::uint32_t>(r.fileSize);
}

BreakRecord makeBreakRecord(const TrackControl& node, std::int32_t program, std::int32_t breakStep,
                            const std::int32_t breakPosition[4], const std::string& path,
                            const ProgramExtents& extents, float estimatedTime) {
  BreakRecord r;
  r.blockNo = node.blockNo;
  r.lineNo = node.lineNo;
  r.program = program;
  r.breakStep = breakStep;
  r.filePos = node.filePos;
  for (int a = 0; a < 4; ++a) {
    // Two positions are kept apart: where the break happened, from the caller, and the node's own,
    // which goes to programPos.
    r.position[a] = breakPosition[a];
    r.programPos[a] = node.position[a];
    r.start[a] = node.start[a];
  }
  for (int a = 0; a < 3; ++a) r.appliedOffset[a] = node.resume.appliedOffset[a];
  r.workSystemIndex = node.resume.workSystemIndex;
  r.g92Active = node.resume.g92Active;
  std::memcpy(r.savedBlock, node.savedBlock, sizeof r.savedBlock);
  const std::int64_t size = currentFileSize(path);
  // When the size cannot be read, 0 is stored, so the record then matches only an empty file.
  r.fileSize = static_cast<std::int32_t>(static_cast<std::uint32_t>(size < 0 ? 0 : size));
  r.extents = extents;
  r.estimatedTime = estimatedTime;
  r.path = path;
  return r;
}

// Puts back what makeBreakRecord took from the node; program, breakStep and the break position
// stay in the record for the caller to use.
void restoreSavedNode(const BreakRecord& r, TrackControl& node) {
  node.blockNo = r.blockNo;
  node.lineNo = r.lineNo;
  node.filePos = r.filePos;
  for (int a = 0; a < 4; ++a) {
    node.position[a] = r.programPos[a];
    node.start[a] = r.start[a];
  }
  for (int a = 0; a < 3; ++a) node.resume.appliedOffset[a] = r.appliedOffset[a];
  node.resume.workSystemIndex = r.workSystemIndex;
  node.resume.g92Active = r.g92Active;
  std::memcpy(node.savedBlock, r.savedBlock, sizeof node.savedBlock);
}

// Break positions count from machine zero: zero at 1000 and position -250 give target 750. The sum
// is done unsigned because signed overflow would be undefined.
void breakTargetOf(const BreakRecord& r, const std::int32_t machineZero[4], std::int32_t target[4]) {
  for (int a = 0; a < 4; ++a)
    target[a] = static_cast<std::int32_t>(static_cast<std::uint32_t>(machineZero[a]) +
                                          static_cast<std::uint32_t>(r.position[a]));
}

BreakSummary breakSummary(int slot, const std::uint32_t stepPulse[3]) {
  BreakSummary s;
  BreakRecord r;
  s.state = readBreakFile(slot, &r);
  switch (s.state) {
    case BreakFileState::Missing:
      s.text = host().translate(kNoRecordText);
      return s;
    case BreakFileState::Damaged:
      s.text = host().translate(kBreakFileDamagedText);
      return s;
    case BreakFileState::Ok:
      break;
  }
  // A record whose program file no longer matches still gets its coordinates below; a missing or
  // damaged one has already returned without them.
  if (programFileMatches(r))
    s.text = r.path + "-->" + std::to_string(r.blockNo) + host().translate(kBreakLineText);
  else
    s.text = r.path + " " + host().translate(kFileNoPipeiText);
  std::string* texts[3] = {&s.x, &s.y, &s.z};
  for (int a = 0; a < 3; ++a) {
    // The cast comes before the division, as a negative count divided by an unsigned one would
    // turn into a huge positive number. With 400 steps per mm, -500 shows as -1.250; a zero
    // stepPulse shows 0.000.
    const double mm = stepPulse[a] ? static_cast<double>(r.position[a]) / stepPulse[a] : 0.0;
    *texts[a] = millimetreText(mm);
  }
  return s;
}

bool shiftBreakFileZ(int slot, std::int32_t dz) {
  BreakRecord r;
  // Without a readable record nothing is written. Otherwise the whole record is encoded again with
  // just the Z break position moved; programPos and start keep their values.
  if (readBreakFile(slot, &r) != BreakFileState::Ok) return false;
  r.position[2] = static_cast<std::int32_t>(static_cast<std::uint32_t>(r.position[2]) +
                                            static_cast<std::uint32_t>(dz));
  return writeBreakFile(slot, r);
}

}  // namespace tarnex
