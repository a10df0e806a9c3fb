#pragma once

#include <QByteArray>
#include <QString>

// Text and HTML written by other programs, turned from the bytes of a file
// into text: by its byte order mark (or "<?" written in UTF-16), by the
// character set an HTML or XHTML file declares, as UTF-8 when it is that,
// also when a few bytes in it are not (each read as its Windows-1252
// character), else as Windows-1252, the encoding such files most often have
// when they are none of these. Files that are not text at all (books,
// word-processor documents, pictures) are refused before anything is
// decoded. One linear pass over the bytes.
namespace TextImport {

struct Decoded {
    QString text;    // the text, without its byte order mark
    QString refusal; // why the file is not read as text; empty when it is
    // Read as UTF-8 but for these bytes, each taken as its Windows-1252
    // character; 0 when the text is all one encoding.
    qint64 strayBytes = 0;
    // The line (counted from 1) of the first such byte; 0 without one.
    qint64 firstStrayLine = 0;
    bool ok() const { return refusal.isEmpty(); }
};

// The file's bytes as text; `isHtml` lets a declared character set decide:
// an XML declaration at the very start, else a <meta> in the first 1,024
// bytes. A declared UTF-8 is read as an undeclared file is.
Decoded decode(const QByteArray& bytes, bool isHtml);

// True when the bytes are UTF-8 as the standard allows it: no overlong
// forms, no surrogates, nothing above U+10FFFF, no sequence cut short.
bool isStrictUtf8(const QByteArray& bytes);

// Windows-1252 through its own table; the five bytes it leaves unassigned
// become the C1 controls of the same value.
QString fromWindows1252(const QByteArray& bytes);

// The character set an HTML file declares in its first 1,024 bytes
// (<meta charset> or the Content-Type of http-equiv), as written; empty
// when it declares none.
QString declaredCharset(const QByteArray& bytes);
// The encoding an XML declaration at the very start of the bytes names, as
// written; empty without a declaration or without an encoding in it.
QString xmlDeclaredEncoding(const QByteArray& bytes);

// The refusal reasons.
QString bookReason();
QString wordProcessorReason();
QString unknownCharsetReason(const QString& declared);
QString notTextReason();

} // namespace TextImport
