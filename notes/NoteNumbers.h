#pragma once

#include <QString>

#include <map>
#include <mutex>

// Which "NoteNNNN.note" numbers of a notes folder are free, so that a new note takes the lowest
// free number without trying every number from 1 (a folder may hold tens of thousands of
// notes). The folder is listed once, when its first number is asked for; from then on the
// numbers this program takes and frees keep the picture current. Another writer's file is met
// when its name is refused, and marked taken then. Safe to use from several threads.
class NoteNumbers
{
public:
    // The lowest number free in folder as far as is known (folder: with its trailing separator).
    int lowestFree(const QString& folder);
    // The number now holds a file (this program's or one found in the way).
    void taken(const QString& folder, int number);
    // The file of that number is gone.
    void freed(const QString& folder, int number);

    // The number a file name stands for, when it is one of the names numbered notes take.
    static int numberOf(const QString& fileName);

    static constexpr int kMaxNumber = 10'000'000; // far beyond any real folder

private:
    void listLocked(const QString& folder);
    void takeLocked(int number);

    std::mutex m_mutex;
    QString m_folder;          // the folder the picture is of; empty until listed
    std::map<int, int> m_free; // free numbers as ranges: first -> last, apart and in order
};
