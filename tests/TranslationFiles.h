/*
 * Reads the Qt Linguist translation files the tests check, by language, into flat lists of
 * messages.
 */
#pragma once

// The program's Qt Linguist files (translations/*.ts), read as the tests need them.
#include <QFile>
#include <QList>
#include <QSet>
#include <QString>
#include <QXmlStreamReader>

namespace translationFiles {

inline QString path(const QString& language)
{
    // QUILLPOST_TEST_DATA is a string literal joined at compile time; "pt" gives
    // …/translations/quillpost_pt.ts.
    return QStringLiteral(QUILLPOST_TEST_DATA "/../../translations/quillpost_%1.ts").arg(language);
}

struct Entry
{
    QString context;
    QString source;
    QString comment;
    QString translation;
    bool finished = false;
};

// Every message of the language's file; none when it cannot be read whole.
inline QList<Entry> read(const QString& language)
{
    QList<Entry> entries;
    QFile file(path(language));
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    QXmlStreamReader xml(&file);
    // The last <name> read, which is the context of every message after it.
    QString context;
    Entry entry;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const auto name = xml.name();
        if (name == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (name == QLatin1String("message")) {
            // A fresh entry for each <message>; the source and comment read after it fill it in,
            // as Linguist writes them before the translation.
            entry = Entry{context, {}, {}, {}, false};
        } else if (name == QLatin1String("source")) {
            entry.source = xml.readElementText();
        } else if (name == QLatin1String("comment")) {
            entry.comment = xml.readElementText();
        } else if (name == QLatin1String("translation")) {
            // A translation with any type attribute, such as unfinished, counts as not finished
            // but is still kept; a message with no <translation> is never added.
            entry.finished = xml.attributes().value(QLatin1String("type")).isEmpty();
            entry.translation = xml.readElementText();
            entries << entry;
        }
    }
    return xml.hasError() ? QList<Entry>() : entries;
}

// The texts the language shows.
inline QSet<QString> translations(const QString& language)
{
    QSet<QString> texts;
    for (const Entry& e : read(language))
        texts.insert(e.translation);
    return texts;
}

} // namespace translationFiles
