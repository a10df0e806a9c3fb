#pragma once

#include <QList>
#include <QPair>
#include <QString>

// One piece of the markup that SWORD modules store per entry (OSIS or TEI
// fragments). An entry is not a well-formed document on its own: milestones
// open in one entry and close in another, so the fragments are read with this
// forgiving tokenizer instead of an XML parser.
struct MarkupToken {
    enum Kind { Text, StartTag, EndTag, EmptyTag };

    Kind kind = Text;
    QString name;    // element name of a tag
    QString text;    // character data of a Text token, entities resolved
    QList<QPair<QString, QString>> attributes;   // of a start or empty tag, values resolved

    QString attribute(const QString& attributeName) const;
    bool hasAttribute(const QString& attributeName) const;
};

// Splits markup into tags and text. Comments and processing instructions are
// dropped; a "<" that starts no tag is kept as text.
QList<MarkupToken> tokenizeMarkup(const QString& markup);

// Resolves the five predefined entities and numeric character references;
// anything else that looks like an entity is kept as written.
QString decodeEntities(QStringView text);

// Escapes the characters that would read as markup (& < >); quotation marks
// stay as they are.
QString escapeMarkupCharacters(const QString& text);
