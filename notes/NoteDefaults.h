#pragma once

#include "notes/CharFormat.h"
#include "notes/NoteRecord.h"

#include <QString>

#include <optional>

namespace platform {
class Settings;
}

// The look of new notes as the settings keep it, under the names every Quillpost uses:
// "Posicao", "CorFundo", "Titulo", "CorTitulo", "FonteTitulo", "FonteTexto", "FonteStatus",
// "FecharEnviar". One rule decodes them for the note window and for `send` alike: each value
// fills a buffer of its size that holds the default, whatever its stored type; a shorter value
// leaves the rest of the default, a longer or absent one all of it.
struct NoteDefaults
{
    // What the title editor takes; a stored title longer than this is not read.
    static constexpr int kMaxTitleCharacters = 200;
    static constexpr NoteRect kPosition{10, 10, 200, 200};
    static constexpr quint32 kBackColor = 0xFFFFFF;
    // The bytes each value is read into.
    static constexpr int kPositionBytes = 16, kColorBytes = 4, kTitleBytes = 201,
                         kTitleColorBytes = 8, kFlagBytes = 4;

    // false when no setting exists at all: then only the white background applies.
    bool stored = false;
    NoteRect position = kPosition;
    quint32 backColor = kBackColor;
    QString title;
    // "CorTitulo": what the reader handed in unless the setting says otherwise.
    quint32 titleColorBegin = 0;
    quint32 titleColorEnd = 0;
    // The fonts only when their setting was read; else the note keeps its own.
    std::optional<CharFormat> titleFont, textFont, statusFont;
    bool closeAtSend = false; // exactly when "FecharEnviar" holds 1

    // The defaults in the settings; the title colours start as given (the desktop's own).
    static NoteDefaults read(const platform::Settings& settings, quint32 titleColorBegin,
                             quint32 titleColorEnd);
    static NoteDefaults read(quint32 titleColorBegin, quint32 titleColorEnd);
    // Writes every value, in the order other Quillposts write them. false when one could not be
    // written.
    bool write(platform::Settings& settings) const;
    // Gives a new note's record the position, colours, fonts and title.
    void applyTo(NoteRecord& note) const;
};
