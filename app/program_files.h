// Program files on disk as the editor sees them: the size rule that sends very large programs
// into the big-size mode, the read-only rule for the system's own files, reading a program as
// text and saving the editor's text without ever leaving a truncated program behind.
//
// Threads: any thread; no shared state.
//
// Sizes in bytes. Program text is the local 8-bit encoding, which round-trips the ASCII of
// G-code and keeps any other byte as it was read.
#pragma once

#include <QString>
#include <QtGlobal>

#include <string>

namespace tarnex::programfiles {

// Files of this size or larger are not put into the editor.
inline constexpr qint64 kBigSizeBytes = 2000000;

// The hidden files of the data directory ("/tarnex/.systemLib.nc", the canned jobs, ...).
inline constexpr const char* kProtectedMarker = "/tarnex/.";

inline bool isBigProgram(qint64 sizeBytes) { return sizeBytes >= kBigSizeBytes; }

// A path of one of the data directory's own files: these load read-only when the operator
// asked for it ("only read").
bool isProtectedPath(const QString& path);

enum class Access { Readable, Missing, Unreadable };

// Whether `path` is a regular file that can be opened for reading; its size in `sizeBytes`.
Access checkReadable(const QString& path, qint64* sizeBytes);

// The whole file as text; false when it cannot be read.
bool readText(const QString& path, QString* text);

// Replaces the file by `text`: written to a temporary file beside it and renamed over it, so a
// failed or interrupted save leaves the old program complete. False (with the reason in
// `error`) when the file cannot be written; the old file is then untouched.
bool saveText(const QString& path, const QString& text, std::string* error = nullptr);

}  // namespace tarnex::programfiles
