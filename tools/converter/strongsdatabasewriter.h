#pragma once

#include "lexiconentry.h"
#include "taggedbiblewriter.h"

#include <QList>
#include <QString>

// Writes strongs.db: the lexicon (table strongs, one row per number) and the
// concordance (table concordance, one row for each number in each verse
// where it occurs, the book under its canonical name).
class StrongsDatabaseWriter
{
public:
    static bool write(const QString& path, const QList<LexiconEntry>& lexicon,
                      const QList<TaggedVerse>& verses, QString* error);
};
