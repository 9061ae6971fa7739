/*
 * Reads and writes the defaults a new note takes from settings: window position, background and
 * title colours, title text, three fonts and the close-after-send flag. Most values are stored as
 * little-endian raw bytes. They are read back by laying whatever is stored over a buffer that
 * holds the default, so a short value keeps the default's tail. applyTo() copies the result into a
 * record, but everything except the background colour is copied only when settings existed.
 */
#include "notes/NoteDefaults.h"

#include "base/CodePage.h"
#include "platform/Settings.h"

#include <QtEndian>

#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// The value's bytes laid over a buffer holding the default; absent or too long, the default.
QByteArray fill(const platform::Settings& settings, const QString& name, QByteArray buffer)
{
    const std::optional<QByteArray> value = settings.rawBytes(name);
    // Example: a stored position of 8 bytes sets left and top and keeps the default right and
    // bottom; one of 20 bytes is ignored and all four stay default.
    if (value && value->size() <= buffer.size())
        buffer.replace(0, value->size(), *value);
    return buffer;
}

qint32 intAt(const QByteArray& bytes, int at)
{
    return qFromLittleEndian<qint32>(bytes.constData() + at);
}

QByteArray intBytes(std::initializer_list<qint32> values)
{
    QByteArray bytes;
    for (const qint32 v : values) {
        char b[4];
        qToLittleEndian<qint32>(v, b);
        bytes.append(b, 4);
    }
    return bytes;
}

std::optional<CharFormat> readFont(const platform::Settings& settings, const QString& name)
{
    const std::optional<QByteArray> value = settings.rawBytes(name);
    if (!value || value->size() > CharFormat::kSize)
        return std::nullopt;
    // A font value shorter than 60 bytes is padded with zeros. An absent or longer value gives
    // nullopt, and applyTo then keeps the note's own font.
    QByteArray record(CharFormat::kSize, '\0');
    record.replace(0, value->size(), *value);
    return CharFormat::fromBytes(record.constData());
}

} // namespace

NoteDefaults NoteDefaults::read(const platform::Settings& settings, quint32 titleColorBegin,
                                quint32 titleColorEnd)
{
    NoteDefaults d;
    d.titleColorBegin = titleColorBegin;
    d.titleColorEnd = titleColorEnd;
    // With no settings at all, stored stays false, so applyTo later changes only the background
    // colour.
    if (settings.isEmpty())
        return d;
    d.stored = true;
    const QByteArray position =
        fill(settings, u"Posicao"_s,
             intBytes({kPosition.left, kPosition.top, kPosition.right, kPosition.bottom}));
    d.position = {intAt(position, 0), intAt(position, 4), intAt(position, 8), intAt(position, 12)};
    d.backColor = quint32(intAt(fill(settings, u"CorFundo"_s, intBytes({qint32(kBackColor)})), 0));
    // Text is stored with its terminating zero: 200 characters are the most that fit.
    const QByteArray title = fill(settings, u"Titulo"_s, QByteArray(kTitleBytes, '\0'));
    d.title = CodePage::toUnicode(title.left(qsizetype(strnlen(title.constData(), kTitleBytes))));
    const QByteArray colors =
        fill(settings, u"CorTitulo"_s, intBytes({qint32(titleColorBegin), qint32(titleColorEnd)}));
    d.titleColorBegin = quint32(intAt(colors, 0));
    d.titleColorEnd = quint32(intAt(colors, 4));
    d.titleFont = readFont(settings, u"FonteTitulo"_s);
    d.textFont = readFont(settings, u"FonteTexto"_s);
    d.statusFont = readFont(settings, u"FonteStatus"_s);
    // Only a stored value of exactly 1 turns the flag on; any other value, or none, leaves it off.
    d.closeAtSend = intAt(fill(settings, u"FecharEnviar"_s, QByteArray(kFlagBytes, '\0')), 0) == 1;
    return d;
}

NoteDefaults NoteDefaults::read(quint32 titleColorBegin, quint32 titleColorEnd)
{
    return read(platform::Settings(), titleColorBegin, titleColorEnd);
}

bool NoteDefaults::write(platform::Settings& settings) const
{
    const CharFormat none;
    const auto font = [&none](const std::optional<CharFormat>& f) {
        // An absent font is written as an empty record that carries only its size field.
        return QByteArray((f ? *f : none).data(), CharFormat::kSize);
    };
    // Each setter runs before the && ok test, so a failed write does not skip the ones after it;
    // the result is false if any of them failed.
    bool ok = settings.setBinary(
        u"Posicao"_s, intBytes({position.left, position.top, position.right, position.bottom}));
    ok = settings.setString(u"Titulo"_s, title) && ok;
    ok = settings.setBinary(u"CorFundo"_s, intBytes({qint32(backColor)})) && ok;
    ok = settings.setBinary(u"CorTitulo"_s,
                            intBytes({qint32(titleColorBegin), qint32(titleColorEnd)})) &&
         ok;
    ok = settings.setBinary(u"FonteTitulo"_s, font(titleFont)) && ok;
    ok = settings.setBinary(u"FonteTexto"_s, font(textFont)) && ok;
    ok = settings.setBinary(u"FonteStatus"_s, font(statusFont)) && ok;
    ok = settings.setBinary(u"FecharEnviar"_s, intBytes({closeAtSend ? 1 : 0})) && ok;
    return ok;
}

void NoteDefaults::applyTo(NoteRecord& note) const
{
    note.backColor = backColor;
    if (!stored)
        return;
    note.windowRect = position;
    note.titleColorBegin = titleColorBegin;
    note.titleColorEnd = titleColorEnd;
    if (titleFont)
        note.titleFont = *titleFont;
    if (textFont)
        note.textFont = *textFont;
    if (statusFont)
        note.statusFont = *statusFont;
    note.setTitleText(title);
}
