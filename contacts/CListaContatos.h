#pragma once

#include "base/Result.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

// The computers this program has exchanged notes with, kept in the file "contatos.lst" as
// 36-byte records with no header. Every user makes its own instance, which reads the file when
// made and writes it back when destroyed if it was changed.
//
// Instances alive at the same time (a send thread, the Send To dialog, a reception) do not undo
// each other: a save re-reads the file and applies only this instance's own additions, updates
// and removals, in the order they were made, and the file is replaced atomically.
class CListaContatos
{
public:
    // One contact, the same 36 bytes in memory and in the file.
    struct tagContato
    {
        quint32 dwAddress; // first group in the lowest byte
        char szName[31];   // Windows-1252, 0-terminated, at most 30 characters
        quint8 bNamed;     // 1 when the last update gave a non-empty name
    };
    static_assert(sizeof(tagContato) == 36, "tagContato is a 36-byte file record");

    static constexpr int kMaxNameLength = 30;

    CListaContatos();                             // path from "CaminhoContatos" or GetDefaultPath()
    explicit CListaContatos(const QString& path); // a given file (tests, command line)
    virtual ~CListaContatos(); // saves when modified; an error goes to the log only
    CListaContatos(const CListaContatos&) = delete;
    CListaContatos& operator=(const CListaContatos&) = delete;

    int GetCount() const { return int(m_contatos.size()); }
    // Throws std::out_of_range outside 0 .. GetCount()-1.
    const tagContato& GetAt(int index) const;
    int FindByAddress(quint32 address) const; // -1 when none
    QString GetName(quint32 address) const;   // "" when none

    // Ignores an address whose first or last group is 0. The name is cut to 30 characters; an
    // empty name keeps the old text and clears bNamed.
    void AddOrUpdate(quint32 address, const QString& name);
    void RemoveByAddress(quint32 address);

    // Replaces the list by the file's content and forgets unsaved changes.
    void Load();
    // Merges this instance's changes into the file as it is now and writes it atomically (not
    // at all when that changes no byte of an existing file). When
    // the path cannot be written the list moves to the default path; the error is
    // "Erro criando arquivo de contatos <path>\n".
    Status Save();

    bool IsModified() const { return m_bModified; }
    // This list's unsaved changes as a list of their own, to be saved elsewhere (off a window's
    // thread); this one then has nothing left to save.
    std::unique_ptr<CListaContatos> takeChanges();
    QString GetPath() const { return m_strPath; }

    // platform::programFolder() + "contatos.lst", recorded in "CaminhoContatos".
    static QString GetDefaultPath();
    // The path the default constructor would use, found without recording anything: for
    // callers that only read.
    static QString existingPath();

    static QString nameOf(const tagContato& contact);
    static QString saveErrorText(const QString& path);

    // A save that no dialog waits on (a send's, the receiver's, a destructor's) reports its
    // failure here: to the log, and to the reporter when one is set (the desktop shows it).
    // The reporter runs on the saving thread; once the setter returns, the old one is no
    // longer running.
    static void setSaveFailureReporter(std::function<void(const QString& error)> reporter);
    static void reportSaveFailure(const QString& error);

private:
    struct Detached
    {
    };
    explicit CListaContatos(Detached) {}

    struct Change
    {
        enum Kind
        {
            AddOrUpdate,
            Remove
        } kind;
        quint32 address;
        QByteArray name; // Windows-1252, at most 30 bytes
    };

    static std::vector<tagContato> readFile(const QString& path);
    static void apply(std::vector<tagContato>& list, const Change& change);
    static QByteArray toBytes(const std::vector<tagContato>& list);
    static bool writeFile(const QString& path, const std::vector<tagContato>& list);
    // Re-reads the file at path, applies the journal and writes it. With seedWhenMissing, a
    // missing file is made from this instance's whole list instead.
    bool mergeAndWrite(const QString& path, bool seedWhenMissing);

    QString m_strPath;
    std::vector<tagContato> m_contatos;
    bool m_bModified = false;
    std::vector<Change> m_journal; // this instance's changes not yet saved
};
