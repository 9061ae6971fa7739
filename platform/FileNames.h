#pragma once

#include "base/Result.h"

#include <QString>

namespace platform {

// Whose file system a name has to suit.
enum class NameRules
{
    Unix,
    Windows,
};

constexpr NameRules nativeNameRules()
{
#ifdef Q_OS_WIN
    return NameRules::Windows;
#else
    return NameRules::Unix;
#endif
}

// What a name that leaves nothing usable is written as.
inline const QString kNeutralFileName = QStringLiteral("anexo");

// The name an attachment is written under: a bare file name, whatever the name holds (it may
// come from another computer). Only what follows the last "/" or "\" is kept; control
// characters and characters the file system refuses are removed; an empty, "." or ".." name
// becomes the neutral name. On Windows a device name (CON, NUL, COM1...) is prefixed with "_",
// since writing to it would not make a file in the folder.
QString bareFileName(const QString& name, NameRules rules = nativeNameRules());

// Whether a file of that bare name fits in folder within the file system's limits on the
// length of a name and of a whole path.
bool fitsPathLimits(const QString& folder, const QString& fileName,
                    NameRules rules = nativeNameRules());

// The path at which an attachment of that name is written in folder: always a file directly
// inside it, or an error for the user when the path would be too long.
Result<QString> attachmentPath(const QString& folder, const QString& name,
                               NameRules rules = nativeNameRules());

} // namespace platform
