#pragma once

#include <QByteArray>
#include <QObject>

class QSoundEffect;

// The arrival chime: a short sound of our own, played quietly. No sound device is no error:
// the chime is then simply not heard. Where Qt's sound module is not built (Windows), the
// system's own PlaySound plays it.
class AlertSound : public QObject
{
    Q_OBJECT
public:
    // About a sixteenth of full volume: a chime, not an alarm.
    static constexpr double kVolume = 0.0625;

    explicit AlertSound(QObject* parent = nullptr);
    ~AlertSound() override;
    void play();

private:
    QSoundEffect* m_effect = nullptr;
    // The chime at its volume, for PlaySound.
    QByteArray m_wave;
};
