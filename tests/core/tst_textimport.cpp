/*
 * Tests TextImport::decode on bytes that other programs wrote. It covers plain and HTML text in
 * each encoding with and without a byte order mark, refusals of books, word-processor documents,
 * pictures and binary data, and UTF-8 with a few stray bytes that are read as Windows-1252 and
 * counted. The helpers build inputs: hand-written UTF-16 and UTF-32 encoders, the start of a
 * minimal zip, and fixture files read from disk. decode returns a Decoded whose ok and refusal
 * report whether it was refused, with text, strayBytes and firstStrayLine for the rest.
 * fromWindows1252 and the refusal texts are also checked directly.
 */
#include "testenv.h"

#include "core/textimport.h"

#include <QFile>
#include <QtTest>

// Bytes other programs wrote, read as they wrote them: refused before any
// decoding when they are not text, else by mark, declaration, strict UTF-8
// or Windows-1252.
namespace {

// Besides ASCII the sample holds é, an en dash, curly quotes and a euro sign, all of which
// Windows-1252 has, so every encoding row shows whether they came through.
const QString kSample = QStringLiteral("Grace café – “quoted” costs 5 €.");

// Reads a file from the folder given by QLY_OUTSIDE_FIXTURES; a missing file stops the whole run
// with qFatal rather than failing one row.
QByteArray fixture(const QString& name)
{
    QFile file(QStringLiteral(QLY_OUTSIDE_FIXTURES "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// Writes each UTF-16 code unit as two bytes in the order asked, with no mark; characters past
// U+FFFF come out as their two surrogate units, as QString holds them.
QByteArray utf16(const QString& text, bool littleEndian)
{
    QByteArray bytes;
    for (const QChar c : text) {
        const char hi = char(c.unicode() >> 8);
        const char lo = char(c.unicode() & 0xff);
        bytes += littleEndian ? QByteArray{&lo, 1} + QByteArray{&hi, 1}
                              : QByteArray{&hi, 1} + QByteArray{&lo, 1};
    }
    return bytes;
}

// Writes each code point as four bytes, most significant first, reversed for little-endian; toUcs4
// has already joined surrogate pairs.
QByteArray utf32(const QString& text, bool littleEndian)
{
    QByteArray bytes;
    for (const char32_t c : text.toUcs4()) {
        char b[4] = {char(c >> 24), char((c >> 16) & 0xff), char((c >> 8) & 0xff), char(c & 0xff)};
        if (littleEndian)
            std::reverse(b, b + 4);
        bytes += QByteArray(b, 4);
    }
    return bytes;
}

// A stored zip member at the start of a file, as EPUB and ODF begin.
QByteArray zipStart(const QByteArray& name, const QByteArray& data)
{
    // Local file header: the four-byte signature, then 22 zero bytes covering version, flags,
    // method 0 (stored), time, date, CRC and both sizes.
    QByteArray b("PK\x03\x04", 4);
    b += QByteArray(22, '\0');
    // Offsets 18 and 22 are the low bytes of the compressed and uncompressed sizes; one byte is
    // enough because every member built here is under 256 bytes.
    b[18] = char(data.size());
    b[22] = char(data.size());
    // Name length as two little-endian bytes, then a zero extra-field length, completing the
    // 30-byte header that comes before the name.
    b += char(name.size());
    b += char(0);
    b += QByteArray(2, '\0');
    // Name and data follow as a stored member has them, and a central-directory signature with
    // filler stands in for the rest of the archive.
    return b + name + data + QByteArray("PK\x01\x02 rest of the archive");
}

// A NUL, a replacement character or a leftover byte order mark in decoded text each show that the
// bytes were not read as their encoding meant.
bool hasStrayCharacters(const QString& text)
{
    return text.contains(QChar(0)) || text.contains(QChar(0xFFFD)) || text.contains(QChar(0xFEFF));
}

} // namespace

class TestTextImport : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestEnv::prepare(); }

    void decodes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("isHtml");
        QTest::addColumn<QString>("expected");

        const QByteArray utf8 = kSample.toUtf8();
        // kSample in Windows-1252, one byte per character; decoding it must give kSample back.
        const QByteArray w1252 = "Grace caf\xE9 \x96 \x93quoted\x94 costs 5 \x80.";
        // decode keeps line ends as they are, so the CRLF fixture's text keeps its CR LF pairs,
        // while the UTF-16 fixtures end in plain newlines.
        const QString crlfText = kSample + "\r\nSecond line.\r\n";
        QTest::newRow("UTF-8 without a mark") << utf8 << false << kSample;
        QTest::newRow("UTF-8 with a mark") << QByteArray("\xEF\xBB\xBF") + utf8 << false << kSample;
        QTest::newRow("UTF-16 LE with a mark")
            << QByteArray("\xFF\xFE") + utf16(kSample, true) << false << kSample;
        QTest::newRow("UTF-16 BE with a mark")
            << QByteArray("\xFE\xFF") + utf16(kSample, false) << false << kSample;
        // The UTF-32 LE mark begins with the UTF-16 LE mark, so this row shows that the four-byte
        // mark is told apart; the length is given because the literal holds NULs.
        QTest::newRow("UTF-32 LE with a mark")
            << QByteArray("\xFF\xFE\x00\x00", 4) + utf32(kSample, true) << false << kSample;
        QTest::newRow("UTF-32 BE with a mark")
            << QByteArray("\x00\x00\xFE\xFF", 4) + utf32(kSample, false) << false << kSample;
        // With a UTF-8 mark the declared windows-1252 is ignored, and the mark itself is dropped
        // from the text.
        QTest::newRow("the mark decides over a declaration")
            << QByteArray("\xEF\xBB\xBF<meta charset=\"windows-1252\">") + utf8 << true
            << "<meta charset=\"windows-1252\">" + kSample;
        QTest::newRow("Windows-1252 text") << w1252 << false << kSample;
        QTest::newRow("Windows-1252 in HTML without a declaration") << w1252 << true << kSample;
        // C0 AF is an overlong form, so the input falls back to Windows-1252 and each byte becomes
        // its own character.
        QTest::newRow("an overlong form is not UTF-8")
            << QByteArray("a\xC0\xAF") << false << QString::fromUtf8("a\xC3\x80\xC2\xAF");
        // ED A0 80 would encode a surrogate, which strict UTF-8 forbids, so it too reads as three
        // Windows-1252 characters.
        QTest::newRow("a surrogate is not UTF-8")
            << QByteArray("\xED\xA0\x80") << false
            << QString::fromUtf8("\xC3\xAD\xC2\xA0\xE2\x82\xAC");
        // A lead byte with no continuation at the end is not UTF-8, and with no valid sequence to
        // outvote it the text is read as Windows-1252.
        QTest::newRow("a cut sequence is not UTF-8")
            << QByteArray("caf\xC3") << false << QString::fromUtf8("caf\xC3\x83");
        QTest::newRow("four-byte UTF-8")
            << QByteArray("\xF0\x9F\x98\x80") << false << QString::fromUtf8("\xF0\x9F\x98\x80");
        // These five bytes have no Windows-1252 character and come out as code points of the same
        // value, not as U+FFFD.
        QTest::newRow("the five unassigned bytes")
            << QByteArray("\x81\x8D\x8F\x90\x9D") << false
            << QString(QChar(0x81)) + QChar(0x8D) + QChar(0x8F) + QChar(0x90) + QChar(0x9D);
        // In HTML a meta charset of windows-1252 wins over bytes that are valid UTF-8, so C3 A9
        // reads as two characters.
        QTest::newRow("meta charset windows-1252 over valid UTF-8")
            << QByteArray("<meta charset=\"windows-1252\">\xC3\xA9") << true
            << QString::fromUtf8("<meta charset=\"windows-1252\">\xC3\x83\xC2\xA9");
        // The same bytes with isHtml false ignore the tag and read as UTF-8.
        QTest::newRow("a declaration means nothing in text")
            << QByteArray("<meta charset=\"windows-1252\">\xC3\xA9") << false
            << QString::fromUtf8("<meta charset=\"windows-1252\">\xC3\xA9");
        // ISO-8859-1 is read as Windows-1252, so 0x93 and 0x94 become curly quotes rather than C1
        // controls.
        QTest::newRow("http-equiv iso-8859-1 reads 0x93 0x94 as quotes")
            << QByteArray("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; "
                          "charset=ISO-8859-1\">\x93q\x94")
            << true
            << "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=ISO-8859-1\">“q”";
        // A utf-16 declaration without a mark is not followed; the ASCII-compatible bytes read as
        // UTF-8.
        QTest::newRow("utf-16 declared without a mark reads as UTF-8")
            << QByteArray("<meta charset='utf-16'>") + utf8 << true
            << "<meta charset='utf-16'>" + kSample;
        // An unquoted charset value is read as well.
        QTest::newRow("another name Qt reads") << QByteArray("<meta charset=utf-8>") + utf8 << true
                                               << "<meta charset=utf-8>" + kSample;
        // 1,100 blanks push the declaration past the first 1,024 bytes, where it is not looked
        // for, so the bytes read as UTF-8.
        const QByteArray late = QByteArray(1100, ' ') + "<meta charset=\"windows-1252\">" + utf8;
        QTest::newRow("a declaration after 1,024 bytes is not read")
            << late << true << QString::fromUtf8(late);
        QTest::newRow("fixture: UTF-16 LE")
            << fixture("utf16le-bom.txt") << false << kSample + "\nSecond line.\n";
        QTest::newRow("fixture: UTF-16 BE")
            << fixture("utf16be-bom.txt") << false << kSample + "\nSecond line.\n";
        QTest::newRow("fixture: Windows-1252 with CRLF")
            << fixture("windows1252-crlf.txt") << false << crlfText;
        // Empty input is not refused and decodes to an empty string.
        QTest::newRow("empty") << QByteArray() << false << QString();
    }

    void decodes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, isHtml);
        QFETCH(QString, expected);
        const TextImport::Decoded decoded = TextImport::decode(bytes, isHtml);
        // If a row is refused, the failure message shows why.
        QVERIFY2(decoded.ok(), qPrintable(decoded.refusal));
        QCOMPARE(decoded.text, expected);
    }

    void declaredHtmlFixturesRead_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("meta charset") << "meta-windows1252.html";
        QTest::newRow("http-equiv") << "httpequiv-iso88591.html";
        QTest::newRow("UTF-16 with a mark") << "utf16-bom.html";
    }

    // These fixtures declare their encoding inside the file; each must contain kSample whole and
    // no NUL, U+FFFD or leftover mark.
    void declaredHtmlFixturesRead()
    {
        QFETCH(QString, name);
        const TextImport::Decoded decoded = TextImport::decode(fixture(name), true);
        QVERIFY2(decoded.ok(), qPrintable(decoded.refusal));
        QVERIFY2(decoded.text.contains(kSample), qPrintable(decoded.text));
        QVERIFY(!hasStrayCharacters(decoded.text));
    }

    void refuses_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("isHtml");
        QTest::addColumn<QString>("reason");

        // Reasons are fetched from TextImport, so these rows compare against the same texts that
        // refusalTexts pins down.
        const QString book = TextImport::bookReason();
        const QString processor = TextImport::wordProcessorReason();
        const QString notText = TextImport::notTextReason();
        QTest::newRow("PDF") << QByteArray("%PDF-1.7\n%\xE2\xE3") << false << book;
        // EPUB is told from other zips by its mimetype member, and it is refused as a book even
        // when isHtml is true.
        QTest::newRow("EPUB") << zipStart("mimetype", "application/epub+zip") << false << book;
        QTest::newRow("EPUB as .html")
            << zipStart("mimetype", "application/epub+zip") << true << book;
        // A zip whose first member is something other than an EPUB mimetype, such as
        // [Content_Types].xml or an OpenDocument spreadsheet mimetype, gets the word-processor
        // reason.
        QTest::newRow("another zip")
            << zipStart("[Content_Types].xml", "<Types/>") << false << processor;
        QTest::newRow("an OpenDocument spreadsheet")
            << zipStart("mimetype", "application/vnd.oasis.opendocument.spreadsheet") << false
            << processor;
        QTest::newRow("older .doc")
            << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") << false << processor;
        QTest::newRow("RTF") << QByteArray("{\\rtf1\\ansi Grace}") << false << processor;
        QTest::newRow("PNG") << QByteArray("\x89PNG\r\n\x1A\n") << false << notText;
        QTest::newRow("JPEG") << QByteArray("\xFF\xD8\xFF\xE0") << false << notText;
        QTest::newRow("GIF") << QByteArray("GIF89a") << false << notText;
        // One NUL in otherwise plain text is enough to refuse it; the length 13 keeps the NUL in
        // the array.
        QTest::newRow("a NUL byte") << QByteArray("Grace\0abounds", 13) << false << notText;
        // UTF-16 without a mark has a NUL beside each ASCII letter and is refused, unlike the
        // XML-declared UTF-16 rows in strayBytesReadAsWindows1252, which decode.
        QTest::newRow("UTF-16 without a mark") << utf16("Grace", true) << false << notText;
        // The NUL check applies after a UTF-8 mark too.
        QTest::newRow("a NUL after a UTF-8 mark")
            << QByteArray("\xEF\xBB\xBFG\0", 5) << false << notText;
        QTest::newRow("an unknown charset")
            << QByteArray("<meta charset=\"x-unheard-of-8\">Grace") << true
            << TextImport::unknownCharsetReason("x-unheard-of-8");
        // A 60-character name is quoted cut to 40 characters and an ellipsis; the expected text is
        // written out so the template is pinned as well.
        const QString longName(60, QLatin1Char('x'));
        QTest::newRow("a long unknown name is cut")
            << ("<meta charset=" + longName.toLatin1() + ">") << true
            << QString("It declares the character set \"%1\", which cannot be read. Save it as "
                       "UTF-8 in the program that made it, then open it again.")
                   .arg(QString(40, QLatin1Char('x')) + QChar(0x2026));
    }

    void refuses()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, isHtml);
        QFETCH(QString, reason);
        const TextImport::Decoded decoded = TextImport::decode(bytes, isHtml);
        QCOMPARE(decoded.refusal, reason);
        // A refused input leaves no text.
        QVERIFY(decoded.text.isEmpty());
    }

    void refusalTexts()
    {
        // The exact wording is pinned here, so any change to a message has to be made in this test
        // too.
        QCOMPARE(TextImport::bookReason(),
                 QString("It is a PDF or EPUB book: add it to My Library to read it."));
        QCOMPARE(TextImport::wordProcessorReason(),
                 QString("It is a word-processor document in a format that cannot be opened as a "
                         "sermon. Save it as OpenDocument Text (.odt) in the program that made "
                         "it, then open that file."));
        QCOMPARE(TextImport::notTextReason(),
                 QString("It is not a text, HTML or OpenDocument (.odt) file."));
        QCOMPARE(TextImport::unknownCharsetReason("koi9"),
                 QString("It declares the character set \"koi9\", which cannot be read. Save it "
                         "as UTF-8 in the program that made it, then open it again."));
    }

    void otherProgramsFilesAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("docx") << "tracked.docx" << TextImport::wordProcessorReason();
        QTest::newRow("pdf") << "tracked.pdf" << TextImport::bookReason();
        QTest::newRow("epub") << "tracked.epub" << TextImport::bookReason();
        QTest::newRow("unknown charset")
            << "unknown-charset.html" << TextImport::unknownCharsetReason("x-unheard-of-8");
    }

    void otherProgramsFilesAreRefused()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QCOMPARE(TextImport::decode(fixture(name), true).refusal, reason);
        // With isHtml false the .html fixture's charset declaration is not read, so it decodes
        // without refusal; the other fixtures are refused either way.
        QCOMPARE(TextImport::decode(fixture(name), false).refusal,
                 name.endsWith(".html") ? QString() : reason);
    }

    // UTF-8 with a few bytes that are not: read as UTF-8, those bytes as
    // their Windows-1252 characters, counted, the first's line given; a
    // text that is not mostly UTF-8 is Windows-1252 as before.
    void strayBytesReadAsWindows1252_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("isHtml");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<qint64>("stray");
        // line is 1-based; 0 goes with a stray count of 0, including when the whole text was read
        // as Windows-1252.
        QTest::addColumn<qint64>("line");

        const QString greek = QString::fromUtf8("Χάρις ὑμῖν καὶ εἰρήνη");
        const QString hebrew = QString::fromUtf8("שלום עליכם");
        QTest::newRow("Greek and Hebrew with one 0x93")
            << (greek.toUtf8() + "\n" + hebrew.toUtf8() + "\n\x93quoted") << false
            << greek + "\n" + hebrew + "\n\u201Cquoted" << qint64(1) << qint64(3);
        QTest::newRow("two accents and one stray")
            << QByteArray("Caf\xC3\xA9, na\xC3\xAFve \x93ok") << false
            << QString::fromUtf8("Café, naïve “ok") << qint64(1) << qint64(1);
        // The Windows-1252 "É”" (C9 94) is a valid UTF-8 sequence by chance:
        // two sequences, two stray bytes (the ellipsis and the opening
        // quote), a tie, read as Windows-1252.
        QTest::newRow("a tie is Windows-1252")
            << QByteArray("Caf\xC3\xA9\x85 \x93"
                          "CAF\xC9\x94")
            << false << QString::fromUtf8("CafÃ©… “CAFÉ”") << qint64(0) << qint64(0);
        // Plain ASCII has no valid multibyte sequence, so the two stray bytes are not outvoted,
        // the text is Windows-1252 and nothing is counted.
        QTest::newRow("ASCII and one 0x93")
            << QByteArray("plain \x93words\x94") << false << QString::fromUtf8("plain “words”")
            << qint64(0) << qint64(0);
        // C9 A0 happens to be valid UTF-8, but one sequence against several stray bytes leaves the
        // text Windows-1252.
        QTest::newRow("French in Windows-1252, valid by chance once")
            << QByteArray("\xC9\xA0t\xE9 \xE0 l'\xE9"
                          "cole, \xAB caf\xE9 \xBB")
            << false << QString::fromUtf8("É\u00A0té à l'école, « café »") << qint64(0)
            << qint64(0);
        QTest::newRow("a sequence cut at the end")
            << QByteArray("Caf\xC3\xA9\nna\xC3\xAFve\ncut \xC3") << false
            << QString::fromUtf8("Café\nnaïve\ncut Ã") << qint64(1) << qint64(3);
        QTest::newRow("an overlong form is stray")
            << QByteArray("\xC3\xA9\xC3\xA8\xC3\xAA \xC0\xAF") << false
            << QString::fromUtf8("éèê À¯") << qint64(2) << qint64(1);
        QTest::newRow("lines by CR LF and CR")
            << QByteArray("\xC3\xA9\r\n\xC3\xA8\r\x93") << false << QString::fromUtf8("é\r\nè\r“")
            << qint64(1) << qint64(3);
        QTest::newRow("declared UTF-8 HTML")
            << QByteArray("<meta charset=\"utf-8\"><p>\xCE\xB1\xCE\xB2\xCE\xB3 \x93q\x94</p>")
            << true << QString::fromUtf8("<meta charset=\"utf-8\"><p>αβγ “q”</p>") << qint64(2)
            << qint64(1);
        // In HTML an XML declaration's encoding is used over a later meta charset, so the valid C3
        // A9 reads as two ISO-8859-1 characters and nothing is stray.
        QTest::newRow("the XML declaration decides over <meta>")
            << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                          "<meta charset=\"utf-8\"/><p>\xC3\xA9</p>")
            << true
            << QString::fromUtf8("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                                 "<meta charset=\"utf-8\"/><p>Ã©</p>")
            << qint64(0) << qint64(0);
        // UTF-16 that begins with an XML declaration decodes without a mark, little-endian as HTML
        // and big-endian as plain text.
        QTest::newRow("UTF-16 XHTML without a mark")
            << utf16("<?xml version=\"1.0\"?><p>\u00E9t\u00E9</p>", true) << true
            << QString::fromUtf8("<?xml version=\"1.0\"?><p>été</p>") << qint64(0) << qint64(0);
        QTest::newRow("UTF-16 BE without a mark")
            << utf16("<?xml version=\"1.0\"?><p>x</p>", false) << false
            << QString("<?xml version=\"1.0\"?><p>x</p>") << qint64(0) << qint64(0);
    }

    void strayBytesReadAsWindows1252()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, isHtml);
        QFETCH(QString, expected);
        QFETCH(qint64, stray);
        QFETCH(qint64, line);
        const TextImport::Decoded decoded = TextImport::decode(bytes, isHtml);
        QVERIFY2(decoded.ok(), qPrintable(decoded.refusal));
        QCOMPARE(decoded.text, expected);
        QCOMPARE(decoded.strayBytes, stray);
        QCOMPARE(decoded.firstStrayLine, line);
    }

    void strayFixture()
    {
        const TextImport::Decoded decoded = TextImport::decode(fixture("utf8-stray.txt"), false);
        QVERIFY(decoded.ok());
        QCOMPARE(decoded.strayBytes, qint64(1));
        QCOMPARE(decoded.firstStrayLine, qint64(3));
        QVERIFY2(decoded.text.contains(QString::fromUtf8("Καλημέρα")), qPrintable(decoded.text));
        QVERIFY(decoded.text.contains(QString::fromUtf8("שלום")));
        QVERIFY(decoded.text.contains(QString::fromUtf8("\u201CCafé\u201D")));
        QVERIFY(!hasStrayCharacters(decoded.text));
    }

    void windows1252TableIsWhole()
    {
        // Byte 0 is left out, so index b - 1 holds byte b's character.
        QByteArray all;
        for (int b = 1; b < 256; ++b)
            all += char(b);
        const QString text = TextImport::fromWindows1252(all);
        QCOMPARE(text.size(), 255);
        // ASCII and 0xA0 to 0xFF map to the same code point, and each byte from 0x80 to 0x9F must
        // map to something other than U+FFFD or NUL.
        for (int b = 1; b < 256; ++b) {
            const ushort u = text.at(b - 1).unicode();
            if (b < 0x80 || b >= 0xA0)
                QCOMPARE(u, ushort(b));
            else
                QVERIFY2(u != 0xFFFD && u != 0, qPrintable(QString::number(b, 16)));
        }
        // Three spot checks at the start, middle and end of the 0x80 to 0x9F block.
        QCOMPARE(text.at(0x80 - 1), QChar(0x20AC));
        QCOMPARE(text.at(0x96 - 1), QChar(0x2013));
        QCOMPARE(text.at(0x9F - 1), QChar(0x0178));
    }

    // The largest text file a sermon may come from, decoded whole, with the
    // one non-ASCII byte at its very end deciding the encoding.
    void largestFileDecodesWhole()
    {
        // 16 MiB less one byte of 'a', with a newline at every 80th byte; the 0xE9 added below
        // makes exactly 16 MiB.
        QByteArray bytes(16 * 1024 * 1024 - 1, 'a');
        // Starting at 79 gives lines of 79 letters, each followed by a newline.
        for (qsizetype i = 79; i < bytes.size(); i += 80)
            bytes[i] = '\n';
        // The lone 0xE9 is not UTF-8 and no valid sequence outvotes it, so the whole file is
        // Windows-1252 and the byte reads as U+00E9.
        bytes += '\xE9';
        const TextImport::Decoded decoded = TextImport::decode(bytes, false);
        QVERIFY(decoded.ok());
        // Windows-1252 gives one character per byte, so the text length equals the byte count,
        // 16,777,216.
        QCOMPARE(decoded.text.size(), bytes.size());
        QCOMPARE(decoded.text.back(), QChar(0xE9));
        QVERIFY(!hasStrayCharacters(decoded.text));
    }
};

QTEST_MAIN(TestTextImport)
#include "tst_textimport.moc"
