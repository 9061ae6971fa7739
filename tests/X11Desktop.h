#pragma once

// A real X server (Xvfb) with a window manager (openbox) and, when asked, a notification area
// (trayer) for the tests that need a real desktop, and XTest input through xdotool. Tests that
// use it skip cleanly where any of them is missing.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <cstdio>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

namespace x11test {

using namespace Qt::StringLiterals;

// Xvfb and openbox for the whole run; stopped when the program ends.
struct Desktop
{
    QProcess xvfb;
    QProcess wm;
    QProcess tray;
    QString display;
    QString reason; // why there is none

    // A test that crashes must not leave its server behind: it would hold the test runner's
    // output open, and the run would wait for it.
    static void endWithTheTest(QProcess& p)
    {
#ifdef Q_OS_LINUX
        p.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#else
        Q_UNUSED(p);
#endif
    }

    // Starts the server and the window manager, and a notification area when withTray.
    bool start(bool withTray = false)
    {
        for (QProcess* p : {&xvfb, &wm, &tray})
            endWithTheTest(*p);
        const QString xvfbPath = QStandardPaths::findExecutable(u"Xvfb"_s);
        const QString wmPath = QStandardPaths::findExecutable(u"openbox"_s);
        if (xvfbPath.isEmpty() || wmPath.isEmpty() ||
            QStandardPaths::findExecutable(u"xdotool"_s).isEmpty()) {
            reason = u"Xvfb, openbox or xdotool is not installed"_s;
            return false;
        }
        // A display number nobody uses; Xvfb makes its socket once it is ready.
        int number = 90 + int(QCoreApplication::applicationPid() % 100);
        for (int tries = 0; tries < 100; ++tries, number = 90 + (number - 90 + 1) % 400) {
            if (!QFile::exists(u"/tmp/.X%1-lock"_s.arg(number)) &&
                !QFile::exists(u"/tmp/.X11-unix/X%1"_s.arg(number)))
                break;
        }
        xvfb.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        xvfb.start(xvfbPath, {u":%1"_s.arg(number), u"-screen"_s, u"0"_s, u"1024x768x24"_s,
                              u"-nolisten"_s, u"tcp"_s});
        QElapsedTimer timer;
        timer.start();
        const QString socket = u"/tmp/.X11-unix/X%1"_s.arg(number);
        while (!QFile::exists(socket) && timer.elapsed() < 10000 &&
               xvfb.state() != QProcess::NotRunning)
            QThread::msleep(50);
        if (!QFile::exists(socket)) {
            reason = u"Xvfb did not start"_s;
            xvfb.kill();
            return false;
        }
        display = u":%1"_s.arg(number);
        qputenv("DISPLAY", display.toLocal8Bit());
        wm.start(wmPath, {u"--sm-disable"_s});
        if (!wm.waitForStarted(5000)) {
            reason = u"openbox did not start"_s;
            return false;
        }
        QThread::msleep(1500); // openbox takes the screen
        return !withTray || startTray();
    }
    // Starts the notification area (trayer), on its own or later than the rest, as a panel
    // that comes after the programs of the session.
    bool startTray()
    {
        const QString trayer = QStandardPaths::findExecutable(u"trayer"_s);
        if (trayer.isEmpty()) {
            reason = u"trayer is not installed"_s;
            return false;
        }
        tray.start(trayer, {u"--edge"_s, u"bottom"_s, u"--align"_s, u"right"_s, u"--widthtype"_s,
                            u"pixel"_s, u"--width"_s, u"120"_s});
        if (!tray.waitForStarted(5000)) {
            reason = u"trayer did not start"_s;
            return false;
        }
        QThread::msleep(800);
        return true;
    }
    ~Desktop()
    {
        for (QProcess* p : {&tray, &wm, &xvfb}) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(3000))
                    p->kill();
                p->waitForFinished(1000);
            }
        }
    }
};

// Starts the desktop for a test program and points Qt at it; where it cannot start, says why
// the program's tests skip and gives nullptr.
inline Desktop* startFor(Desktop& desktop, const char* program, bool withTray = false)
{
    if (!desktop.start(withTray)) {
        std::fprintf(stderr, "%s: %s; skipping\n", program, qPrintable(desktop.reason));
        return nullptr;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    return &desktop;
}

inline bool xdotool(const QStringList& args)
{
    QProcess p;
    p.start(u"xdotool"_s, args);
    return p.waitForFinished(5000) && p.exitCode() == 0;
}

// Where the X server has a window, on the root window: what the user sees, which the
// toolkit's own record of a window just mapped or resized can lag behind. Null when not known.
inline QRect windowGeometry(WId window)
{
    // xwininfo's absolute corner, not xdotool's: that one adds a decorated window's frame
    // offset a second time.
    QProcess p;
    p.start(u"xwininfo"_s, {u"-id"_s, QString::number(window)});
    if (!p.waitForFinished(5000) || p.exitCode() != 0)
        return {};
    const QString info = QString::fromLatin1(p.readAllStandardOutput());
    int values[4] = {};
    const char* const names[4] = {"Absolute upper-left X", "Absolute upper-left Y", "Width",
                                  "Height"};
    for (int i = 0; i < 4; ++i) {
        const QRegularExpression line(u"%1:\\s+(-?\\d+)"_s.arg(QLatin1StringView(names[i])));
        const QRegularExpressionMatch m = line.match(info);
        if (!m.hasMatch())
            return {};
        values[i] = m.captured(1).toInt();
    }
    return {values[0], values[1], values[2], values[3]};
}

// The screen point of a point of a widget, from where the X server has the widget's window.
// A window just mapped, moved or resized is first given time to settle (the X server and the
// toolkit agreeing on its place and size twice in a row); where they never agree, the X
// server's place holds.
inline QPoint screenPoint(const QWidget* widget, const QPoint& local)
{
    const QWidget* window = widget->window();
    QRect seen;
    int agreed = 0;
    QElapsedTimer waited;
    waited.start();
    do {
        seen = windowGeometry(window->winId());
        if (seen.isNull())
            return widget->mapToGlobal(local);
        agreed = seen == window->geometry() ? agreed + 1 : 0;
        if (agreed == 2)
            break;
        QTest::qWait(50);
    } while (waited.elapsed() < 3000);
    return seen.topLeft() + widget->mapTo(window, local);
}

inline bool realClickAt(const QPoint& at, int button = 1)
{
    return xdotool({u"mousemove"_s, QString::number(at.x()), QString::number(at.y()), u"sleep"_s,
                    u"0.1"_s, u"click"_s, QString::number(button)});
}

// A real click of the pointer in the middle of a rectangle of the widget (all of it by default).
inline bool realClick(const QWidget* widget, QRect area = {})
{
    if (area.isNull())
        area = widget->rect();
    return realClickAt(screenPoint(widget, area.center()));
}

// Drags with the real pointer from one screen point to another, in steps.
inline void drag(const QPoint& from, const QPoint& to)
{
    xdotool({u"mousemove"_s, QString::number(from.x()), QString::number(from.y())});
    QTest::qWait(100);
    xdotool({u"mousedown"_s, u"1"_s});
    QTest::qWait(150);
    for (int i = 1; i <= 5; ++i) {
        const QPoint p = from + (to - from) * i / 5;
        xdotool({u"mousemove"_s, QString::number(p.x()), QString::number(p.y())});
        QTest::qWait(60);
    }
    xdotool({u"mouseup"_s, u"1"_s});
    QTest::qWait(300);
}

} // namespace x11test