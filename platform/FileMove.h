#pragma once

#include "base/Result.h"

#include <QString>

namespace platform {

enum class Move
{
    Moved,
    Taken, // a file already has the target's name: nothing was done
};

// Moves the file at from to the path to, never replacing a file that is there. Within one file
// system this is a single rename. Across file systems the bytes are copied and flushed to the
// disk under a temporary name beside the target first, the copy takes its name only if it is
// still free, and the original goes last; when the original cannot go, the copy goes again.
// Whatever fails, the file is in exactly one of the two places, whole.
Result<Move> moveFile(const QString& from, const QString& to);

// Removes the file; one that is not there counts as removed. On Windows a program that holds
// the file open without sharing its deletion (a reader of another kind, a virus scanner) makes
// the removal fail for a moment: it is tried again for up to a second before it is refused.
Status removeFile(const QString& path);

// Sets the file's modification time to now.
Status touchFile(const QString& path);

} // namespace platform
