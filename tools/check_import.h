// tarnex-check --import IN OUT [--accept-motion-changes] [--data-dir DIR]
//
// Rewrites IN, a program written for another control, into the dialect as OUT. Standard output:
//   line N: what was done                one per change (N: the line of IN)
//   line N: refused: why                 one per refusal; nothing is written then
// A change that moves the machine differently is refused unless --accept-motion-changes is
// given; its line then ends "(moves the machine differently; accepted)".
// An IN that already loads (its check finds no error) is copied to OUT unchanged, without change
// lines. A rewrite is checked as the window would check it before it is written; an error it
// still has is a refusal at the line of IN it came from.
// Exit status: 0 OUT was written, 1 IN was refused (nothing written), 2 wrong arguments, IN
// unreadable, or OUT cannot be written.
//
// The checks run as child processes of the same program (the check of IN and of the rewrite), so
// this one keeps no parse state of its own.
#pragma once

namespace tarnex {

// True when the arguments ask for an import.
bool isImportCommand(int argc, char** argv);

// Runs the import; returns the exit status.
int importMain(int argc, char** argv);

}  // namespace tarnex
