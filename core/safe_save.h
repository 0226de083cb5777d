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

// Replaces `path` by `bytes`. An existing file keeps its permission bits; a new file gets
// 0666 less the umask. Returns false and leaves the old file untouched when any step fails;
// `error` then says which step and why.
bool saveFileAtomically(const std::string& path, std::string_view bytes,
                        std::string* error = nullptr);

}  // namespace tarnex
