/*
 * Routes each error to a recorded list, to standard error, or to a critical QMessageBox, checked
 * in that order.
 */
#include "ui/MessageBox.h"

#include <QMessageBox>
#include <QTextStream>

bool MessageBox::s_recording = false;
bool MessageBox::s_ending = false;
QStringList MessageBox::s_recorded;

void MessageBox::error(QWidget* parent, const QString& caption, const QString& text)
{
    // Recording is checked before ending, so tests still capture texts produced during shutdown.
    if (s_recording) {
        s_recorded << caption + QStringLiteral(": ") + text;
        return;
    }
    if (s_ending) {
        QTextStream(stderr) << "quillpost: " << caption << ": " << text << '\n';
        return;
    }
    QMessageBox::critical(parent, caption, text);
}

void MessageBox::setRecording(bool on)
{
    s_recording = on;
    s_recorded.clear();
}

QStringList MessageBox::recorded()
{
    return s_recorded;
}
