#include "machine/break_file.h"

#include "core/data_dir.h"
#include "core/host.h"
#include "core/safe_save.h"
#include "gcode/block_words.h"
#include "gcode/interpreter.h"
#include "machine/machine_frame.h"
#include "motion/step_range.h"
#include "motion/value_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include <charconv>
#include <cmath>
#include <cstdio>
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

namespace {

// CRC-32 (IEEE 802.3, reflected, as zlib computes it), bit by bit: a record is a few hundred
// bytes, written and read a handful of times.
std::uint32_t crc32Of(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char ch : bytes) {
    crc ^= static_cast<unsigned char>(ch);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string checkLine(std::string_view recordBytes) {
  char line[32];
  const int n = std::snprintf(line, sizeof line, "%s%08x\n", kBreakCheckTag,
                              static_cast<unsigned>(crc32Of(recordBytes)));
  return std::string(line, static_cast<std::size_t>(n));
}

bool stepValue(std::int64_t v) { return fitsStepRange(v); }

}  // namespace

BreakRecord::BreakRecord() {
  const gcode::BlockWords blank = gcode::emptyBlock();
  static_assert(sizeof blank == sizeof savedBlock);
  std::memcpy(savedBlock, &blank, sizeof savedBlock);
}

bool breakRecordPlausible(const BreakRecord& r) {
  // [Bookkeeping] lines count from 1 as the scanner counts them (a block number of 0 is the
  // first line's); offsets lie inside the file as it was.
  if (r.blockNo < 0 || r.lineNo < 0 || r.program < 0 || r.filePos < 0) return false;
  if (static_cast<std::uint32_t>(r.filePos) > static_cast<std::uint32_t>(r.fileSize)) return false;
  // [Steps] the executed steps of a segment, every position, start, offset and extent within
  // the host's step range.
  if (r.breakStep < 0 || !stepValue(r.breakStep)) return false;
  for (int a = 0; a < 4; ++a) {
    if (!stepValue(r.position[a]) || !stepValue(r.programPos[a]) || !stepValue(r.start[a])) return false;
  }
  for (int a = 0; a < 3; ++a) {
    if (!stepValue(r.appliedOffset[a]) || !stepValue(r.extents.max[a]) || !stepValue(r.extents.min[a]))
      return false;
  }
  // [Modes] a work system G54..G59 as the interpreter counts them (1..6; 0 before the first
  // selection), the G92 flag, a block the interpreter can have made.
  if (r.workSystemIndex < 0 || r.workSystemIndex > 6) return false;
  if (r.g92Active != 0 && r.g92Active != 1) return false;
  gcode::BlockWords saved;
  static_assert(sizeof saved == sizeof r.savedBlock);
  std::memcpy(&saved, r.savedBlock, sizeof saved);
  if (!gcode::blockWordsValid(saved)) return false;
  if (!std::isfinite(r.estimatedTime) || r.estimatedTime < 0.0f) return false;
  // [Remainder] what a move leaves of a step: a fraction, or a few steps beside an arc's end.
  for (const double v : r.remainder) {
    if (!std::isfinite(v) || std::fabs(v) > 1e6) return false;
  }
  if (r.segmentSpindle != 0 && r.segmentSpindle != 3 && r.segmentSpindle != 4 && r.segmentSpindle != 5) return false;
  // [Path] a file name: not empty, no control character (the line feed ends it).
  if (r.path.empty()) return false;
  for (const char c : r.path) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  return true;
}

std::string encodeBreakFile(const BreakRecord& record) {
  std::string out;
  out.reserve(kBreakPathOffset + record.path.size() + 1);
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
  const double* left = record.remainder;
  if (left[0] != 0 || left[1] != 0 || left[2] != 0 || left[3] != 0) {
    // Shortest text that reads back to the same bits, whatever the locale.
    out += kBreakRemainderTag;
    for (int a = 0; a < 4; ++a) {
      char buf[32];
      const auto written = std::to_chars(buf, buf + sizeof buf, left[a]);
      out.append(buf, written.ptr);
      out += a < 3 ? ' ' : '\n';
    }
  }
  if (record.segmentSpindle != 0) {
    out += kBreakSpindleTag;
    out += std::to_string(record.segmentSpindle);
    out += '\n';
  }
  if (record.finished) out += kBreakFinishedLine;
  if (record.xzArcsCurrent) out += kBreakXzArcsLine;
  out += checkLine(out);
  return out;
}

BreakFileState decodeBreakFile(std::string_view bytes, BreakRecord* out) {
  if (bytes.size() < kBreakPathOffset) return BreakFileState::Damaged;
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
  // [Check line] a file of this writer carries the checksum of everything before it; a file of
  // an earlier release ends with the path and is taken when its fields pass.
  std::string_view rest = bytes.substr(lineEnd + 1);
  std::size_t recordEnd = lineEnd + 1;
  // [Remainder line] only in a file with a check line, which covers it.
  if (rest.substr(0, std::strlen(kBreakRemainderTag)) == kBreakRemainderTag) {
    const std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) return BreakFileState::Damaged;
    const char* p = rest.data() + std::strlen(kBreakRemainderTag);
    const char* const lineEndAt = rest.data() + end;
    for (int a = 0; a < 4; ++a) {
      const auto read = std::from_chars(p, lineEndAt, r.remainder[a]);
      if (read.ec != std::errc{} || read.ptr == p) return BreakFileState::Damaged;
      p = read.ptr;
      if (a < 3 && (p == lineEndAt || *p++ != ' ')) return BreakFileState::Damaged;
    }
    if (p != lineEndAt) return BreakFileState::Damaged;
    recordEnd += end + 1;
    rest = rest.substr(end + 1);
    if (rest.empty()) return BreakFileState::Damaged;
  }
  // [Spindle line] likewise covered by the check line.
  if (rest.substr(0, std::strlen(kBreakSpindleTag)) == kBreakSpindleTag) {
    const std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) return BreakFileState::Damaged;
    const char* p = rest.data() + std::strlen(kBreakSpindleTag);
    const char* const lineEndAt = rest.data() + end;
    const auto read = std::from_chars(p, lineEndAt, r.segmentSpindle);
    if (read.ec != std::errc{} || read.ptr != lineEndAt || r.segmentSpindle == 0) return BreakFileState::Damaged;
    recordEnd += end + 1;
    rest = rest.substr(end + 1);
    if (rest.empty()) return BreakFileState::Damaged;
  }
  // [Finished line] likewise covered by the check line.
  if (rest.substr(0, std::strlen(kBreakFinishedLine)) == kBreakFinishedLine) {
    r.finished = true;
    recordEnd += std::strlen(kBreakFinishedLine);
    rest = rest.substr(std::strlen(kBreakFinishedLine));
    if (rest.empty()) return BreakFileState::Damaged;
  }
  // [XZ arcs line] likewise covered by the check line.
  if (rest.substr(0, std::strlen(kBreakXzArcsLine)) == kBreakXzArcsLine) {
    r.xzArcsCurrent = true;
    recordEnd += std::strlen(kBreakXzArcsLine);
    rest = rest.substr(std::strlen(kBreakXzArcsLine));
    if (rest.empty()) return BreakFileState::Damaged;
  }
  if (!rest.empty()) {
    const std::string_view recordBytes = bytes.substr(0, recordEnd);
    if (rest != checkLine(recordBytes)) return BreakFileState::Damaged;
  } else if (r.path.find(kBreakCheckTag) != std::string::npos) {
    // The path's own line feed damaged: the check line became part of the path.
    return BreakFileState::Damaged;
  }
  if (!breakRecordPlausible(r)) return BreakFileState::Damaged;
  if (out) *out = std::move(r);
  return BreakFileState::Ok;
}

namespace {

// Slots whose file could not be written when it had to be (the journal on a full or read-only
// disk): what the file still holds is older than the run, and is not used.
std::atomic<bool> unusableSlot[kBreakSlotCount];

bool slotMarked(int slot) { return slot >= 0 && slot < kBreakSlotCount && unusableSlot[slot].load(); }

}  // namespace

void markBreakFileUnusable(int slot) {
  if (slot < 0 || slot >= kBreakSlotCount) return;
  unusableSlot[slot] = true;
  // On a full disk the stale file can still go; on a read-only one the mark alone keeps it out.
  ::unlink(datadir::breakFile(slot).c_str());
}

BreakFileState readBreakFile(int slot, BreakRecord* out) {
  if (slotMarked(slot)) return BreakFileState::Damaged;
  // Only a regular file is read: a FIFO in its place would block the start-up for ever.
  std::string bytes;
  switch (valuefile::readFile(datadir::breakFile(slot), bytes)) {
    case valuefile::ReadResult::Read: return decodeBreakFile(bytes, out);
    case valuefile::ReadResult::Missing: return BreakFileState::Missing;
    default: return BreakFileState::Damaged;
  }
}

bool writeBreakFile(int slot, const BreakRecord& r) {
  if (!saveFileAtomically(datadir::breakFile(slot), encodeBreakFile(r))) return false;
  if (slot >= 0 && slot < kBreakSlotCount) unusableSlot[slot] = false;
  return true;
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
    r.position[a] = breakPosition[a];
    r.programPos[a] = node.position[a];
    r.start[a] = node.start[a];
  }
  for (int a = 0; a < 3; ++a) r.appliedOffset[a] = node.resume.appliedOffset[a];
  r.workSystemIndex = node.resume.workSystemIndex;
  r.g92Active = node.resume.g92Active;
  for (int a = 0; a < 4; ++a) r.remainder[a] = node.resume.remainder[a];
  std::memcpy(r.savedBlock, node.savedBlock, sizeof r.savedBlock);
  r.segmentSpindle = gcode::segmentSpindleOf(node.record);
  const std::int64_t size = currentFileSize(path);
  r.fileSize = static_cast<std::int32_t>(static_cast<std::uint32_t>(size < 0 ? 0 : size));
  r.extents = extents;
  r.estimatedTime = estimatedTime;
  r.path = path;
  r.xzArcsCurrent = true;
  return r;
}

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
  for (int a = 0; a < 4; ++a) node.resume.remainder[a] = r.remainder[a];
  std::memcpy(node.savedBlock, r.savedBlock, sizeof node.savedBlock);
  gcode::setSegmentSpindle(node.record, r.segmentSpindle);
}

// Break positions count from machine zero: zero at 1000 and position -250 give target 750. The sum
// is done unsigned because signed overflow would be undefined.
void breakTargetOf(const BreakRecord& r, const std::int32_t machineZero[4], std::int32_t target[4]) {
  for (int a = 0; a < 4; ++a)
    target[a] = static_cast<std::int32_t>(static_cast<std::uint32_t>(machineZero[a]) +
                                          static_cast<std::uint32_t>(r.position[a]));
}

BreakSummary breakSummary(int slot, const std::uint32_t stepPulse[3], const BreakWorkTable* work) {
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
  if (programFileMatches(r))
    s.text = r.path + "-->" + std::to_string(r.blockNo) + host().translate(kBreakLineText);
  else
    s.text = r.path + " " + host().translate(kFileNoPipeiText);
  // A finished job says so, so that nobody takes it for one still to be finished.
  s.finished = r.finished;
  if (r.finished) s.text += ", " + host().translate(kBreakJobFinishedText);
  std::string* texts[3] = {&s.x, &s.y, &s.z};
  for (int a = 0; a < 3; ++a) {
    const double mm = stepPulse[a] ? static_cast<double>(r.position[a]) / stepPulse[a] : 0.0;
    *texts[a] = millimetreText(mm);
  }
  if (work && work->offsetsMm) {
    s.workSystem = breakWorkSystem(r, work->selected);
    std::int64_t steps[3];
    breakWorkSteps(r, stepPulse, work->offsetsMm, s.workSystem, steps);
    std::string* workTexts[3] = {&s.workX, &s.workY, &s.workZ};
    for (int a = 0; a < 3; ++a) {
      // Millimetres in single precision, as the position read-out shows them.
      const float mm = stepPulse[a] ? static_cast<float>(static_cast<double>(steps[a]) / stepPulse[a]) : 0.0f;
      *workTexts[a] = millimetreText(static_cast<double>(mm));
    }
  }
  return s;
}

int breakWorkSystem(const BreakRecord& r, int selected) {
  if (r.workSystemIndex >= 1 && r.workSystemIndex <= 6) return r.workSystemIndex - 1;
  return selected >= 0 && selected < 6 ? selected : 0;
}

void breakWorkSteps(const BreakRecord& r, const std::uint32_t stepPulse[3], const float offsetsMm[6][3],
                    int system, std::int64_t out[3]) {
  for (int a = 0; a < 3; ++a)
    out[a] = std::int64_t{r.position[a]} - workOffsetSteps(stepPulse[a], offsetsMm[system][a]);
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
