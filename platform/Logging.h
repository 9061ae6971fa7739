#pragma once

#include <QLoggingCategory>

// One category per layer, for diagnostics: what went wrong inside, for a developer or a log.
// Lines that are the command line's own output go to stdout/stderr directly instead. Turn a
// layer up or down with QT_LOGGING_RULES, e.g. "quillpost.net.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcNotes)
Q_DECLARE_LOGGING_CATEGORY(lcNet)
Q_DECLARE_LOGGING_CATEGORY(lcContacts)
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
Q_DECLARE_LOGGING_CATEGORY(lcUi)
Q_DECLARE_LOGGING_CATEGORY(lcApp)
