#pragma once

#include <QString>

namespace platform {

// The folder the design calls "beside the executable", with a trailing separator: on Windows
// the executable's own folder; elsewhere the user's data folder (~/.local/share/Quillpost/),
// since program folders are read-only there. Tests and --data-dir can point it elsewhere.
QString programFolder();
// The same folder, without creating it: for callers that only read.
QString programFolderPath();
void setProgramFolderOverride(const QString& folder);

// Appends the native separator when the path does not end with one.
QString withTrailingSeparator(const QString& folder);

} // namespace platform
