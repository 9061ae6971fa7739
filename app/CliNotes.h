#pragma once

#include <QStringList>

// quillpost list [--notes-dir DIR]
int cliList(const QStringList& arguments);
// quillpost show [--notes-dir DIR] FILE
int cliShow(const QStringList& arguments);
