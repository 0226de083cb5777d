// The program store: the index that the index pass builds over the program file, the system
// library and the MDI line. One record per program number, in creation order, each with its
// labelled lines (N labels and the hidden loop labels), the byte offset and line number of every
// one of them, the program's local variables #0 to #49, the return point of its last call and
// the active mark of the program selected to run.
//
// Threads: owned by the parse thread while a parse runs; the GUI thread walks it only after
// `parseDone` is seen set. Not locked.
//
// Offsets are byte offsets in the record's file; line numbers count from 1.
#pragma once

#include <cstdint>
#include <string>
#include <memory>
#include <unordered_map>
#include <vector>

namespace tarnex::gcode {

inline constexpr int kLocalVars = 50;

struct CodeRecord {
  CodeRecord* next = nullptr;
  std::int32_t label = 0;  // N number, or 100000 + 2n / 100001 + 2n for loop n's WHILE / END
  std::int32_t pos = 0;    // the labelled line (for an END label: the line after it)
  std::int32_t line = 0;
};

struct ProgramRecord {
  ProgramRecord* next = nullptr;
  CodeRecord* codesHead = nullptr;
  CodeRecord* codesTail = nullptr;
  float localVars[kLocalVars] = {};  // start at 0
  // The return point of the last call; -1 and empty until a call sets it.
  std::int32_t returnCaller = -1;
  std::int32_t returnPos = -1;
  std::int32_t returnLine = -1;
  std::string returnFile;
  std::int32_t active = 0;
  std::int32_t number = 0;
  std::int32_t pos = 0;   // the program's first line
  std::int32_t line = 0;
  std::string fileName;   // kept whole, however long
  // The codes, stored in blocks of kCodeBlock rather than allocated one by one (a program
  // with a label on every line has as many codes as lines); codesHead .. codesTail link them
  // in creation order. `codeCount` of them are in use.
  static constexpr std::size_t kCodeBlock = 256;
  std::vector<std::unique_ptr<CodeRecord[]>> codeBlocks;
  std::size_t codeCount = 0;
  const CodeRecord& code(std::size_t i) const { return codeBlocks[i / kCodeBlock][i % kCodeBlock]; }
  // First code of each label, so that jumps in long programs are not linear searches. Built
  // when a label is first looked up, and extended by the codes added since (`indexedCodes` of
  // them are in it): a program without jumps, loops or calls never needs it, however many
  // labelled lines it has.
  mutable std::unordered_map<std::int32_t, const CodeRecord*> firstCode;
  mutable std::size_t indexedCodes = 0;
};

// The store. Lookups of "record n" mean the first record created with number n; records and codes
// are only appended (except by the removal operations), at most one record is active.
class ProgramStore {
 public:
  ProgramStore() = default;
  ~ProgramStore();
  ProgramStore(const ProgramStore&) = delete;
  ProgramStore& operator=(const ProgramStore&) = delete;

  // Record n; created with these values (no codes, not active) when there is none. Returns
  // nullptr only when memory is exhausted.
  ProgramRecord* ensureProgram(int n, int pos, int line, const std::string& file);
  // ensureProgram, then a code {label, pos, line} appended to it (no duplicate check).
  CodeRecord* addCode(int n, int label, int pos, int line, const std::string& file);
  ProgramRecord* findProgram(int n) const;
  int activeProgram() const;  // number of the first active record, 0 if none
  int isActive(int n) const;
  // Clears the active record; marks record n and returns 0, or -1 when there is none.
  int activate(int n);
  // Clears the active record and marks `r` (a record of this store; nullptr: none).
  void markActive(ProgramRecord* r);
  const CodeRecord* findCode(int n, int label) const;
  int codePos(int n, int label) const;   // -1 if none
  int codeLine(int n, int label) const;  // -1 if none
  int programLine(int n) const;          // -1 if none
  // Copies the file of record n into `fileOut` and returns its offset; -1 if none.
  int programEntry(int n, std::string* fileOut) const;
  void setLocal(int n, int index, float value);
  float getLocal(int n, int index) const;
  // 1 when record n exists and took the return point, else 0.
  int setReturnPoint(int n, int caller, int pos, int line, const std::string& file);
  int returnPoint(int n, std::string* fileOut) const;  // offset, -1 if none
  int returnCaller(int n) const;
  int returnLine(int n) const;
  void clearStore();
  void removeProgram(int n);
  // Removes every record created after `last` (nullptr: every record).
  void removeRecordsAfter(ProgramRecord* last);
  // Drops every record that is active or not of the system library file `libraryFile`.
  void keepSystemLibrary(const std::string& libraryFile);
  // Writes the debug dump (see program_store.cpp) to `path`; false when it cannot be written.
  bool dumpStore(const std::string& path) const;

  ProgramRecord* head() const { return head_; }
  ProgramRecord* tail() const { return tail_; }

 private:
  void freeRecord(ProgramRecord* r);
  void reindex();

  ProgramRecord* head_ = nullptr;
  ProgramRecord* tail_ = nullptr;
  std::unordered_map<std::int32_t, ProgramRecord*> first_;  // number -> first record
  // The last record found: the index pass asks for the same program on every line.
  mutable ProgramRecord* last_ = nullptr;
  // The one active record (its `active` set), nullptr when none is. Records are marked only
  // through activate and markActive, so that it never goes stale; freeRecord forgets it.
  ProgramRecord* active_ = nullptr;
};

// The one store of the process.
extern ProgramStore store;

// keepSystemLibrary for the data directory's system library; dumpStore into dumpFilePath().
void keepSystemLibrary();
bool dumpStore();
// Where the debug dump "jl.txt" goes: a folder for this run's files, never the data directory -
// $RUNTIME_DIRECTORY (the kiosk service's), else $XDG_RUNTIME_DIR/tarnex/, else
// $XDG_CACHE_HOME/tarnex/ or ~/.cache/tarnex/, else /tmp/.
std::string dumpFilePath();

}  // namespace tarnex::gcode
