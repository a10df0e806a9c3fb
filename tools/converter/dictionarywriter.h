#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

struct DictionaryEntry {
    QString key;
    QString description;
};

// Writes a dictionary file of the study library: one "item" per entry, its
// key in the "id" attribute and its definition as plain text in a
// "description" element.
class DictionaryWriter
{
public:
    static QByteArray build(const QList<DictionaryEntry>& entries, const QString& title);

    // Plain text of a topical-dictionary entry (TEI markup). Line breaks and
    // list items start new lines; scripture references are written with the
    // canonical book name ("Ex 6:16" -> "Exodus 6:16") so that the
    // dictionary view can link them and show the verse; a reference that
    // continues the one before ("6:16, 20", "23:13") stays as it is.
    static QString topicText(const QString& body);
};
