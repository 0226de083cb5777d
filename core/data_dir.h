// The data directory: the one place that knows where the persistent files live and what they
// are called. Every file name of the system is derived from the root here.
//
// The product keeps its data in "/tarnex/"; the simulated-machine program and the tests point the
// root elsewhere, always at a folder named "tarnex", so that a path containing "/tarnex/." still
// means "one of the system's own files".
//
// Threads: the root is set once on the GUI thread at start-up (or by a test fixture) before any
// worker starts; afterwards every thread only reads it.
#pragma once

#include <string>
#include <vector>

namespace tarnex::datadir {

// The product's data directory.
inline constexpr const char* kProductRoot = "/tarnex/";

// The root, always ending in '/'.
const std::string& root();
// Points the root at `dir`; a missing trailing '/' is added.
void setRoot(std::string dir);

std::string settingsFile();        // ".curveSetting"
std::string coordinateFile();      // ".coordinate"
std::string positionFile();        // ".position"
std::string breakFile(int index);  // ".break0" .. ".break5"
std::string mdiFile();             // ".MDI"
std::string unsavedEditsFile();    // ".unsaved.nc": editor text kept when a stop signal closed the window
std::string systemLibraryFile();   // ".systemLib.nc"
std::string rectMillerJob();       // ".rectmiller.nc"
std::string circularMillerJob();   // ".circularmiller.nc"
std::string holeJob();             // ".hole.nc"
std::string programsDir();         // "programs": the operator's own programs
std::string translationFile();     // ".tarnex-gb.qm"

std::string seedRecordFile();       // ".seeded": which shipped version each seeded file had

// The names (without folder) of the files shipped with the program in data/ and seeded into a
// data directory. The operator's own files (settings, coordinates, position, break points, the
// MDI line) are not among them: seeding never touches those.
const std::vector<std::string>& seededFileNames();

// Removes what saves killed half-way left in the root: "<name>.tarnex-save-XXXXXX" temporary
// files of the safe save (core/safe_save.h) whose <name> is one of the data directory's own
// files. A file the operator named (".position.old001", ".coordinate.before") is never removed. Only
// regular files of exactly that form are removed; links, folders and anything else stay. Called
// once at start-up, before anything saves. `only` (one of those names) limits the sweep to the
// temporary files of that one file. Returns how many were removed.
int removeStaleTemporaryFiles(const std::string& only = {});

// Creates the root if needed and brings the shipped files of `sourceDir` into it, at every
// start of the program, by one rule that never loses an operator's edit:
//   - a shipped file the root does not have is copied (first start, or a file deleted);
//   - a file still exactly as an earlier shipped version left it is replaced by the shipped
//     one (an update of the program brings its new library, jobs and catalogue);
//   - any other file is the operator's and is kept as it is; the shipped version stays
//     readable in `sourceDir`.
// The seed record remembers a content hash of the version each file was seeded with; a file
// without a record (seeded before records existed, or put there by hand) counts as the
// operator's unless it already equals the shipped one. Returns false (with a message in `error`)
// when the root cannot be created or a file cannot be read or written.
bool seedFrom(const std::string& sourceDir, std::string* error = nullptr);

}  // namespace tarnex::datadir
