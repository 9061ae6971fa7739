#pragma once

#include <QStringList>

// quillpost --headless [--port P] [--bind ADDRESS] [--notes-dir DIR]: receives notes without a
// display, stores each in the notes folder at once and prints one line per arrival. Stops on
// SIGINT, SIGTERM or SIGHUP. Exit code 0 after a clean stop, 1 when it cannot listen, 2 for a
// usage error.
int cliHeadless(const QStringList& arguments);
