#include "app/EndOfRun.h"

#include "ui/MessageBox.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>

void EndOfRun::closeModalWindows()
{
    // A few rounds at most: closing one box may show the window behind it, never a loop.
    for (int round = 0; round < 32; ++round) {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
            continue;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject(); // ends its exec() as Escape would
        else
            modal->close();
        if (modal->isVisible())
            modal->hide();
    }
}

void EndOfRun::request()
{
    const bool first = !m_requested;
    m_requested = true;
    // From here on a box only goes to standard error: nobody is left to answer it.
    MessageBox::setEnding(true);
    closeModalWindows();
    // Ends the main loop and every loop nested in it; a loop started later returns at once.
    // Before the main loop runs, the start looks at isRequested() instead.
    if (m_mainLoop)
        QCoreApplication::exit(0);
    if (first)
        Q_EMIT requested();
}
