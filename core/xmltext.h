#pragma once

#include <QString>

class QXmlStreamWriter;

// Text written into XML files the program keeps. XML 1.0 forbids most C0
// control characters, U+FFFE, U+FFFF and lone surrogates; Qt's writer refuses
// the whole document over one of them, so they are dropped before writing.
namespace XmlText {

// The text without the characters XML 1.0 forbids.
QString withoutForbidden(const QString& text);

// Writes character data so that it reads back exactly: forbidden characters
// dropped, carriage returns as character references (a reader turns a literal
// one into a line feed).
void writeCharacters(QXmlStreamWriter& writer, const QString& text);

// An attribute with forbidden characters dropped (the writer itself escapes
// line breaks and tabs in attributes).
void writeAttribute(QXmlStreamWriter& writer, const QString& name, const QString& value);

} // namespace XmlText
