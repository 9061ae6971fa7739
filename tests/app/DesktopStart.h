#pragma once

// Starts a desktop as the tests of a started desktop need it: initialize(), then the reading of
// the notes folder to its end, so that every note file has its window and the outbox runs.
#include "app/CQuillpostDlg.h"

#include <QTest>

inline Status startDesktop(CQuillpostDlg& dlg, int timeoutMs = 20000)
{
    const Status started = dlg.initialize();
    if (!started)
        return started;
    if (!QTest::qWaitFor([&dlg] { return !dlg.isLoadingNotes(); }, timeoutMs))
        return Error{QStringLiteral("the notes were still being read after %1 ms").arg(timeoutMs)};
    return started;
}
