/*
 * Defines the logging categories the header declares, one per layer, each named under "quillpost".
 */
#include "platform/Logging.h"

Q_LOGGING_CATEGORY(lcNotes, "quillpost.notes")
Q_LOGGING_CATEGORY(lcNet, "quillpost.net")
Q_LOGGING_CATEGORY(lcContacts, "quillpost.contacts")
Q_LOGGING_CATEGORY(lcPlatform, "quillpost.platform")
Q_LOGGING_CATEGORY(lcUi, "quillpost.ui")
Q_LOGGING_CATEGORY(lcApp, "quillpost.app")
