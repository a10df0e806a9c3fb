#include "bookabbreviations.h"

#include <QStringList>

QString abbrevForBook(int book)
{
    // The stored keys of av1769s.db: Ruth is "Rth", Song of Solomon "Son",
    // Joel "Joe", Philippians "Phi", Philemon "Phm", James "Jam", Jude "Jud".
    static const QStringList table = {
        "Gen", "Exo", "Lev", "Num", "Deu", "Jos", "Jdg", "Rth", "1Sa", "2Sa",
        "1Ki", "2Ki", "1Ch", "2Ch", "Ezr", "Neh", "Est", "Job", "Psa", "Pro",
        "Ecc", "Son", "Isa", "Jer", "Lam", "Eze", "Dan", "Hos", "Joe", "Amo",
        "Oba", "Jon", "Mic", "Nah", "Hab", "Zep", "Hag", "Zec", "Mal", "Mat",
        "Mar", "Luk", "Joh", "Act", "Rom", "1Co", "2Co", "Gal", "Eph", "Phi",
        "Col", "1Th", "2Th", "1Ti", "2Ti", "Tit", "Phm", "Heb", "Jam", "1Pe",
        "2Pe", "1Jo", "2Jo", "3Jo", "Jud", "Rev",
    };
    if (book < 1 || book > table.size())
        return QString();
    return table.at(book - 1);
}

QString usfmCodeForBook(int book)
{
    // Ten books a line.
    // clang-format off
    static const QStringList table = {
        "GEN", "EXO", "LEV", "NUM", "DEU", "JOS", "JDG", "RUT", "1SA", "2SA",
        "1KI", "2KI", "1CH", "2CH", "EZR", "NEH", "EST", "JOB", "PSA", "PRO",
        "ECC", "SNG", "ISA", "JER", "LAM", "EZK", "DAN", "HOS", "JOL", "AMO",
        "OBA", "JON", "MIC", "NAM", "HAB", "ZEP", "HAG", "ZEC", "MAL", "MAT",
        "MRK", "LUK", "JHN", "ACT", "ROM", "1CO", "2CO", "GAL", "EPH", "PHP",
        "COL", "1TH", "2TH", "1TI", "2TI", "TIT", "PHM", "HEB", "JAS", "1PE",
        "2PE", "1JN", "2JN", "3JN", "JUD", "REV",
    };
    // clang-format on
    if (book < 1 || book > table.size())
        return QString();
    return table.at(book - 1);
}
