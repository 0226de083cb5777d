// The file operations behind the browser, on plain POSIX calls: names and paths go straight to
// the kernel (open, read, write, rename, unlink, mkdir, ...), never through a shell, so every
// character a file name may hold - quotes, dollar signs, spaces, asterisks - is just a character.
//
// Threads: any thread; no shared state. Paths are UTF-8 (the file system's bytes).
// Sizes are in bytes.
#pragma once

#include <string>

namespace tarnex::files {

// Block size of copyFile.
inline constexpr std::size_t kCopyBlockBytes = 50000;

// Copies the regular file `source` to the new file `target` in blocks of kCopyBlockBytes and
// gives it the source's permission bits. The target is created exclusively and never through a
// symbolic link: anything already at `target` is left alone and the copy fails. False when
// either file cannot be opened or a read or write fails; a partly written target is then removed.
bool copyFile(const std::string& target, const std::string& source);

// Copies the directory tree `source` to `target`, which must not exist yet. Every entry keeps
// its permission bits, ownership (where the process may set it) and modification and access
// times; symbolic links are copied as links, named pipes as pipes. A tree copied into itself
// (target inside source) leaves the copy out of the copy. Sockets and device nodes cannot be
// copied and make the copy fail. On failure the partial copy is removed and false returned.
bool copyTree(const std::string& target, const std::string& source);

// Removes `path` and everything under it without following symbolic links. True when nothing is
// left at `path` (also when there was nothing).
bool removeTree(const std::string& path);

// Renames `from` to `to` without replacing anything already at `to`. Renaming a file to another
// spelling of itself (a case change on a case-insensitive medium) is allowed.
bool renameNoReplace(const std::string& from, const std::string& to);

// Creates the empty file `path`, failing when anything exists there. `exists` is set when the
// failure was because the name is taken.
bool createNewFile(const std::string& path, bool* exists = nullptr);

// Removes `path` as a single file; a directory is not removed.
bool removeFile(const std::string& path);

}  // namespace tarnex::files
