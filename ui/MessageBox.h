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

    // At the end of the run no box may wait for an answer: each text goes to standard error
    // instead.
    static void setEnding(bool on) { s_ending = on; }
    static bool isEnding() { return s_ending; }

    static void setRecording(bool on);
    static bool isRecording() { return s_recording; }
    static QStringList recorded(); // "caption: text" for each box since recording began

private:
    static bool s_recording;
    static bool s_ending;
    static QStringList s_recorded;
};
