// Platforms whose window system gives programs no system-wide hot keys.
#include "ui/platform/HotKeys.h"

#include <QGuiApplication>

HotKeys::~HotKeys() = default;

std::unique_ptr<HotKeys> HotKeys::create()
{
    return std::make_unique<NoHotKeys>(
        HotKeys::tr("as teclas de atalho globais não existem nesta sessão (%1)")
            .arg(QGuiApplication::platformName()));
}
