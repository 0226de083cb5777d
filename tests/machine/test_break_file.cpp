// Break files: the byte layout against a file written by hand, reading back what was written,
// damaged files, the summaries, the break target and the Z shift.
#include "machine/break_file.h"
#include "machine/break_journal.h"
#include "machine/break_points.h"
#include "gcode/block_words.h"
#include "gcode/interpreter.h"
#include "motion/segments.h"

#include "core/data_dir.h"
#include "tests/support/recording_host.h"
#include "tests/support/saved_block.h"
#include "tests/support/temp_data_dir.h"

#include <gtest/gtest.h>

#include "motion/step_range.h"

#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <cstring>
#include <string>

namespace tarnex {
namespace {

using test::TempDataDir;

// Stores `v` low byte first whatever the host's byte order, so 77 at offset 0 becomes 4D 00 00 00.
// It overwrites in place and never grows the string, so `bytes` must already reach `offset + 4`.
void putWord(std::string& bytes, std::size_t offset, std::uint32_t v) {
  for (int b = 0; b < 4; ++b) bytes[offset + b] = static_cast<char>((v >> (8 * b)) & 0xFF);
}

// A break file written byte by byte from the layout, and the record it holds.
struct HandWritten {
  // The two members describe the same file and are filled in step. Changing one alone makes every
  // comparison built on them fail.
  std::string bytes;
  BreakRecord record;
};

HandWritten handWrittenFile(const std::string& path) {
  HandWritten h;
  h.bytes.assign(kBreakPathOffset, '\0');
  BreakRecord& r = h.record;
  auto word = [&](std::size_t offset, std::int32_t v) {
    putWord(h.bytes, offset, static_cast<std::uint32_t>(v));
  };
  word(0, r.blockNo = 77);
  word(4, r.lineNo = 76);
  word(8, r.program = 100);
  word(12, r.breakStep = 1234);
  const std::int32_t pos[4] = {1000, -2000, -3000, 45};
  for (int a = 0; a < 4; ++a) word(16 + 4 * a, r.position[a] = pos[a]);
  word(32, r.filePos = 640);
  for (int a = 0; a < 4; ++a) word(36 + 4 * a, r.programPos[a] = 10 + a);
  for (int a = 0; a < 4; ++a) word(52 + 4 * a, r.start[a] = -20 - a);
  for (int a = 0; a < 3; ++a) word(68 + 4 * a, r.appliedOffset[a] = 300 + a);
  word(80, r.workSystemIndex = 2);
  word(84, r.g92Active = 1);
  test::fillRealSavedBlock(r.savedBlock);
  for (int i = 0; i < kSavedBlockBytes; ++i) h.bytes[88 + i] = static_cast<char>(r.savedBlock[i]);
  word(300, r.fileSize = 1000);
  for (int a = 0; a < 3; ++a) word(304 + 4 * a, r.extents.max[a] = 40000 + a);
  for (int a = 0; a < 3; ++a) word(316 + 4 * a, r.extents.min[a] = -40000 - a);
  r.estimatedTime = 123.5f;  // IEEE single 0x42F70000
  word(328, 0x42F70000);
  r.path = path;
  h.bytes += path + "\n";
  return h;
}

// The check line a file of this release ends with.
std::string checkLineOf(const std::string& recordBytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char ch : recordBytes) {
    crc ^= static_cast<unsigned char>(ch);
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  char line[32];
  std::snprintf(line, sizeof line, "tarnex-break-2 %08x\n", static_cast<unsigned>(~crc));
  return line;
}

TEST(BreakFile, LayoutMatchesAHandWrittenFileByteForByte) {
  const HandWritten h = handWrittenFile("/work/jobs/sign plate.nc");
  // The offsets the layout names, seen in the bytes themselves.
  EXPECT_EQ(static_cast<unsigned char>(h.bytes[0]), 77);
  EXPECT_EQ(static_cast<unsigned char>(h.bytes[16]), 1000 & 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(h.bytes[88]), 0xFF);  // group 0 unset
  EXPECT_EQ(h.bytes.substr(328, 4), std::string("\x00\x00\xF7\x42", 4));
  EXPECT_EQ(h.bytes.substr(332), "/work/jobs/sign plate.nc\n");

  // This release adds its check line; a file of an earlier release, without it, reads the same.
  EXPECT_EQ(encodeBreakFile(h.record), h.bytes + checkLineOf(h.bytes));
  EXPECT_EQ(checkLineOf("123456789"), "tarnex-break-2 cbf43926\n");  // the CRC-32 check value
  BreakRecord back;
  ASSERT_EQ(decodeBreakFile(h.bytes, &back), BreakFileState::Ok);
  EXPECT_EQ(back, h.record);
  back = BreakRecord{};
  ASSERT_EQ(decodeBreakFile(encodeBreakFile(h.record), &back), BreakFileState::Ok);
  EXPECT_EQ(back, h.record);
  EXPECT_EQ(back.estimatedTime, 123.5f);
}

TEST(BreakFile, FilesWrittenEarlierReadBackThroughTheSlots) {
  TempDataDir dir;
  HandWritten h = handWrittenFile("/a/b.nc");
  TempDataDir::write(datadir::breakFile(3), h.bytes);
  BreakRecord r;
  ASSERT_EQ(readBreakFile(3, &r), BreakFileState::Ok);
  EXPECT_EQ(r, h.record);
  EXPECT_EQ(readBreakFile(2, &r), BreakFileState::Missing);

  r.blockNo = 5;
  ASSERT_TRUE(writeBreakFile(0, r));
  BreakRecord again;
  ASSERT_EQ(readBreakFile(0, &again), BreakFileState::Ok);
  EXPECT_EQ(again, r);
  EXPECT_EQ(TempDataDir::read(dir.file(".break0")), encodeBreakFile(r));
}

TEST(BreakFile, DamagedFilesAreNeverUsed) {
  TempDataDir dir;
  test::RecordingHost host;
  const std::string good = handWrittenFile("/a/b.nc").bytes;
  const std::uint32_t spm[3] = {400, 400, 400};
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"one byte", good.substr(0, 1)},
      {"cut inside the saved block", good.substr(0, 200)},
      {"words only, no path", good.substr(0, kBreakPathOffset)},
      {"path without its line feed", good.substr(0, good.size() - 1)},
      {"bytes after the path line", good + "bytes after the path line"},
      {"a check line that does not match", good + "tarnex-break-2 00000000\n"},
      {"a check line cut short", (good + checkLineOf(good)).substr(0, good.size() + 10)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDataDir::write(datadir::breakFile(1), c.bytes);
    BreakRecord r;
    r.blockNo = -9;
    EXPECT_EQ(readBreakFile(1, &r), BreakFileState::Damaged);
    EXPECT_EQ(r.blockNo, -9);
    const BreakSummary s = breakSummary(1, spm);
    EXPECT_EQ(s.state, BreakFileState::Damaged);
    EXPECT_EQ(s.text, kBreakFileDamagedText);
    EXPECT_EQ(s.x + s.y + s.z, "");
    EXPECT_FALSE(shiftBreakFileZ(1, 3000));
    EXPECT_EQ(TempDataDir::read(datadir::breakFile(1)), c.bytes);
  }
}

TEST(BreakFile, SummaryFollowsTheSizeOfTheProgramFile) {
  TempDataDir dir;
  test::RecordingHost host;
  const std::string program = dir.file("job.nc");
  TempDataDir::write(program, std::string(1000, 'G'));
  const std::uint32_t spm[3] = {400, 200, 800};
  TrackControl node;
  test::fillRealSavedBlock(node.savedBlock);
  node.blockNo = 42;
  const std::int32_t at[4] = {1000, -300, 2, 0};
  const BreakRecord r = makeBreakRecord(node, 0, 0, at, program, {}, 1.0f);
  EXPECT_EQ(r.fileSize, 1000);
  ASSERT_TRUE(writeBreakFile(4, r));

  BreakSummary s = breakSummary(4, spm);
  EXPECT_EQ(s.text, program + "-->42line");
  EXPECT_EQ(s.x, "2.500");
  EXPECT_EQ(s.y, "-1.500");
  EXPECT_EQ(s.z, "0.003");
  EXPECT_TRUE(programFileMatches(r));

  TempDataDir::write(program, std::string(1001, 'G'));
  s = breakSummary(4, spm);
  EXPECT_EQ(s.text, program + " file no pipei");
  EXPECT_EQ(s.x, "2.500");
  EXPECT_FALSE(programFileMatches(r));

  std::remove(program.c_str());
  EXPECT_EQ(breakSummary(4, spm).text, program + " file no pipei");
  EXPECT_EQ(breakSummary(5, spm).text, "no record");
  EXPECT_EQ(breakSummary(5, spm).x, "");
}

// The work position comes from the record's work system (G59 is the interpreter's 6); a record
// made before any selection (0) takes the system selected in the window.
TEST(BreakFile, SummaryGivesTheWorkPositionInTheRecordsSystem) {
  TempDataDir dir;
  test::RecordingHost host;
  const std::string program = dir.file("job.nc");
  TempDataDir::write(program, "G59 G1 X1\n");
  const std::uint32_t spm[3] = {400, 200, 800};
  float table[6][3] = {};
  table[5][0] = -1.2349f;  // -493.96 steps, -494 in force
  table[5][1] = 2.0f;      // 400 steps
  table[1][2] = 0.25f;     // G55 Z: 200 steps
  TrackControl node;
  test::fillRealSavedBlock(node.savedBlock);
  node.resume.workSystemIndex = 6;
  const std::int32_t at[4] = {1000, -300, 2, 0};
  ASSERT_TRUE(writeBreakFile(2, makeBreakRecord(node, 0, 0, at, program, {}, 1.0f)));
  const BreakWorkTable work{table, 1};
  BreakSummary s = breakSummary(2, spm, &work);
  ASSERT_EQ(s.state, BreakFileState::Ok);
  EXPECT_EQ(s.x, "2.500");
  EXPECT_EQ(s.workSystem, 5);
  // Z: 2 / 800 mm in single precision, as the read-out shows it (0.0025f is just below).
  EXPECT_EQ(s.workX + " " + s.workY + " " + s.workZ, "3.735 -3.500 0.002");

  node.resume.workSystemIndex = 0;
  ASSERT_TRUE(writeBreakFile(2, makeBreakRecord(node, 0, 0, at, program, {}, 1.0f)));
  s = breakSummary(2, spm, &work);
  EXPECT_EQ(s.workSystem, 1);
  EXPECT_EQ(s.workX + " " + s.workY + " " + s.workZ, "2.500 -1.500 -0.248");
  EXPECT_EQ(breakSummary(3, spm, &work).workSystem, -1) << "no record";
  EXPECT_EQ(breakSummary(2, spm).workX, "") << "no table, no work position";
}

TEST(BreakFile, SegmentBookkeepingGoesBackIntoTheNodeUnchanged) {
  TrackControl node;
  node.blockNo = 12;
  node.lineNo = 11;
  node.filePos = 345;
  for (int a = 0; a < 4; ++a) {
    node.position[a] = 100 + a;
    node.start[a] = -200 - a;
  }
  node.resume.appliedOffset[0] = 7;
  node.resume.appliedOffset[2] = -9;
  node.resume.workSystemIndex = 3;
  node.resume.g92Active = 1;
  const double left[4] = {0.4000000000000341, -0.75, 3.5, 0};  // a G91 chain's and an arc's remainder
  for (int a = 0; a < 4; ++a) node.resume.remainder[a] = left[a];
  test::fillRealSavedBlock(node.savedBlock);
  node.savedBlock[211] = 0x40;  // the last word value 2.0f
  const std::int32_t at[4] = {5, 6, 7, 8};
  ProgramExtents e;
  e.max[1] = 99;
  e.min[2] = -98;
  TempDataDir dir;
  const std::string program = dir.file("job.nc");
  TempDataDir::write(program, std::string(400, 'G'));
  const BreakRecord r = makeBreakRecord(node, 100, 55, at, program, e, 9.5f);
  EXPECT_EQ(r.program, 100);
  EXPECT_EQ(r.breakStep, 55);
  EXPECT_EQ(r.fileSize, 400);
  EXPECT_EQ(r.extents.max[1], 99);
  EXPECT_EQ(r.extents.min[2], -98);

  BreakRecord back;
  ASSERT_EQ(decodeBreakFile(encodeBreakFile(r), &back), BreakFileState::Ok);
  TrackControl restored;
  restoreSavedNode(back, restored);
  EXPECT_EQ(restored.blockNo, 12);
  EXPECT_EQ(restored.lineNo, 11);
  EXPECT_EQ(restored.filePos, 345);
  for (int a = 0; a < 4; ++a) {
    EXPECT_EQ(restored.position[a], 100 + a);
    EXPECT_EQ(restored.start[a], -200 - a);
  }
  EXPECT_EQ(restored.resume.appliedOffset[0], 7);
  EXPECT_EQ(restored.resume.appliedOffset[2], -9);
  EXPECT_EQ(restored.resume.workSystemIndex, 3);
  EXPECT_EQ(restored.resume.g92Active, 1);
  for (int a = 0; a < 4; ++a) EXPECT_EQ(restored.resume.remainder[a], left[a]) << a;  // every bit
  EXPECT_EQ(std::memcmp(restored.savedBlock, node.savedBlock, kSavedBlockBytes), 0);

  // The remainder has a line of its own after the path, covered by the check line; without the
  // check line, with a word that is no number or an impossible one, the file is damaged.
  const std::string bytes = encodeBreakFile(r);
  const std::size_t line = bytes.find('\n', kBreakPathOffset) + 1;
  EXPECT_EQ(bytes.compare(line, std::strlen(kBreakRemainderTag), kBreakRemainderTag), 0);
  const std::size_t check = bytes.find('\n', line) + 1;
  EXPECT_EQ(decodeBreakFile(bytes.substr(0, check), nullptr), BreakFileState::Damaged);
  for (const char* spoilt : {"0.4 -0.75 3.5", "0.4 -0.75 3.5 x", "0.4 -0.75 nan 0", "0.4 -0.75 3.5 0 1"}) {
    SCOPED_TRACE(spoilt);
    const std::string text = bytes.substr(0, line) + kBreakRemainderTag + spoilt + "\n";
    EXPECT_EQ(decodeBreakFile(text + checkLineOf(text), nullptr), BreakFileState::Damaged);
  }
  // A record without a remainder writes no line: files stay as earlier releases read them.
  BreakRecord none = r;
  for (double& v : none.remainder) v = 0;
  EXPECT_EQ(encodeBreakFile(none).find(kBreakRemainderTag), std::string::npos);

  // A finished job's mark is one more line under the check line, after the remainder's; a
  // record without it writes none. Out of its place or without the check line it is damaged.
  for (const BreakRecord* base : {&r, static_cast<const BreakRecord*>(&none)}) {
    BreakRecord finished = *base;
    finished.finished = true;
    const std::string marked = encodeBreakFile(finished);
    ASSERT_EQ(decodeBreakFile(marked, &back), BreakFileState::Ok);
    EXPECT_EQ(back, finished);
    EXPECT_EQ(encodeBreakFile(*base).find(kBreakFinishedLine), std::string::npos);
    const std::size_t mark = marked.find(kBreakFinishedLine);
    ASSERT_NE(mark, std::string::npos);
    EXPECT_EQ(decodeBreakFile(marked.substr(0, mark + std::strlen(kBreakFinishedLine)), nullptr),
              BreakFileState::Damaged);
  }
  const std::string early = bytes.substr(0, line) + kBreakFinishedLine + bytes.substr(line, check - line);
  EXPECT_EQ(decodeBreakFile(early + checkLineOf(early), nullptr), BreakFileState::Damaged);

  // The spindle of the segment's own block (its record's spindle command), which the saved
  // block does not hold: one more line between the remainder's and the finished mark, read
  // back into the restored node's record; none when the block switched nothing.
  EXPECT_EQ(r.segmentSpindle, 0);
  EXPECT_EQ(bytes.find(kBreakSpindleTag), std::string::npos);
  for (const int code : {3, 4, 5}) {
    SCOPED_TRACE(code);
    TrackControl started;
    copyNode(node, started);
    gcode::setSegmentSpindle(started.record, code);
    BreakRecord withSpindle = makeBreakRecord(started, 100, 55, at, program, e, 9.5f);
    EXPECT_EQ(withSpindle.segmentSpindle, code);
    withSpindle.finished = code == 5;
    const std::string text = encodeBreakFile(withSpindle);
    EXPECT_LT(text.find(kBreakRemainderTag), text.find(kBreakSpindleTag));
    ASSERT_EQ(decodeBreakFile(text, &back), BreakFileState::Ok);
    EXPECT_EQ(back, withSpindle);
    TrackControl again;
    restoreSavedNode(back, again);
    EXPECT_EQ(gcode::segmentSpindleOf(again.record), code);
  }
  for (const char* spoilt : {"0", "7", "3 ", "x", ""}) {
    SCOPED_TRACE(spoilt);
    const std::string text = bytes.substr(0, check) + kBreakSpindleTag + spoilt + "\n";
    EXPECT_EQ(decodeBreakFile(text + checkLineOf(text), nullptr), BreakFileState::Damaged);
  }
}

TEST(BreakFile, TargetIsMachineZeroPlusTheStoredPosition) {
  BreakRecord r;
  r.position[0] = 1000;
  r.position[1] = -250;
  const std::int32_t zero[4] = {500, 500, -7, 3};
  std::int32_t target[4];
  // The sum is taken per axis: 1000 + 500 = 1500 and -250 + 500 = 250. The last two positions are
  // left at their default 0, so there the target equals machine zero.
  breakTargetOf(r, zero, target);
  EXPECT_EQ(target[0], 1500);
  EXPECT_EQ(target[1], 250);
  EXPECT_EQ(target[2], -7);
  EXPECT_EQ(target[3], 3);
}

TEST(BreakFile, ZShiftRewritesOnlyTheBreakPositionZ) {
  TempDataDir dir;
  const BreakRecord before = handWrittenFile("/a/b.nc").record;
  ASSERT_TRUE(writeBreakFile(2, before));
  ASSERT_TRUE(shiftBreakFileZ(2, 3000));
  BreakRecord after;
  ASSERT_EQ(readBreakFile(2, &after), BreakFileState::Ok);
  BreakRecord expect = before;
  // The hand-written Z is -3000, so a shift of 3000 brings it to 0. Comparing whole records shows
  // that `start`, `programPos` and the rest stay put.
  expect.position[2] = -3000 + 3000;
  EXPECT_EQ(after, expect);
  EXPECT_FALSE(shiftBreakFileZ(3, 3000));  // no file: nothing written
  EXPECT_EQ(readBreakFile(3, &after), BreakFileState::Missing);
}

TEST(BreakJournal, RecordsTheExecutingSegmentFromItsStartAtMostEveryTwoSeconds) {
  TempDataDir dir;
  BreakJournal journal;
  const JournalJob job{"/jobs/plate.nc", 7, {}, 12.0f};
  TrackControl first, e1, e2;
  for (TrackControl* n : {&first, &e1, &e2}) test::fillRealSavedBlock(n->savedBlock);
  first.start[0] = 100;
  e1.blockNo = 4;
  e1.start[0] = 300;
  e1.start[1] = 50;
  e1.start[2] = -100;
  e2.blockNo = 5;
  e2.start[0] = 310;
  const std::int32_t zero[4] = {500, 0, 0, 0};

  // Without an origin nothing can be placed: nothing is written.
  EXPECT_FALSE(journal.update(&e1, zero, job, 0, true));
  EXPECT_EQ(readBreakFile(kAutoBreakSlot, nullptr), BreakFileState::Missing);

  const std::int32_t counters[4] = {1000, 2000, -500, 9};
  journal.setOriginAtStreamStart(counters, first);  // origin 900, 2000, -500, 9
  EXPECT_TRUE(journal.update(&e1, zero, job, 0, true));
  BreakRecord r;
  ASSERT_EQ(readBreakFile(kAutoBreakSlot, &r), BreakFileState::Ok);
  EXPECT_EQ(r.blockNo, 4);
  EXPECT_EQ(r.program, 7);
  EXPECT_EQ(r.breakStep, 0);
  const std::int32_t expectAt[4] = {900 + 300 - 500, 2050, -600, 9};
  for (int a = 0; a < 4; ++a) EXPECT_EQ(r.position[a], expectAt[a]) << a;
  EXPECT_EQ(r.start[0], 300);
  EXPECT_EQ(r.path, job.path);

  EXPECT_FALSE(journal.update(&e2, zero, job, 1999, false));  // too soon
  EXPECT_FALSE(journal.update(&e1, zero, job, 2500, false));  // the same record again
  EXPECT_TRUE(journal.update(&e2, zero, job, 2500, false));
  ASSERT_EQ(readBreakFile(kAutoBreakSlot, &r), BreakFileState::Ok);
  EXPECT_EQ(r.blockNo, 5);
  EXPECT_TRUE(journal.update(&e1, zero, job, 2600, true));  // a pause does not wait

  // Without an exact origin the run holds the record it was resumed from.
  journal.forgetOrigin();
  EXPECT_FALSE(journal.update(&e2, zero, job, 9000, true));
  BreakRecord held;
  held.blockNo = 99;
  held.breakStep = 17;
  held.path = job.path;
  EXPECT_TRUE(journal.hold(held, 9000));
  ASSERT_EQ(readBreakFile(kAutoBreakSlot, &r), BreakFileState::Ok);
  EXPECT_EQ(r, held);
}

// Every field a real record cannot hold makes the file damaged, whether or not the writer gave
// it a check line; a field at the edge of what a record holds still reads.
TEST(BreakFile, FieldsNoRealRecordHoldsAreDamaged) {
  const BreakRecord good = handWrittenFile("/a/b.nc").record;
  ASSERT_TRUE(breakRecordPlausible(good));
  const auto setWord = [](BreakRecord& r, int word, std::int32_t v) { std::memcpy(r.savedBlock + 4 * word, &v, 4); };
  const struct {
    const char* what;
    std::function<void(BreakRecord&)> spoil;
    bool plausible;
  } cases[] = {
      {"negative block", [](BreakRecord& r) { r.blockNo = -1; }, false},
      {"negative line", [](BreakRecord& r) { r.lineNo = -5; }, false},
      {"negative program", [](BreakRecord& r) { r.program = -1; }, false},
      {"negative executed steps", [](BreakRecord& r) { r.breakStep = -1; }, false},
      {"executed steps beyond the step range", [](BreakRecord& r) { r.breakStep = kMaxStepCount + 1; }, false},
      {"file position beyond the file", [](BreakRecord& r) { r.filePos = r.fileSize + 1; }, false},
      {"file position at its end", [](BreakRecord& r) { r.filePos = r.fileSize; }, true},
      {"position at INT_MIN", [](BreakRecord& r) { r.position[2] = INT32_MIN; }, false},
      {"position at the range's edge", [](BreakRecord& r) { r.position[2] = -kMaxStepCount; }, true},
      {"start beyond the range", [](BreakRecord& r) { r.start[1] = kMaxStepCount + 1; }, false},
      {"program position beyond the range", [](BreakRecord& r) { r.programPos[3] = INT32_MAX; }, false},
      {"offset beyond the range", [](BreakRecord& r) { r.appliedOffset[0] = INT32_MIN; }, false},
      {"extent beyond the range", [](BreakRecord& r) { r.extents.max[0] = INT32_MAX; }, false},
      {"work system G59 (the interpreter's 6)", [](BreakRecord& r) { r.workSystemIndex = 6; }, true},
      {"work system 7", [](BreakRecord& r) { r.workSystemIndex = 7; }, false},
      {"work system -1", [](BreakRecord& r) { r.workSystemIndex = -1; }, false},
      {"G92 flag 2", [](BreakRecord& r) { r.g92Active = 2; }, false},
      {"time NaN", [](BreakRecord& r) { r.estimatedTime = std::nanf(""); }, false},
      {"time negative", [](BreakRecord& r) { r.estimatedTime = -1.0f; }, false},
      {"time infinite", [](BreakRecord& r) { r.estimatedTime = INFINITY; }, false},
      {"empty path", [](BreakRecord& r) { r.path.clear(); }, false},
      {"control character in the path", [](BreakRecord& r) { r.path = "/a/\rb.nc"; }, false},
      {"G code of another group", [&](BreakRecord& r) { setWord(r, 1, 17); }, false},
      {"G code above G199", [&](BreakRecord& r) { setWord(r, 1, 200); }, false},
      {"G code -2", [&](BreakRecord& r) { setWord(r, 2, -2); }, false},
      {"M code of another group", [&](BreakRecord& r) { setWord(r, 13 + 4, 3); }, false},
      {"M code above M99", [&](BreakRecord& r) { setWord(r, 13 + 7, 100); }, false},
      {"unset M code", [&](BreakRecord& r) { setWord(r, 13 + 7, -1); }, true},
      {"F flag 2", [&](BreakRecord& r) { setWord(r, 23, 2); }, false},
      {"F value NaN", [&](BreakRecord& r) { setWord(r, 24, 0x7FC00000); }, false},
      {"S above 99999", [&](BreakRecord& r) { setWord(r, 26, 100000); }, false},
      {"word flag 7", [&](BreakRecord& r) { setWord(r, 27 + 2, 7); }, false},
      {"word value infinite", [&](BreakRecord& r) { setWord(r, 40 + 2, 0x7F800000); }, false},
  };
  TempDataDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BreakRecord r = good;
    c.spoil(r);
    EXPECT_EQ(breakRecordPlausible(r), c.plausible);
    const BreakFileState expect = c.plausible ? BreakFileState::Ok : BreakFileState::Damaged;
    // Written by this release (with its check line) and as an earlier release wrote it.
    const std::string bytes = encodeBreakFile(r);
    EXPECT_EQ(decodeBreakFile(bytes, nullptr), expect);
    EXPECT_EQ(decodeBreakFile(bytes.substr(0, bytes.find('\n', kBreakPathOffset) + 1), nullptr), expect);
  }
}

// One flipped bit anywhere in a file of this release - a word, the path, the check line - is
// seen, whatever the bit.
TEST(BreakFile, AnyFlippedBitOfACheckedFileIsDamaged) {
  const std::string bytes = encodeBreakFile(handWrittenFile("/work/jobs/plate.nc").record);
  ASSERT_EQ(decodeBreakFile(bytes, nullptr), BreakFileState::Ok);
  int seen = 0, tried = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      std::string flipped = bytes;
      flipped[i] = static_cast<char>(flipped[i] ^ (1 << bit));
      ++tried;
      seen += decodeBreakFile(flipped, nullptr) == BreakFileState::Damaged;
    }
  }
  EXPECT_EQ(seen, tried);
}

// A journal that cannot be written is not left standing for this run: the earlier run's record
// goes (or, where it cannot, reads as damaged), and the next good write brings the slot back.
TEST(BreakJournal, AJournalThatCannotBeWrittenIsMarkedUnusable) {
  TempDataDir dir;
  test::RecordingHost host;
  BreakRecord earlier = handWrittenFile("/jobs/earlier.nc").record;
  ASSERT_TRUE(writeBreakFile(kAutoBreakSlot, earlier));
  BreakJournal journal;
  const JournalJob job{"/jobs/plate.nc", 7, {}, 12.0f};
  TrackControl first, e1;
  for (TrackControl* n : {&first, &e1}) test::fillRealSavedBlock(n->savedBlock);
  e1.blockNo = 4;
  const std::int32_t zero[4] = {0, 0, 0, 0}, counters[4] = {0, 0, 0, 0};
  journal.setOriginAtStreamStart(counters, first);
  {
    // A full disk: no record fits.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    rlimit limit = previous;
    limit.rlim_cur = 64;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    EXPECT_FALSE(journal.update(&e1, zero, job, 0, true));
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
  }
  EXPECT_FALSE(std::filesystem::exists(datadir::breakFile(kAutoBreakSlot))) << "the earlier record is gone";
  EXPECT_EQ(readBreakFile(kAutoBreakSlot, nullptr), BreakFileState::Damaged);
  EXPECT_EQ(host.results.size(), 1u);
  // Written again: the slot reads.
  EXPECT_TRUE(journal.update(&e1, zero, job, 3000, true));
  BreakRecord now;
  ASSERT_EQ(readBreakFile(kAutoBreakSlot, &now), BreakFileState::Ok);
  EXPECT_EQ(now.blockNo, 4);
}

// Every record this release makes carries the tarnex-xz-arcs line, under the check line after
// the finished mark; a file without it (an earlier release's) reads back unmarked, and writes
// back byte for byte as it was. Out of its place, spelt otherwise or without the check line it
// is damaged.
TEST(BreakFile, RecordsOfThisReleaseCarryTheXzArcsLine) {
  TrackControl node;
  test::fillRealSavedBlock(node.savedBlock);
  const std::int32_t at[4] = {1, 2, 3, 0};
  BreakRecord made = makeBreakRecord(node, 0, 10, at, "/a/b.nc", {}, 1.0f);
  EXPECT_TRUE(made.xzArcsCurrent);
  made.finished = true;
  const std::string bytes = encodeBreakFile(made);
  const std::size_t mark = bytes.find(kBreakXzArcsLine);
  ASSERT_NE(mark, std::string::npos);
  EXPECT_LT(bytes.find(kBreakFinishedLine), mark);
  EXPECT_EQ(bytes.substr(mark + std::strlen(kBreakXzArcsLine), std::strlen(kBreakCheckTag)), kBreakCheckTag);
  BreakRecord back;
  ASSERT_EQ(decodeBreakFile(bytes, &back), BreakFileState::Ok);
  EXPECT_EQ(back, made);

  const HandWritten earlier = handWrittenFile("/a/b.nc");
  ASSERT_EQ(decodeBreakFile(earlier.bytes, &back), BreakFileState::Ok);
  EXPECT_FALSE(back.xzArcsCurrent);
  EXPECT_EQ(encodeBreakFile(back), earlier.bytes + checkLineOf(earlier.bytes));

  const std::string good = earlier.bytes;
  const std::string early = good + kBreakXzArcsLine + kBreakFinishedLine;
  const std::string spelt = good + "tarnex-xz-arc\n";
  const std::string spaced = good + "tarnex-xz-arcs \n";
  const struct {
    const char* what;
    std::string bytes;
  } damaged[] = {
      {"the line without a check line", good + kBreakXzArcsLine},
      {"the line after the check line", good + checkLineOf(good) + kBreakXzArcsLine},
      {"the line before the finished mark", early + checkLineOf(early)},
      {"the line spelt otherwise", spelt + checkLineOf(spelt)},
      {"the line with a trailing blank", spaced + checkLineOf(spaced)},
      {"the line under a check line that does not cover it", good + kBreakXzArcsLine + checkLineOf(good)},
  };
  for (const auto& c : damaged) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(decodeBreakFile(c.bytes, nullptr), BreakFileState::Damaged);
  }
}

// Which records the release that turned XZ arcs the other way round may have made on its
// mirrored arc: unmarked, part way into the segment, and the segment's line (over the modes of
// its saved block) a G2 or G3 in G18.
TEST(BreakFile, UnmarkedBreakPointsInsideXzArcsAreTold) {
  TempDataDir dir;
  const std::string program = dir.file("job.nc");
  const struct {
    const char* line;  // the segment's line; nullptr: no program file
    int savedPlane;
    int savedMotion;
    std::int32_t breakStep;
    bool marked;
    bool refused;
  } cases[] = {
      {"G2 X9 Z-1 I2 K0", 18, 1, 500, false, true},
      {"G03 X9 Z-1 R2", 18, 1, 500, false, true},
      {"X9 Z-1", 18, 2, 500, false, true},  // the arc mode of the block before
      {"G18 G2 X9 Z-1 I2 K0", 17, 1, 500, false, true},
      {"N40 g18 g3 x9 z-1 r2 (finish)", 17, 0, 500, false, true},
      {"G 2 X9 Z-1 I2 K0", 18, 1, 500, false, true},
      {"G2 X9 Z-1 I2 K0", 18, 1, 0, false, false},  // at its start both arcs meet
      {"G2 X9 Z-1 I2 K0", 18, 1, 500, true, false},  // made by this release
      {"G2 X9 Y1 I2 J0", 17, 1, 500, false, false},
      {"G17 G2 X9 Y1 I2 J0", 18, 1, 500, false, false},
      {"G1 X20", 18, 2, 500, false, false},
      {"G81 X20 Z-2 R1", 18, 2, 500, false, false},
      {"G19 G2 Y9 Z-1 J2 K0", 18, 1, 500, false, false},
      {"(G18 G2) G1 X20", 17, 1, 500, false, false},
      {"G1 X20 ; G18 G2", 17, 1, 500, false, false},
      {"G2.5 X9", 18, 1, 500, false, false},
      {"G[#1] X9 Z-1", 18, 1, 500, false, true},  // a code not written out: the plane decides
      {"G[#1] X9 Y1", 17, 1, 500, false, false},
      {"GOTO 10", 18, 2, 500, false, true},
      {nullptr, 18, 1, 500, false, true},
      {nullptr, 17, 2, 500, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line ? c.line : "no program file");
    BreakRecord r;
    gcode::BlockWords saved = gcode::emptyBlock();
    saved.gCode[1] = c.savedMotion;
    saved.gCode[2] = c.savedPlane;
    std::memcpy(r.savedBlock, &saved, sizeof saved);
    r.breakStep = c.breakStep;
    r.xzArcsCurrent = c.marked;
    r.path = program;
    std::remove(program.c_str());
    if (c.line) {
      const std::string before = "G0 X5 Z0\n";
      TempDataDir::write(program, before + c.line + "\nG0 Z3\nM30\n");
      r.filePos = static_cast<std::int32_t>(before.size());
    }
    EXPECT_EQ(unmarkedXzArcBreak(r), c.refused);
  }
}

}  // namespace
}  // namespace tarnex
