#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// Message boxes with the error icon. Tests switch them to recording, so that no box waits for
// a click and the texts can be checked.
class MessageBox
{
public:
    static void error(QWidget* parent, const QString& caption, const QString& text);

    static void setRecording(bool on);
    static bool isRecording() { return s_recording; }
    static QStringList recorded(); // "caption: text" for each box since recording began

private:
    static bool s_recording;
    static QStringList s_recorded;
};
