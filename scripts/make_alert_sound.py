#!/usr/bin/env python3
"""Writes res/sounds/alert.wav, the arrival chime: two soft bell tones, 8-bit mono PCM at
11025 samples a second, 9981 samples (about 0.9 s). Run it again to remake the file."""
import math
import os
import struct
import wave

RATE = 11025
SAMPLES = 9981


def tone(t, start, frequency, decay):
    if t < start:
        return 0.0
    d = t - start
    attack = min(1.0, d / 0.004)  # no click at the start
    return attack * math.exp(-d * decay) * (math.sin(2 * math.pi * frequency * d)
                                            + 0.3 * math.sin(4 * math.pi * frequency * d))


def main():
    frames = bytearray()
    for n in range(SAMPLES):
        t = n / RATE
        v = 0.45 * tone(t, 0.0, 1318.5, 6.0) + 0.45 * tone(t, 0.16, 987.8, 5.0)
        fade = min(1.0, (SAMPLES - n) / 300.0)  # ends at silence
        frames.append(max(0, min(255, int(round(128 + 127 * v * fade)))))
    path = os.path.join(os.path.dirname(__file__), "..", "res", "sounds", "alert.wav")
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(1)
        out.setframerate(RATE)
        out.writeframes(bytes(frames))


if __name__ == "__main__":
    main()
