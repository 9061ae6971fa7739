#pragma once

#include <QStringList>

// quillpost list [--notes-dir DIR]: one line per note file.
int cliList(const QStringList& arguments);
// quillpost show [--notes-dir DIR] FILE: the same fields, the attachments and the body as text.
int cliShow(const QStringList& arguments);
