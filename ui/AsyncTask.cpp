/*
 * Pushes the application-wide wait cursor on construction and pops it on destruction, so nested
 * instances stack.
 */
#include "ui/AsyncTask.h"

#include <QCursor>
#include <QGuiApplication>

namespace AsyncTask {

WaitCursor::WaitCursor()
{
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

WaitCursor::~WaitCursor()
{
    QGuiApplication::restoreOverrideCursor();
}

} // namespace AsyncTask
