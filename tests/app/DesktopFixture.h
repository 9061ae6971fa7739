#pragma once

// A notes folder, settings and a loopback port of one desktop test's own, with message boxes
// recorded instead of shown.
#include "ui/MessageBox.h"

#include "TestSupport.h"

#include <QDir>
#include <QTcpServer>

struct DesktopFixture
{
    DesktopFixture()
    {
        MessageBox::setRecording(true);
        folder = env.path() + QStringLiteral("/notes/");
        QDir().mkpath(folder);
        QTcpServer probe;
        probe.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        platform::Settings settings;
        settings.setDword(QStringLiteral("Porta"), probe.serverPort());
        settings.setString(QStringLiteral("EnderecoEscuta"), QStringLiteral("127.0.0.1"));
    }
    ~DesktopFixture() { MessageBox::setRecording(false); }
    DesktopFixture(const DesktopFixture&) = delete;
    DesktopFixture& operator=(const DesktopFixture&) = delete;

    TempEnvironment env;
    QString folder;
};
