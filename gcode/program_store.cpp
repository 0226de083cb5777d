#include "gcode/program_store.h"

#include "core/data_dir.h"
#include "core/safe_save.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnex::gcode {

ProgramStore store;

ProgramStore::~ProgramStore() { clearStore(); }

// An existing record wins: `pos`, `line` and `file` are then ignored, so the first mention of a
// number fixes where its program starts. Returns null only when the record itself cannot be
// allocated.
ProgramRecord* ProgramStore::ensureProgram(int n, int pos, int line, const std::string& file) {
  if (ProgramRecord* r = findProgram(n)) return r;
  auto* r = new (std::nothrow) ProgramRecord;
  if (!r) {
    std::fputs("malloc error\n", stdout);
    return nullptr;
  }
  r->number = n;
  r->pos = pos;
  r->line = line;
  r->fileName = file;
  if (tail_) {
    tail_->next = r;
  } else {
    head_ = r;
  }
  tail_ = r;
  first_.emplace(n, r);
  return r;
}

CodeRecord* ProgramStore::addCode(int n, int label, int pos, int line, const std::string& file) {
  ProgramRecord* r = ensureProgram(n, pos, line, file);
  if (!r) return nullptr;
  // Also true for a new record (0 == 0 * kCodeBlock), so the first code allocates the first block.
  // Blocks are held by pointer and never resized, so growing the vector leaves earlier CodeRecord
  // addresses valid for the chain and the label index.
  if (r->codeCount == r->codeBlocks.size() * ProgramRecord::kCodeBlock) {
    std::unique_ptr<CodeRecord[]> block(new (std::nothrow) CodeRecord[ProgramRecord::kCodeBlock]);
    bool added = false;
    if (block) {
      try {
        r->codeBlocks.push_back(std::move(block));
        added = true;
      } catch (const std::bad_alloc&) {
      }
    }
    if (!added) {
      std::fputs("malloc error\n", stdout);
      return nullptr;
    }
  }
  CodeRecord* c = &r->codeBlocks.back()[r->codeCount % ProgramRecord::kCodeBlock];
  ++r->codeCount;
  c->label = label;
  c->pos = pos;
  c->line = line;
  if (r->codesTail) {
    r->codesTail->next = c;
  } else {
    r->codesHead = c;
  }
  r->codesTail = c;
  return c;
}

ProgramRecord* ProgramStore::findProgram(int n) const {
  // Repeated queries for one program skip the index. A miss leaves `last_` as it was.
  if (last_ && last_->number == n) return last_;
  auto it = first_.find(n);
  if (it == first_.end()) return nullptr;
  last_ = it->second;
  return last_;
}

int ProgramStore::activeProgram() const {
  // Asked at every M99 of an index pass: the marked record is kept at hand, not searched for.
  return active_ ? active_->number : 0;
}

int ProgramStore::isActive(int n) const {
  const ProgramRecord* r = findProgram(n);
  return r ? r->active : 0;
}

int ProgramStore::activate(int n) {
  if (active_) active_->active = 0;
  active_ = nullptr;
  ProgramRecord* r = findProgram(n);
  if (!r) return -1;
  markActive(r);
  return 0;
}

void ProgramStore::markActive(ProgramRecord* r) {
  if (active_) active_->active = 0;
  active_ = r;
  if (r) r->active = 1;
}

const CodeRecord* ProgramStore::findCode(int n, int label) const {
  const ProgramRecord* r = findProgram(n);
  if (!r) return nullptr;
  // Codes are only appended: index the ones added since the last lookup, keeping the first
  // code of a label that was already there.
  try {
    // `indexedCodes` moves on only after its emplace succeeded, so a lookup after a failed
    // allocation resumes at the same code. With labels 10, 20, 10 the third emplace changes
    // nothing and label 10 keeps giving the first code.
    for (; r->indexedCodes < r->codeCount; ++r->indexedCodes) {
      const CodeRecord& c = r->code(r->indexedCodes);
      r->firstCode.emplace(c.label, &c);
    }
  } catch (const std::bad_alloc&) {
    // No memory for the index: the codes themselves still tell, in order.
    for (const CodeRecord* c = r->codesHead; c; c = c->next) {
      if (c->label == label) return c;
    }
    return nullptr;
  }
  auto it = r->firstCode.find(label);
  return it == r->firstCode.end() ? nullptr : it->second;
}

int ProgramStore::codePos(int n, int label) const {
  const CodeRecord* c = findCode(n, label);
  return c ? c->pos : -1;
}

int ProgramStore::codeLine(int n, int label) const {
  const CodeRecord* c = findCode(n, label);
  return c ? c->line : -1;
}

int ProgramStore::programLine(int n) const {
  const ProgramRecord* r = findProgram(n);
  return r ? r->line : -1;
}

int ProgramStore::programEntry(int n, std::string* fileOut) const {
  const ProgramRecord* r = findProgram(n);
  if (!r) return -1;
  if (fileOut) *fileOut = r->fileName;
  return r->pos;
}

void ProgramStore::setLocal(int n, int index, float value) {
  if (index < 0 || index >= kLocalVars) return;
  if (ProgramRecord* r = findProgram(n)) r->localVars[index] = value;
}

float ProgramStore::getLocal(int n, int index) const {
  // An index out of range and an unknown program both read as 0, the counterpart of setLocal
  // dropping such writes.
  if (index < 0 || index >= kLocalVars) return 0.0f;
  const ProgramRecord* r = findProgram(n);
  return r ? r->localVars[index] : 0.0f;
}

// Returns 1 when stored and 0 for an unknown program, unlike activate, where 0 is success.
int ProgramStore::setReturnPoint(int n, int caller, int pos, int line, const std::string& file) {
  ProgramRecord* r = findProgram(n);
  if (!r) return 0;
  r->returnCaller = caller;
  r->returnPos = pos;
  r->returnLine = line;
  r->returnFile = file;
  return 1;
}

int ProgramStore::returnPoint(int n, std::string* fileOut) const {
  const ProgramRecord* r = findProgram(n);
  if (!r) return -1;
  if (fileOut) *fileOut = r->returnFile;
  return r->returnPos;
}

int ProgramStore::returnCaller(int n) const {
  const ProgramRecord* r = findProgram(n);
  return r ? r->returnCaller : -1;
}

int ProgramStore::returnLine(int n) const {
  const ProgramRecord* r = findProgram(n);
  return r ? r->returnLine : -1;
}

void ProgramStore::freeRecord(ProgramRecord* r) {
  if (r == active_) active_ = nullptr;
  delete r;
}

void ProgramStore::reindex() {
  // The cached record may just have been freed. Walking from the head with emplace lets the
  // earliest record of a number win, as in ensureProgram.
  last_ = nullptr;
  first_.clear();
  for (ProgramRecord* r = head_; r; r = r->next) first_.emplace(r->number, r);
}

void ProgramStore::clearStore() {
  for (ProgramRecord* r = head_; r;) {
    ProgramRecord* next = r->next;
    freeRecord(r);
    r = next;
  }
  head_ = tail_ = nullptr;
  first_.clear();
  last_ = nullptr;
}

void ProgramStore::removeProgram(int n) {
  ProgramRecord* prev = nullptr;
  for (ProgramRecord* r = head_; r; prev = r, r = r->next) {
    if (r->number != n) continue;
    (prev ? prev->next : head_) = r->next;
    // Removing the only record leaves `prev` null, so head and tail both become null and the next
    // append starts a new list.
    if (tail_ == r) tail_ = prev;
    freeRecord(r);
    reindex();  // a later record with the same number becomes the first one
    return;
  }
}

// Keeps everything up to and including `last`, which must be in this list; null removes every
// record. When nothing follows `last`, the indexes are still valid and stay untouched.
void ProgramStore::removeRecordsAfter(ProgramRecord* last) {
  ProgramRecord* r = last ? last->next : head_;
  if (!r) return;
  (last ? last->next : head_) = nullptr;
  tail_ = last;
  while (r) {
    ProgramRecord* next = r->next;
    freeRecord(r);
    r = next;
  }
  reindex();
}

void ProgramStore::keepSystemLibrary(const std::string& libraryFile) {
  ProgramRecord* kept = nullptr;
  ProgramRecord* keptTail = nullptr;
  for (ProgramRecord* r = head_; r;) {
    ProgramRecord* next = r->next;
    // An active record is dropped even if it came from the library file. The survivors keep their
    // order.
    if (r->active || r->fileName != libraryFile) {
      freeRecord(r);
    } else {
      // The old successor may be freed on a later turn, so the link is cut now and set again only
      // if another record is kept.
      r->next = nullptr;
      (keptTail ? keptTail->next : kept) = r;
      keptTail = r;
    }
    r = next;
  }
  head_ = kept;
  tail_ = keptTail;
  reindex();
}

namespace {

// The first whitespace-delimited word at `pos` of `f`, whole; empty at the end of the file.
std::string wordAt(std::FILE* f, long pos) {
  std::string word;
  if (std::fseek(f, pos, SEEK_SET) != 0) return word;
  int c;
  while ((c = std::getc(f)) != EOF && (c == ' ' || c == '\t' || c == '\n' || c == '\r' ||
                                        c == '\v' || c == '\f')) {
  }
  // Starts with the character that ended the skipping loop, which is already read and belongs to
  // the word.
  while (c != EOF && !(c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f')) {
    word.push_back(static_cast<char>(c));
    c = std::getc(f);
  }
  return word;
}

// A program file for reading its words; anything but a regular file is skipped (a FIFO would
// block the dump).
std::FILE* openRegularFile(const std::string& path) {
  // O_NONBLOCK keeps the open itself from waiting on a FIFO with no writer; the type is then
  // checked on the open descriptor rather than on the path.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  std::FILE* f = ::fdopen(fd, "r");
  // On success the stream owns the descriptor and fclose closes it, so only the failure closes it
  // here.
  if (!f) ::close(fd);
  return f;
}

}  // namespace

// Format: for each record "\n<file>[<n>block:filepos:<pos>:lineno:<line>]\n", then "\t<word>\n"
// with the first word at the record's offset, then for each code
// "\t<label>code:filepos:<pos>:lineno:<line>\n" and "\t\t<word>\n". A record whose file cannot be
// opened ends the dump.
bool ProgramStore::dumpStore(const std::string& path) const {
  std::string out;
  char line[160];
  // snprintf returns the length the full text would have had, or a negative value on error. The
  // clamp limits it to the 0 to 159 characters really in `line`.
  auto add = [&](int n) { out.append(line, static_cast<std::size_t>(std::clamp(n, 0, int{sizeof line} - 1))); };
  for (const ProgramRecord* r = head_; r; r = r->next) {
    out += "\n" + r->fileName;
    add(std::snprintf(line, sizeof line, "[%dblock:filepos:%ld:lineno:%d]\n", r->number,
                      static_cast<long>(r->pos), r->line));
    std::FILE* in = openRegularFile(r->fileName);
    // The record's header line is already in `out`, so a dump cut short here ends with it and is
    // still saved.
    if (!in) break;
    out += "\t" + wordAt(in, r->pos) + "\n";
    for (const CodeRecord* c = r->codesHead; c; c = c->next) {
      add(std::snprintf(line, sizeof line, "\t%dcode:filepos:%ld:lineno:%d\n", c->label,
                        static_cast<long>(c->pos), c->line));
      out += "\t\t" + wordAt(in, c->pos) + "\n";
    }
    std::fclose(in);
  }
  // Through the safe save: a "jl.txt" that is a link is replaced, never followed, so the dump
  // cannot empty the file the link points to.
  return saveFileAtomically(path, out);
}

void keepSystemLibrary() { store.keepSystemLibrary(datadir::systemLibraryFile()); }

std::string dumpFilePath() {
  // A folder for files of this run only, never the data directory (the kiosk service runs in
  // it): the service's runtime directory, the user's, or the user's cache.
  auto folder = [](const std::string& dir) -> std::string {
    if (dir.empty() || dir[0] != '/') return {};
    ::mkdir(dir.c_str(), 0700);  // may exist already
    struct stat st {};
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? dir + "/" : std::string{};
  };
  auto env = [](const char* name) -> std::string {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string{};
  };
  std::string runtime = env("RUNTIME_DIRECTORY");
  runtime = runtime.substr(0, runtime.find(':'));  // systemd lists several with colons
  std::string dir = folder(runtime);
  if (dir.empty() && !env("XDG_RUNTIME_DIR").empty()) dir = folder(env("XDG_RUNTIME_DIR") + "/tarnex");
  if (dir.empty() && !env("XDG_CACHE_HOME").empty()) dir = folder(env("XDG_CACHE_HOME") + "/tarnex");
  if (dir.empty() && !env("HOME").empty() && folder(env("HOME") + "/.cache").size())
    dir = folder(env("HOME") + "/.cache/tarnex");
  if (dir.empty()) dir = "/tmp/";
  return dir + "jl.txt";
}

bool dumpStore() { return store.dumpStore(dumpFilePath()); }

}  // namespace tarnex::gcode
