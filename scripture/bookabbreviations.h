#pragma once

#include <QString>

// Three-letter book abbreviation of the Strong's-tagged King James text
// ("Gen", "1Jo", "Rev"): the key prefix of the av1769s.db verse rows, shared
// by the converter that writes them and the word-study panel that reads them.
// Empty for a number outside 1..66.
QString abbrevForBook(int book);

// USFM code of book 1..66 ("GEN", "SNG", "JHN"): the book keys of the
// commentary files, shared by the converter that writes them and the
// commentary catalogue that reads them. Empty for a number outside 1..66.
QString usfmCodeForBook(int book);
