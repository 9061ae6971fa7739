#pragma once

#include <QtCore/qnamespace.h>

// The window of the program's dialogs: a small tool window with a caption, a system menu and a
// close button, and no minimise or maximise button. Without CustomizeWindowHint the window
// system would add those buttons on its own.
inline constexpr Qt::WindowFlags kToolWindowFlags = Qt::Tool | Qt::CustomizeWindowHint |
                                                    Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                                    Qt::WindowCloseButtonHint;
