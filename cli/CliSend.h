#pragma once

#include <QStringList>

// quillpost send --to HOST [--to HOST ...] [--title T] [--attach FILE ...]
//                [TEXT | --text-file F | -] [--port P] [--bind ADDRESS] [--queue]
// Sends one note to each recipient in turn and prints one line per recipient. Exit code 0 when
// every recipient was served (with --queue: or has the note in the outbox), 1 when one was not,
// 2 for a usage error (nothing sent).
int cliSend(const QStringList& arguments);
