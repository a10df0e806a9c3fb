#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// The texts a preparation sheet produces from its field values: the
// manuscript HTML that its send button hands to the sermon editor and the
// short summary the AI assistant reads. Values are keyed by the sheet's field
// keys ("topic", "point1a", ...); a missing key counts as an empty value.
//
// Kinds are the sheet's numbers: 1 topical, 2 textual, anything else
// expository.
namespace PrepManuscript {

// The field keys of a kind, in the order a field map fills them.
QStringList fieldKeys(int kind);

// The manuscript of the kind. Every value is HTML-escaped before it goes into
// the markup, so what the user typed always reads as text.
QString manuscript(int kind, const QMap<QString, QString>& values);
QString expositoryManuscript(const QMap<QString, QString>& values);
QString topicalManuscript(const QMap<QString, QString>& values);
QString textualManuscript(const QMap<QString, QString>& values);

// The plain-text summary of the kind.
QString summary(int kind, const QMap<QString, QString>& values);

} // namespace PrepManuscript
