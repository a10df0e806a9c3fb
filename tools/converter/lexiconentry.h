#pragma once

#include <QChar>
#include <QString>

// One row of the Strong's lexicon, read from an entry of the Greek or Hebrew
// Strong's dictionary module.
struct LexiconEntry {
    QString number;        // "G25", "H157"; empty when the key is no number
    QString lemma;         // the Greek or Hebrew word
    QString xlit;          // transliteration
    QString pronounce;     // pronunciation
    QString description;   // plain text: derivation, meaning, renderings
};

// Reads an entry keyed by a zero-padded number ("00025"). Both modules open
// an entry with the word, its transliteration and its pronunciation (the
// Greek one adds a Beta-code spelling, which is left out); the rest of the
// entry is the description. Further spellings inside the description stay
// there as text. Braces the Hebrew text puts around words are dropped;
// alternative forms that the modules set apart by wide gaps are listed with
// commas.
LexiconEntry parseLexiconEntry(QChar prefix, const QString& key, const QString& body);
