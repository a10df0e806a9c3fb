#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// What the document reader shows while and after an outside program reads a
// document, and how it reads an EPUB's table of contents.
namespace DocumentPages {

QString extractingPdfHtml();
QString loadingEpubHtml();
QString pdfErrorHtml();
QString epubErrorHtml();
// The program could not be started (not beside the program, not on the
// search path, or not runnable): the error page with the program named.
QString pdfToolMissingHtml(const QString& program);
QString epubToolMissingHtml(const QString& program);
// The feature titles of the error pages.
QString pdfHeading();  // "PDF Viewing Error"
QString epubHeading(); // "EPUB Loading Error"
// The page shown when a document's text passes its budget: the feature's
// title and a reason naming the file (escaped) and the limit.
QString tooLargeHtml(const QString& heading, const QString& fileName, qint64 budgetBytes);
// A program that read the file ran past its time limit and was stopped:
// "Reading "name" took longer than 60 seconds and was stopped."
QString tooSlowHtml(const QString& heading, const QString& fileName, int limitMs);
// The page shown when an EPUB's HTML is nested deeper than a view can lay
// out in reasonable time: the EPUB error title and the file's name (escaped).
QString tooDeepHtml(const QString& fileName);
// The page of a document that is not where its tab was saved: the file's
// name and where it was looked for (both escaped).
QString notFoundHtml(const QString& fileName, const QString& shownPath);
// pdftotext's output as a page: escaped, white space kept.
QString pdfTextHtml(const QString& text);
// A PDF that needs a password: "PDF Viewing Error" and why, the file named.
QString pdfPasswordHtml(const QString& fileName);
// A PDF whose pages are pictures, without a character of text.
QString scannedPdfHtml(const QString& fileName);
// True when the text holds a character that shows: not white space, not a
// control or format character.
bool hasVisibleText(QStringView text);

// A copy-protected book: "Protected Book" and why its pages are not shown.
QString protectedBookHtml(const QString& fileName);
// The two font obfuscations EPUB allows: fonts only, so a book whose
// encryption.xml names nothing else shows its text.
QString idpfFontObfuscation();  // "http://www.idpf.org/2008/embedding"
QString adobeFontObfuscation(); // "http://ns.adobe.com/pdf/enc#RC"
// Whether an EPUB's META-INF/encryption.xml protects its content: an
// EncryptedData whose own EncryptionMethod names an Algorithm other than
// the font obfuscations. A method inside KeyInfo (the key's), or one
// without an Algorithm, counts for nothing; a malformed file counts what
// was read before the error; an empty one protects nothing.
bool isCopyProtected(const QByteArray& encryptionXml);

// The uncompressed sizes of an archive's members whose names end with
// ".html" or ".xhtml" (as unzip matches "*.html" and "*.xhtml": with case),
// in archive order, as "unzip -l" lists them. False when the listing could
// not be read.
bool pageMemberSizes(const QByteArray& listing, QList<qint64>* sizes);
// unzip's pages output decoded member by member (TextImport, each as
// HTML), cut by `sizes`; a member that is not text is left out and logged.
// When the sizes do not add up to the output, or there are none, the
// output is decoded once, whole. Empty when nothing could be decoded.
QString decodePages(const QByteArray& output, const QList<qint64>& sizes);

// "Page %1 of %2" with the page counted from 1.
QString pageLabel(int pageIndex, int pageCount);

// The name the AI is given for a document: its complete base name with "_"
// and "-" as blanks.
QString documentName(const QString& filePath);

// One entry of an EPUB's contents (".ncx").
struct ContentsEntry {
    QString label;
    QString anchor; // the part of the target after its last "#"; empty without one
    bool hasAnchor = false;
};
// Every "navLabel" text in file order, each with the "src" of the next
// "content" element. Broken XML ends the reading, keeping what was found.
QList<ContentsEntry> parseNcx(const QByteArray& xml);

// One entry of a PDF's outline as pdftohtml writes it.
struct OutlineEntry {
    int level = 0;  // 0 at the top
    QString title;  // one bounded line
    int page = 0;   // counted from 1; 0 when the entry names no page
};
// The entries of the outline pdftohtml's XML output holds, in order. Only
// what follows the last "</page>" line is read (the page before it may be
// broken XML: font names are written there unescaped, in any encoding),
// as UTF-8 with bad bytes replaced; broken XML ends the reading, keeping
// what was found.
QList<OutlineEntry> parsePdfOutline(const QByteArray& output);

// The entries a contents list shows, at most maxEntries: past it the
// deepest levels go first, as long as every level that is kept fits whole
// (a book's chapters stay when its verses do not), then the list is cut.
struct BoundedOutline {
    QList<OutlineEntry> shown;
    qsizetype leftOut = 0;
};
BoundedOutline boundOutline(const QList<OutlineEntry>& entries, qsizetype maxEntries);

// A contents row: three blanks per level, at most eight levels, then the
// title.
QString outlineRow(const OutlineEntry& entry);

} // namespace DocumentPages
