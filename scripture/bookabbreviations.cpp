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
