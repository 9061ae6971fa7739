#pragma once

#include "notes/NoteStore.h"

#include <QStringList>

// quillpost list --trash: one line per note in the trash (the notes folder's store given).
int cliListTrash(const NoteStore& store);
// quillpost restore [--notes-dir DIR] NAME: a note of the trash back into the notes folder.
int cliRestore(const QStringList& arguments);
