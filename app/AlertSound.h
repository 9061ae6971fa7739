#pragma once

#include <QObject>

class QSoundEffect;

// The arrival chime: a short sound of our own, played quietly. No sound device is no error:
// the chime is then simply not heard.
class AlertSound : public QObject
{
    Q_OBJECT
public:
    // About a sixteenth of full volume: a chime, not an alarm.
    static constexpr double kVolume = 0.0625;

    explicit AlertSound(QObject* parent = nullptr);
    void play();

private:
    QSoundEffect* m_effect = nullptr;
};
