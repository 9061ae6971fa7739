#include "app/AlertSound.h"

#include <QSoundEffect>
#include <QUrl>

AlertSound::AlertSound(QObject* parent) : QObject(parent) {}

void AlertSound::play()
{
    // Made when first needed, so a run in which no note arrives never opens the sound device.
    if (!m_effect) {
        m_effect = new QSoundEffect(this);
        m_effect->setSource(QUrl(QStringLiteral("qrc:/sounds/alert.wav")));
        m_effect->setVolume(kVolume);
    }
    // Still loading, it plays once it is ready; a second alert meanwhile plays again.
    m_effect->play();
}
