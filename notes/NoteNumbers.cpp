/*
 * Tracks which note numbers of one folder are free, as a map of disjoint ranges from first to last
 * number. The first call for a folder lists it; a call for a different folder throws the map away
 * and lists that folder. taken() and freed() then split and merge ranges. Every public call locks
 * the same mutex.
 */
#include "notes/NoteNumbers.h"

#include "notes/NoteStore.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace {

// The same folder however its path was written.
QString folderKey(const QString& folder)
{
    // Cleaning the absolute path makes "a/b/" and "a/./b" give the same key.
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

} // namespace

int NoteNumbers::lowestFree(const QString& folder)
{
    const std::lock_guard lock(m_mutex);
    listLocked(folder);
    // An empty map gives kMaxNumber, which callers treat as no number left.
    return m_free.empty() ? kMaxNumber : m_free.begin()->first;
}

void NoteNumbers::taken(const QString& folder, int number)
{
    const std::lock_guard lock(m_mutex);
    listLocked(folder);
    takeLocked(number);
}

void NoteNumbers::freed(const QString& folder, int number)
{
    const std::lock_guard lock(m_mutex);
    if (folderKey(folder) != m_folder || number < 1 || number >= kMaxNumber)
        return; // never listed: the listing will see it
    // upper_bound finds the first range starting after number; a range that contains it can only
    // be the one before.
    auto next = m_free.upper_bound(number);
    if (next != m_free.begin()) {
        const auto before = std::prev(next);
        if (before->second >= number)
            return; // already free
    }
    int first = number;
    int last = number;
    // Merge with the range after: with {5->9} free, freeing 4 makes last 9.
    if (next != m_free.end() && next->first == number + 1) {
        last = next->second;
        next = m_free.erase(next);
    }
    if (next != m_free.begin()) {
        const auto before = std::prev(next);
        // Merge with the range before: with {1->3} and {5->9} free, freeing 4 leaves the single
        // range {1->9}.
        if (before->second == number - 1) {
            first = before->first;
            m_free.erase(before);
        }
    }
    m_free.emplace(first, last);
}

int NoteNumbers::numberOf(const QString& fileName)
{
    // "Note" + at least four digits + ".note", exactly as fileName() writes them.
    static const QString prefix = QStringLiteral("Note");
    static const QString suffix = QStringLiteral(".note");
    if (fileName.size() < prefix.size() + 4 + suffix.size() || !fileName.startsWith(prefix) ||
        !fileName.endsWith(suffix))
        return 0;
    const QStringView digits =
        QStringView(fileName).mid(prefix.size(), fileName.size() - prefix.size() - suffix.size());
    // At most 8 digits: kMaxNumber has 8, so toInt cannot overflow.
    if (digits.size() > 8)
        return 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return 0;
    }
    const int number = digits.toInt();
    // The round trip refuses extra leading zeros: "Note00012.note" parses as 12, but fileName(12)
    // is "Note0012.note", so it gives 0.
    return number >= 1 && number < kMaxNumber && NoteStore::fileName(number) == fileName ? number
                                                                                         : 0;
}

void NoteNumbers::listLocked(const QString& folder)
{
    const QString key = folderKey(folder);
    if (key == m_folder)
        return;
    m_folder = key;
    // Starts with every number from 1 to kMaxNumber - 1 free, then takes each matching name found.
    m_free.clear();
    m_free.emplace(1, kMaxNumber - 1);
    // Names only, unsorted: whatever holds a name (a folder too) keeps its number from a note.
    QDirIterator it(folder, {QStringLiteral("Note*.note")},
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        if (const int number = numberOf(it.fileName()))
            takeLocked(number);
    }
}

void NoteNumbers::takeLocked(int number)
{
    // The range holding number is split around it: taking 4 from {1->9} leaves {1->3} and {5->9};
    // taking 1 leaves {2->9}.
    auto range = m_free.upper_bound(number);
    // A number below every range is not free; nothing changes.
    if (range == m_free.begin())
        return;
    --range;
    const auto [first, last] = *range;
    if (last < number)
        return; // not free
    m_free.erase(range);
    if (first < number)
        m_free.emplace(first, number - 1);
    if (number < last)
        m_free.emplace(number + 1, last);
}
