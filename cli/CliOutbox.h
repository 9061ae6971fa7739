#pragma once

#include <QStringList>

// quillpost outbox [--cancel ID]
int cliOutbox(const QStringList& arguments);
