// Saving a file without ever losing it: the bytes go to a temporary file in the same folder,
// which is flushed to the disk and then renamed over the old file. A power cut or crash at any
// moment leaves either the complete old file or the complete new one, never an empty or
// half-written file. Every persistent file of the system is written through here.
//
// Threads: any thread; no shared state.
#pragma once

#include <string>
#include <string_view>

namespace tarnex {

// The temporary file of a save of `path` is "<path>" + kSaveTempMarker + six characters: a name
// no operator gives a file, so that the start-up sweep (datadir::removeStaleTemporaryFiles)
// removes only what a save killed half-way left behind.
inline constexpr const char* kSaveTempMarker = ".tarnex-save-";

// The row a failed save of a data-directory file adds (then the step, the file and the reason).
inline constexpr const char* kSaveFailedText = "A data file could not be saved:";

// Replaces `path` by `bytes`. An existing file keeps its permission bits; a new file gets
// 0666 less the umask. Returns false and leaves the old file untouched when any step fails;
// `error` then says which step and why. A failed save of a file of the data directory (a full
// or read-only disk) also adds one row to the result list, kSaveFailedText and the reason -
// once per file and cause: the next failure of the same file for the same reason says nothing
// more, and a good save of it lets a later failure be said again.
bool saveFileAtomically(const std::string& path, std::string_view bytes,
                        std::string* error = nullptr);

}  // namespace tarnex
