#pragma once

#include <QString>

// A verse position of a SWORD module, with the book as its number 1..66 in
// canonical order.
struct VerseKey {
    int book = 0;      // 0 when the entry is no verse of the 66 books
    int chapter = 0;   // 0 for a book introduction
    int verse = 0;     // 0 for a book or chapter introduction

    bool isCanonicalBook() const { return book >= 1 && book <= 66; }
    bool isVerse() const { return isCanonicalBook() && chapter >= 1 && verse >= 1; }
};

// Reads an entry key as the module tools write it ("Genesis 1:1",
// "I Samuel 3:4", "Revelation of John 22:21"). Deuterocanonical books and
// headings ("[ Module Heading ]") give book 0.
VerseKey parseVerseKey(const QString& key);

// The number of a book from its SWORD English name; -1 for the books beyond
// the 66 and anything else.
int bookNumberForSwordName(const QString& name);

// The number of a book from its OSIS identifier ("Gen", "1Chr", "Rev"); -1
// for anything else.
int bookNumberForOsisId(QStringView id);
