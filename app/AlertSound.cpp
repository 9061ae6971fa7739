#include "app/AlertSound.h"

#ifdef QUILLPOST_SYSTEM_SOUND
#include <QFile>
#include <QtEndian>

#include <windows.h>

#include <mmsystem.h>
#else
#include <QSoundEffect>
#include <QUrl>
#endif

#ifdef QUILLPOST_SYSTEM_SOUND
namespace {

// The chime's PCM samples turned down to kVolume in place: PlaySound has no volume of its own.
// A file it does not understand is left as it is.
void scaleSamples(QByteArray& wave, double volume)
{
    if (wave.size() < 12 || !wave.startsWith("RIFF") || wave.mid(8, 4) != "WAVE")
        return;
    int bits = 0;
    qsizetype at = 12;
    while (at + 8 <= wave.size()) {
        const QByteArray id = wave.mid(at, 4);
        const qsizetype size = qFromLittleEndian<quint32>(wave.constData() + at + 4);
        const qsizetype body = at + 8;
        if (size > wave.size() - body)
            return;
        if (id == "fmt " && size >= 16) {
            bits = qFromLittleEndian<quint16>(wave.constData() + body + 14);
        } else if (id == "data") {
            char* p = wave.data() + body;
            if (bits == 8) {
                for (qsizetype i = 0; i < size; ++i)
                    p[i] = char(128 + qRound((quint8(p[i]) - 128) * volume));
            } else if (bits == 16) {
                for (qsizetype i = 0; i + 1 < size; i += 2)
                    qToLittleEndian<qint16>(
                        qint16(qRound(qFromLittleEndian<qint16>(p + i) * volume)), p + i);
            }
            return;
        }
        at = body + size + (size & 1);
    }
}

} // namespace
#endif

AlertSound::AlertSound(QObject* parent) : QObject(parent) {}

#ifdef QUILLPOST_SYSTEM_SOUND
AlertSound::~AlertSound()
{
    // PlaySound may still be reading the bytes this object owns.
    if (!m_wave.isEmpty())
        PlaySoundW(nullptr, nullptr, 0);
}

void AlertSound::play()
{
    if (m_wave.isEmpty()) {
        QFile file(QStringLiteral(":/sounds/alert.wav"));
        if (!file.open(QIODevice::ReadOnly))
            return;
        m_wave = file.readAll();
        scaleSamples(m_wave, kVolume);
    }
    // Asynchronous, and silent where there is no sound device.
    PlaySoundW(reinterpret_cast<LPCWSTR>(m_wave.constData()), nullptr,
               SND_MEMORY | SND_ASYNC | SND_NODEFAULT);
}
#else
AlertSound::~AlertSound() = default;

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
#endif
