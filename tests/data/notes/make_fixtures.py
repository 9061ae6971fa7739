#!/usr/bin/env python3
"""Writes the note files the tests read, straight from the byte layout (not with the program's
own encoder), so that the reader is checked against an independent writer."""
import struct

def charformat(face, height, effects, color, charset=0, pitch=0, mask=0xE000000F):
    face_bytes = face.encode('cp1252')
    return (struct.pack('<IIIiiIBB', 60, mask, effects, height, 0, color, charset, pitch)
            + face_bytes + b'\0' * (32 - len(face_bytes)) + b'\0\0')

def note(rect, back, tbegin, tend, systime, fonts, sender, topmost, title, body, attachments,
         tag=1):
    header = struct.pack('<B3x', tag)
    header += struct.pack('<iiii', *rect)
    header += struct.pack('<III', back, tbegin, tend)
    header += struct.pack('<8H', *systime)
    for f in fonts:
        header += f
    header += bytes(sender)
    header += struct.pack('<B3x', topmost)
    header += struct.pack('<IHH', len(body), len(attachments), len(title))
    assert len(header) == 244
    out = header + title + body
    for name, data in attachments:
        out += name + b'\0' + struct.pack('<I', len(data)) + data
    return out

body = (rb'{\rtf1\ansi\ansicpg1252\deff0\deflang1046{\fonttbl{\f0\fswiss\fcharset0 MS Sans Serif;}}'
        b'\r\n' + rb'\viewkind4\uc1\pard\f0\fs16 Ol\'e1, mundo!\par' + b'\r\n' +
        rb'Segunda linha\par' + b'\r\n}\r\n\0')

sample = note(
    rect=(100, 120, 300, 320), back=0x0080FFFF, tbegin=0x00FF0000, tend=0x000000FF,
    # 5 March 2024, a Tuesday, 14:07:09
    systime=(2024, 3, 2, 5, 14, 7, 9, 0),
    fonts=[charformat('Comic Sans MS', 240, 1, 0x000000FF),
           charformat('MS Sans Serif', 160, 0, 0),
           charformat('Arial', 140, 2, 0x00808080)],
    sender=(10, 0, 0, 7), topmost=1, title='Olá mundo'.encode('cp1252'), body=body,
    attachments=[(b'a.txt', b'hello\n'), (b'vazio.bin', b'')])

with open('sample.note', 'wb') as f:
    f.write(sample)
