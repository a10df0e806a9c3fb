#pragma once

#include <QString>
#include <QStringList>

// Strong's numbers as the word-study data stores them: "G" or "H" and the
// number without leading zeros ("G25", "H7225"). The modules write them
// zero-padded ("G0025") and as attribute lists ("strong:G0025 strong:G3588").
namespace StrongsNumber {

// "G0025", "g25", "H07225" -> "G25", "H7225"; a trailing letter of a split
// entry ("H1234a") is dropped. Empty for anything that is no Strong's number.
QString normalise(QStringView raw);

// The numbers of a "lemma" attribute: every "strong:" value, normalised.
QStringList fromLemmaAttribute(const QString& lemma);

// The morphology codes of a "morph" attribute in the form the tagged verse
// text keeps them: "strongMorph:TH8804" -> "(H8804)". Other morphology
// schemes carry no Strong's code and give nothing.
QStringList morphologyFromAttribute(const QString& morph);

} // namespace StrongsNumber
