// The pure rules of sync: which paths never sync, which may be written, which
// names every system can hold, conflict names and the payload format.

#include "sync/syncengine.h"
#include "sync/syncpathrules.h"
#include "sync/syncpayload.h"
#include "testenv.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>
#include <QtTest>

// Each pair of a slot ending in _data and the slot of the same name without it forms a data-driven
// Qt Test case. The data slot declares columns and adds rows, and the test slot then runs once per
// row, reading that row's values with QFETCH. The other slots run once each.
class TestSyncEngineRules : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls initTestCase once before any test slot, so whatever TestEnv::prepare sets up
    // is in place for every row below.
    void initTestCase() { TestEnv::prepare(); }

    // In these rows, the name must match the rule's case only loosely: Cache, this-computer.ini,
    // .tmp, .part and desktop.ini match in any case. The dot, tilde and lock rules look at the
    // last name of the path only.
    void excluded_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("excluded");
        QTest::newRow("cache") << "Cache/tts/a.wav" << true;
        QTest::newRow("cache any case") << "cache/tts/a.wav" << true;
        // The folder's own name is not excluded; only paths below it are.
        QTest::newRow("cache folder name only") << "Cache" << false;
        QTest::newRow("this computer") << "Settings/this-computer.ini" << true;
        QTest::newRow("this computer any case") << "SETTINGS/This-Computer.INI" << true;
        QTest::newRow("settings") << "Settings/settings.ini" << false;
        QTest::newRow("this computer elsewhere") << "Notes/this-computer.ini" << false;
        QTest::newRow("dot file") << "Notes/.hidden" << true;
        QTest::newRow("office lock") << "~$notes.docx" << true;
        QTest::newRow("backup") << "notes.docx~" << true;
        QTest::newRow("tmp") << "a.TMP" << true;
        QTest::newRow("part") << "video.Part" << true;
        // A save's temporary file is caught twice, by its leading dot and by its .tmp ending;
        // either rule alone would exclude it.
        QTest::newRow("a save's temporary file") << "Sermons/.qly-a1B2c3.tmp" << true;
        QTest::newRow("thumbs") << "Thumbs.db" << true;
        QTest::newRow("desktop.ini") << "Sermons/DESKTOP.INI" << true;
        QTest::newRow("ds_store") << "folder/.DS_Store" << true;
        // The leading-dot rule tests only the file's own name. A file whose name has no leading
        // dot stays in sync even inside a dot folder.
        QTest::newRow("file in dot folder") << ".git/config" << false;
        // A tilde counts only as the last character; in the middle of a name it is ordinary.
        QTest::newRow("tilde inside") << "a~b.txt" << false;
        QTest::newRow("plain") << "Sermons/Easter.odt" << false;
    }
    // QFETCH looks up the column by name and needs the same type that addColumn declared. A
    // mismatch fails the row at run time, not at compile time.
    void excluded()
    {
        QFETCH(QString, path);
        QFETCH(bool, excluded);
        QCOMPARE(isExcludedSyncPath(path), excluded);
    }

    // A safe path is relative, uses only forward slashes, is not empty, and has no empty, "." or
    // ".." part. The rows check each of these conditions on its own.
    void safe_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("safe");
        QTest::newRow("plain") << "a/b.c" << true;
        QTest::newRow("single") << "notes.txt" << true;
        QTest::newRow("dot dot") << "a/../b" << false;
        QTest::newRow("leading dot dot") << "../x" << false;
        QTest::newRow("dot") << "./a" << false;
        QTest::newRow("empty part") << "a//b" << false;
        QTest::newRow("trailing slash") << "a/" << false;
        QTest::newRow("absolute") << "/a" << false;
        // A drive letter fails here, even though the path after it uses forward slashes.
        QTest::newRow("drive") << "D:/a" << false;
        QTest::newRow("backslash") << "a\\b" << false;
        QTest::newRow("empty") << "" << false;
        // Dots inside a name are allowed. Only a part that is exactly "." or ".." fails.
        QTest::newRow("dots in a name") << "a/..b/c..d" << true;
    }
    void safe()
    {
        QFETCH(QString, path);
        QFETCH(bool, safe);
        QCOMPARE(isSafeRelativePath(path), safe);
    }

    // These rows follow the Windows naming rules: reserved device names in any case and in any
    // folder, a trailing dot or space on any part, control characters, and the characters : * ? "
    // < > | are all refused.
    void portable_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("portable");
        QTest::newRow("plain") << "Sermons/Easter 2024.odt" << true;
        QTest::newRow("CON") << "CON" << false;
        QTest::newRow("com1.txt") << "a/com1.txt" << false;
        QTest::newRow("Lpt9.log") << "Lpt9.log" << false;
        QTest::newRow("aux in folder") << "Aux/x.txt" << false;
        // Only the text before the first dot is compared with the reserved list, so nul.tar.gz is
        // refused just like nul.txt.
        QTest::newRow("nul.tar.gz") << "nul.tar.gz" << false;
        // Only COM and LPT followed by a single digit from 1 to 9 are reserved. That is why com10
        // and com0 pass, and console passes because the whole name is compared rather than its
        // first three letters.
        QTest::newRow("com10") << "com10" << true;
        QTest::newRow("console") << "console" << true;
        QTest::newRow("com0") << "com0" << true;
        QTest::newRow("trailing dot") << "name." << false;
        // A trailing space on a folder part fails the path just as it would on the last name.
        QTest::newRow("trailing space") << "folder /a" << false;
        QTest::newRow("question mark") << "why?.txt" << false;
        QTest::newRow("tab") << "a\tb" << false;
        QTest::newRow("line break") << "a\nb" << false;
        QTest::newRow("colon") << "a:b" << false;
        QTest::newRow("pipe") << "a|b" << false;
        QTest::newRow("quote") << "a\"b" << false;
        QTest::newRow("angle") << "a<b>" << false;
        QTest::newRow("star") << "a*" << false;
        // Non-ASCII letters and the en dash are portable; only the listed ASCII characters and
        // control characters are refused.
        QTest::newRow("unicode") << QString::fromUtf8("Predigten/Röm 8 – Hoffnung.odt") << true;
    }
    void portable()
    {
        QFETCH(QString, path);
        QFETCH(bool, portable);
        QCOMPARE(isPortableName(path), portable);
    }

    // A server file name must be exactly 43 characters long and use only letters, digits, '-' and
    // '_'. One character fewer or one more fails.
    void serverNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("43 chars") << QString(43, QLatin1Char('A')) << true;
        // leftJustified pads the short text to 43 characters with 'z'. Each row therefore differs
        // from a valid name only in the characters it tests.
        QTest::newRow("url alphabet") << QString("abcXYZ019-_").leftJustified(43, QLatin1Char('z')) << true;
        QTest::newRow("42 chars") << QString(42, QLatin1Char('A')) << false;
        QTest::newRow("44 chars") << QString(44, QLatin1Char('A')) << false;
        QTest::newRow("dot dot") << "../x" << false;
        QTest::newRow("slash") << QString("a/b").leftJustified(43, QLatin1Char('z')) << false;
        QTest::newRow("plus") << QString("a+b").leftJustified(43, QLatin1Char('z')) << false;
        QTest::newRow("percent") << QString("%2F").leftJustified(43, QLatin1Char('z')) << false;
        QTest::newRow("empty") << "" << false;
    }
    void serverNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QCOMPARE(isServerFileName(name), valid);
    }

    // The expected names show the pattern. The bracket goes after the base name, which ends at the
    // first dot of the last path part: Easter.2024.odt splits into Easter and .2024.odt. The stamp
    // is date plus hours.minutes. A counter of 1 is left out.
    void conflictNames_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("counter");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two dots") << "Sermons/Easter.2024.odt" << "PC-1" << 1
                                  << "Sermons/Easter (conflict from PC-1 2024-03-31 10.15).2024.odt";
        QTest::newRow("counter 2") << "Sermons/Easter.2024.odt" << "PC-1" << 2
                                   << "Sermons/Easter (conflict from PC-1 2024-03-31 10.15 2).2024.odt";
        QTest::newRow("counter 3") << "a.txt" << "PC-1" << 3
                                   << "a (conflict from PC-1 2024-03-31 10.15 3).txt";
        // With no dot, the bracket goes at the end of the name, and no folder prefix is added.
        QTest::newRow("no dot, no folder") << "README" << "PC-1" << 1
                                           << "README (conflict from PC-1 2024-03-31 10.15)";
        // A trailing dot belongs to neither side and is dropped, so the copy does not end in a
        // dot, which would not be portable.
        QTest::newRow("trailing dot") << "Notes/draft." << "PC-1" << 1
                                      << "Notes/draft (conflict from PC-1 2024-03-31 10.15)";
        QTest::newRow("label cleaned") << "a.txt" << "my\\pc/:*?\"<>|x" << 1
                                       << "a (conflict from my-pc--------x 2024-03-31 10.15).txt";
        // Percent signs in the path or the label are copied literally. If they were read as
        // QString::arg placeholders, %1 and %2 would be replaced by other text.
        QTest::newRow("percent in names") << "%1.txt" << "%2" << 1
                                          << "%1 (conflict from %2 2024-03-31 10.15).txt";
    }
    void conflictNames()
    {
        QFETCH(QString, path);
        QFETCH(QString, label);
        QFETCH(int, counter);
        QFETCH(QString, expected);
        // The seconds (42) do not show in any expected name. The stamp stops at minutes and uses a
        // dot, because a colon is not portable.
        const QDateTime time(QDate(2024, 3, 31), QTime(10, 15, 42));
        // A limit of 255 bytes leaves room in every row above, so no part is cut here.
        QCOMPARE(conflictCopyCandidate(path, label, time, counter, 255), expected);
    }

    // A conflict copy beside a long name still fits the file system's name
    // limit: the base name gives way first, then the part of the suffix
    // before its last dot; the bracketed part and the last extension stay.
    void conflictNamesFit_data()
    {
        // The byte limit applies to the last path part only. In the 230-byte rows the Sermons/
        // prefix does not count toward 255.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("counter");
        QTest::addColumn<int>("maxBytes");
        QTest::addColumn<QString>("expected"); // empty: only the rules are checked
        // Each of the 76 characters takes 3 bytes in UTF-8, so the base alone is 228 bytes. Any
        // cut must land between characters.
        const QString korean = QString::fromUtf8("설교").repeated(38); // 76 characters
        QTest::newRow("short name unchanged")
            << "Sermons/Easter.2024.odt"
            << "PC-1" << 1 << 255
            << "Sermons/Easter (conflict from PC-1 2024-03-31 10.15).2024.odt";
        // The bracket " (conflict from PC-1 2024-03-31 10.15)" is 38 bytes long. 226 + 38 + 4 =
        // 268 is over 255 by 13, so the base is cut to 213 a's, and 213 + 38 + 4 = 255.
        QTest::newRow("230 ASCII bytes")
            << "Sermons/" + QString(226, 'a') + ".txt"
            << "PC-1" << 1 << 255
            << "Sermons/" + QString(213, 'a') + " (conflict from PC-1 2024-03-31 10.15).txt";
        // A counter of 12 adds " 12" to the bracket, making it 41 bytes. 226 + 41 + 4 = 271, so
        // the base drops to 210: 210 + 41 + 4 = 255.
        QTest::newRow("230 ASCII bytes, counter 12")
            << QString(226, 'a') + ".txt"
            << "PC-1" << 12 << 255
            << QString(210, 'a') + " (conflict from PC-1 2024-03-31 10.15 12).txt";
        QTest::newRow("76 Korean characters") << korean + ".odt"
                                              << "PC-1" << 1 << 255 << QString();
        QTest::newRow("Korean label")
            << korean + ".odt" << QString::fromUtf8("목사님의 컴퓨터") << 1 << 255 << QString();
        // The base is the single letter a, so it cannot give enough. The long .bbb… part before
        // .odt has to shrink instead, while .odt stays.
        QTest::newRow("early dot, long suffix") << "Notes/a." + QString(240, 'b') + ".odt"
                                                << "PC-1" << 1 << 255 << QString();
        QTest::newRow("early dot, long suffix, long base")
            << QString(100, 'n') + "." + QString(140, 'b') + ".tar.gz"
            << "PC-1" << 1 << 255 << QString();
        // The label is cut to its first 40 characters even when the name is short.
        QTest::newRow("100-character label")
            << "a.txt" << QString(100, 'L') << 1 << 255
            << "a (conflict from " + QString(40, 'L') + " 2024-03-31 10.15).txt";
        QTest::newRow("100-character label, long name")
            << QString(250, 'x') + ".md" << QString(100, 'L') << 1 << 255 << QString();
        // Each emoji is 4 bytes in UTF-8 and two UTF-16 units. With a limit of 143, 143 − 38 − 4 =
        // 101 bytes are left for the base. A cut at byte 101 would split the 26th emoji, so only
        // whole emoji may remain.
        QTest::newRow("emoji kept whole") << QString::fromUtf8("🙂").repeated(60) + ".txt"
                                          << "PC-1" << 1 << 143 << QString();
        // A copy of a copy keeps the first copy's bracketed part whole (the
        // dots of its time stamp do not end the base name); when the name is
        // too long, the text before it gives way.
        QTest::newRow("copy of a copy")
            << "Sermons/Easter (conflict from vm 2024-03-31 10.14).2024.odt"
            << "vm" << 1 << 255
            << "Sermons/Easter (conflict from vm 2024-03-31 10.14) (conflict from vm 2024-03-31 "
               "10.15).2024.odt";
        // The old bracket stays inside the base and is not cut. The new bracket with counter 2 is
        // 40 bytes long. 200 + 38 + 40 + 4 = 282 is over by 27, so 200 a's become 173.
        QTest::newRow("copy of a long copy")
            << QString(200, 'a') + " (conflict from PC-1 2024-03-31 10.15).txt"
            << "PC-1" << 2 << 255
            << QString(173, 'a')
                   + " (conflict from PC-1 2024-03-31 10.15) (conflict from PC-1 2024-03-31 10.15 "
                     "2).txt";
        // 7 + 38 + 4 = 49 bytes fits within 50, so the name is unchanged.
        QTest::newRow("small limit")
            << "Notes/Predigt.txt"
            << "PC-1" << 1 << 50 << "Notes/Predigt (conflict from PC-1 2024-03-31 10.15).txt";
        // With a limit of 45, only 45 − 38 − 4 = 3 bytes remain for the base, so Predigt becomes
        // Pre.
        QTest::newRow("smaller limit")
            << "Notes/Predigt.txt"
            << "PC-1" << 1 << 45 << "Notes/Pre (conflict from PC-1 2024-03-31 10.15).txt";
    }
    // Rows with an expected name are compared exactly. Every row, including the ones without one,
    // must also pass the checks below.
    void conflictNamesFit()
    {
        QFETCH(QString, path);
        QFETCH(QString, label);
        QFETCH(int, counter);
        QFETCH(int, maxBytes);
        QFETCH(QString, expected);
        const QDateTime time(QDate(2024, 3, 31), QTime(10, 15, 42));
        const QString copy = conflictCopyCandidate(path, label, time, counter, maxBytes);
        if (!expected.isEmpty())
            QCOMPARE(copy, expected);

        // When there is no slash, lastIndexOf returns −1. The folder is then empty and the
        // original name is the whole path.
        const int slash = path.lastIndexOf('/');
        const QString folder = path.left(slash + 1);
        const QString original = path.mid(slash + 1);
        QVERIFY(copy.startsWith(folder));
        const QString name = copy.mid(folder.size());
        const QByteArray bytes = name.toUtf8();
        // On failure, the message shows the actual byte count.
        QVERIFY2(bytes.size() <= maxBytes, qPrintable(QString::number(bytes.size())));
        // Whole characters: nothing was cut inside a UTF-8 sequence or a
        // surrogate pair.
        QVERIFY(!name.contains(QChar::ReplacementCharacter));
        // If a cut had split a UTF-8 sequence or a surrogate pair, this decode would not give back
        // the same text.
        QCOMPARE(QString::fromUtf8(bytes), name);
        QVERIFY(isPortableName(copy));
        // This rebuilds the bracket the copy must contain, from the cleaned label capped at 40
        // characters. The counter is shown only from 2 on.
        QString shownLabel = conflictDeviceLabel(label);
        shownLabel.truncate(40);
        const QString conflict =
            QStringLiteral(" (conflict from %1 2024-03-31 10.15%2)")
                .arg(shownLabel, counter < 2 ? QString() : QStringLiteral(" %1").arg(counter));
        QVERIFY2(name.contains(conflict), qPrintable(name));
        const QString extension = original.mid(original.lastIndexOf('.'));
        // Right after the bracket comes either the last extension or the dot of a kept middle
        // suffix, as in ".2024.odt".
        QVERIFY(name.endsWith(conflict + extension) || name.contains(conflict + "."));
        QVERIFY(name.endsWith(extension));
        // However long the name, the base keeps at least its first character.
        QVERIFY(name.at(0) == original.at(0));
    }

    void shownPaths()
    {
        // The newline, the tab and the \x01 control character each come out as one ⏎ sign. Plain
        // text passes unchanged.
        QCOMPARE(shownSyncPath(QStringLiteral("a\nb\tc\x01")), QString::fromUtf8("a⏎b⏎c⏎"));
        QCOMPARE(shownSyncPath(QStringLiteral("plain")), QStringLiteral("plain"));
    }

    // A payload is a 4-byte big-endian length, that many bytes of JSON header, and then the file
    // bytes with nothing around them.
    void payloadLayout()
    {
        const QByteArray payload = packPayload(QStringLiteral("Notes/a.txt"), "hello");
        // 0x16 is 22, the length of {"path":"Notes/a.txt"}: 9 bytes before the path, 11 for the
        // path, and 2 after it.
        QCOMPARE(payload.left(4), QByteArray::fromHex("00000016"));
        QCOMPARE(payload.mid(4, 22), QByteArray(R"({"path":"Notes/a.txt"})"));
        QCOMPARE(payload.mid(26), QByteArray("hello"));

        QString path;
        // The starting value shows that a successful unpack replaces the bytes rather than
        // appending to them.
        QByteArray bytes = "untouched";
        QVERIFY(unpackPayload(payload, path, bytes));
        QCOMPARE(path, QStringLiteral("Notes/a.txt"));
        QCOMPARE(bytes, QByteArray("hello"));

        const QByteArray empty = packPayload(QStringLiteral("e"), QByteArray());
        // The header {"path":"e"} is 12 bytes long. An empty body adds nothing, so the total is
        // 16.
        QCOMPARE(empty.size(), 4 + 12);
        QVERIFY(unpackPayload(empty, path, bytes));
        QVERIFY(bytes.isEmpty());

        // A non-ASCII path must come back equal after the pack and unpack round trip.
        const QString unicode = QString::fromUtf8("Predigten/Röm.odt");
        QVERIFY(unpackPayload(packPayload(unicode, "x"), path, bytes));
        QCOMPARE(path, unicode);
    }

    // "base" and "gen" follow "path"; a header without them (as older
    // programs write it) reads as gen 0 with no base.
    void payloadLineage_data()
    {
        // Each row gives both the exact header bytes that must appear after the length and the
        // lineage that unpack must report.
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QString>("base");
        QTest::addColumn<qint64>("gen");
        const QString hash = sha256Hex("version one");
        QTest::newRow("no keys") << packPayload("Notes/a.txt", "x")
                                 << QByteArray(R"({"path":"Notes/a.txt"})") << QString()
                                 << qint64(0);
        QTest::newRow("new file") << packPayload("Notes/a.txt", "x", {QString(), 1})
                                  << QByteArray(R"({"path":"Notes/a.txt","base":"","gen":1})")
                                  << QString() << qint64(1);
        QTest::newRow("edit") << packPayload("Notes/a.txt", "x", {hash, 7})
                              << ("{\"path\":\"Notes/a.txt\",\"base\":\"" + hash.toLatin1()
                                  + "\",\"gen\":7}")
                              << hash << qint64(7);
        // Quotes in the path are escaped in the header, and the escaping changes the header length
        // that the prefix records.
        QTest::newRow("quoted path")
            << packPayload("a \"b\".txt", "x", {QString(), 2})
            << QByteArray("{\"path\":\"a \\\"b\\\".txt\",\"base\":\"\",\"gen\":2}") << QString()
            << qint64(2);
        // Here base is a number and gen is a string. Values of the wrong type are read as no base
        // and gen 0, and the payload itself is still accepted.
        const QByteArray odd = R"({"path":"a","base":5,"gen":"3"})";
        // Built by hand: three zero bytes plus one length byte. This works only while the header
        // is shorter than 256 bytes; this one is 32.
        QTest::newRow("unusable values") << QByteArray::fromHex("000000") + char(odd.size()) + odd
                + "x" << odd << QString() << qint64(0);
        // A negative gen is read as 0, just like a missing one.
        const QByteArray negative = R"({"path":"a","gen":-4})";
        QTest::newRow("negative gen")
            << QByteArray::fromHex("000000") + char(negative.size()) + negative + "x" << negative
            << QString() << qint64(0);
    }
    void payloadLineage()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, header);
        QFETCH(QString, base);
        QFETCH(qint64, gen);
        QCOMPARE(payload.mid(4, header.size()), header);
        // qFromBigEndian reads the 4-byte prefix, which must equal the header size exactly.
        QCOMPARE(qFromBigEndian<quint32>(payload.constData()), quint32(header.size()));
        QString path;
        QByteArray bytes;
        // The starting values are not the defaults, so the test sees that unpack overwrites both
        // fields even when the header has no lineage keys.
        PayloadLineage lineage{QStringLiteral("untouched"), 99};
        QVERIFY(unpackPayload(payload, path, bytes, &lineage));
        QCOMPARE(bytes, QByteArray("x"));
        QCOMPARE(lineage.base, base);
        QCOMPARE(lineage.gen, gen);
    }

    // The header is accepted up to SyncEngine::MaxPayloadHeaderBytes and refused one byte beyond
    // it.
    void payloadHeaderBudget()
    {
        // The lambda pads the "pad" string so the header comes to exactly size bytes. The 2
        // subtracted leaves room for the closing quote and brace.
        const auto withHeaderOf = [](int size) {
            QByteArray header = "{\"path\":\"a\",\"pad\":\"";
            header += QByteArray(size - header.size() - 2, 'p') + "\"}";
            char length[4];
            // The length prefix is written big-endian, as packPayload writes it.
            qToBigEndian<quint32>(quint32(header.size()), length);
            return QByteArray(length, 4) + header + "body";
        };
        QString path;
        QByteArray bytes;
        // An extra key such as "pad" does not make the header invalid.
        QVERIFY(unpackPayload(withHeaderOf(int(SyncEngine::MaxPayloadHeaderBytes)), path, bytes));
        QCOMPARE(bytes, QByteArray("body"));
        QVERIFY(
            !unpackPayload(withHeaderOf(int(SyncEngine::MaxPayloadHeaderBytes) + 1), path, bytes));
    }

    // Generations and bases as (download) vs (this computer's entry).
    void olderThanLocal_data()
    {
        // In these rows, a download counts as older only when both generations are non-zero and
        // its generation is not above the entry's. A matching base does not save an equal
        // generation. A zero on either side never counts as older.
        QTest::addColumn<qint64>("gen");
        QTest::addColumn<QString>("base");
        QTest::addColumn<qint64>("entryGen");
        QTest::addColumn<QString>("entryHash");
        QTest::addColumn<bool>("older");
        QTest::newRow("replayed first version") << qint64(1) << "" << qint64(2) << "h2" << true;
        QTest::newRow("replayed same generation") << qint64(2) << "h1" << qint64(2) << "h2" << true;
        // A generation one above the entry, with a base equal to the entry's hash, is a direct
        // child and is taken.
        QTest::newRow("child of the local version")
            << qint64(3) << "h2" << qint64(2) << "h2" << false;
        // A higher generation is taken even when its base does not match the local hash.
        QTest::newRow("skipped versions") << qint64(5) << "hX" << qint64(2) << "h2" << false;
        QTest::newRow("fork") << qint64(2) << "h1" << qint64(2) << "h2b" << true;
        QTest::newRow("download without gen") << qint64(0) << "" << qint64(2) << "h2" << false;
        QTest::newRow("entry without gen") << qint64(1) << "" << qint64(0) << "h2" << false;
        QTest::newRow("both without gen") << qint64(0) << "" << qint64(0) << "" << false;
    }
    void olderThanLocal()
    {
        QFETCH(qint64, gen);
        QFETCH(QString, base);
        QFETCH(qint64, entryGen);
        QFETCH(QString, entryHash);
        QFETCH(bool, older);
        QCOMPARE(isOlderThanLocal(gen, base, entryGen, entryHash), older);
    }

    // Each row breaks one condition: fewer than 4 bytes, a zero length, a length past the end, an
    // absurd length, non-JSON, a JSON array, a non-text path, and an empty path.
    void payloadRefusals_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("too short") << QByteArray::fromHex("000000");
        QTest::newRow("empty header") << QByteArray::fromHex("00000000");
        QTest::newRow("length past end") << QByteArray::fromHex("00000010") + "{\"path\":\"a\"}";
        QTest::newRow("huge length") << QByteArray::fromHex("ffffffff") + "{}";
        QTest::newRow("not json") << QByteArray::fromHex("00000003") + "abc";
        QTest::newRow("array") << QByteArray::fromHex("00000005") + "[\"a\"]";
        QTest::newRow("path not text") << QByteArray::fromHex("0000000a") + "{\"path\":1}";
        QTest::newRow("empty path") << QByteArray::fromHex("0000000b") + "{\"path\":\"\"}";
    }
    void payloadRefusals()
    {
        QFETCH(QByteArray, payload);
        // The outputs start with known text, so the test proves that a refused payload leaves them
        // unchanged.
        QString path = QStringLiteral("untouched");
        QByteArray bytes = "untouched";
        QVERIFY(!unpackPayload(payload, path, bytes));
        QCOMPARE(path, QStringLiteral("untouched"));
        QCOMPARE(bytes, QByteArray("untouched"));
    }

    // This test checks the serialized state: every field of each entry and the cursor must read
    // back from the JSON.
    void stateFileRoundTrip()
    {
        QMap<QString, SyncEngine::Entry> files;
        // Quotes, a backslash, a tab, a newline, an umlaut and an emoji all have to survive JSON
        // escaping.
        const QStringList paths = {QString::fromUtf8("Predigten/Röm 8 \"Hoffnung\".odt"),
                                   QStringLiteral("back\\slash/tab\tand\nline"),
                                   QStringLiteral("plain.txt"), QString::fromUtf8("emoji 🙂.txt")};
        qint64 version = 1;
        for (const QString& path : paths) {
            SyncEngine::Entry entry;
            entry.path = path;
            entry.version = version;
            entry.hash = sha256Hex(path.toUtf8());
            entry.mtime = 1711880142123 + version;
            // The third entry gets size −1, so a negative size must also survive the round trip.
            entry.size = version == 3 ? -1 : 4096 * version;
            // 'A' + version gives keys of 43 B's, C's, D's and E's, one per entry.
            files.insert(QString(43, QChar('A' + int(version))), entry);
            ++version;
        }
        QJsonParseError error;
        // 9007199254740991 is 2^53 − 1, the largest integer that a JSON double holds exactly.
        const QJsonDocument doc = QJsonDocument::fromJson(SyncEngine::stateJson(9007199254740991, files), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(doc.object().value("cursor").toInteger(), 9007199254740991);
        const QJsonObject stored = doc.object().value("files").toObject();
        QCOMPARE(stored.size(), files.size());
        for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
            const QJsonObject entry = stored.value(it.key()).toObject();
            QCOMPARE(entry.value("path").toString(), it->path);
            QCOMPARE(entry.value("version").toInteger(), it->version);
            QCOMPARE(entry.value("hash").toString(), it->hash);
            QCOMPARE(entry.value("mtime").toInteger(), it->mtime);
            QCOMPARE(entry.value("size").toInteger(), it->size);
        }
        // With nothing else to store, the output is exactly the compact cursor-and-files form with
        // its keys in this order.
        QCOMPARE(SyncEngine::stateJson(0, {}), QByteArray(R"({"cursor":0,"files":{}})"));

        // The full form: generations, the data root's id and the retry list.
        files.first().gen = 4;
        QMap<QString, qint64> retry{{QString(43, 'R'), 12}, {QString(43, 'S'), 13}};
        const QJsonObject full =
            QJsonDocument::fromJson(
                SyncEngine::stateJson(5, files, "0123456789abcdef0123456789abcdef", retry), &error)
                .object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(full.value("rootId").toString(), QString("0123456789abcdef0123456789abcdef"));
        QCOMPARE(full.value("retry").toObject(),
                 (QJsonObject{{QString(43, 'R'), 12}, {QString(43, 'S'), 13}}));
        QCOMPARE(full.value("files")
                     .toObject()
                     .value(files.firstKey())
                     .toObject()
                     .value("gen")
                     .toInteger(),
                 4);
        // An empty root id and an empty retry map add no keys, so the output matches the
        // two-argument form byte for byte.
        QCOMPARE(SyncEngine::stateJson(0, {}, QString(), {}),
                 QByteArray(R"({"cursor":0,"files":{}})"));
    }

    // The keys of the full state read back as written; what does not hang
    // together (a path waiting on a name that doesn't wait, a tomb of a
    // name still known, a kept older copy of a name not known) is dropped. A reader that knows only the older keys
    // finds them where they were.
    void stateKeysRoundTrip()
    {
        // Every field gets a non-default value, so each key is both written and read back.
        SyncEngine::StoredState state;
        state.cursor = 42;
        SyncEngine::Entry entry;
        entry.path = QString::fromUtf8("Predigten/Röm.odt");
        entry.version = 7;
        entry.hash = sha256Hex("x");
        entry.mtime = 1711880142123;
        entry.size = 1;
        entry.gen = 3;
        state.files.insert(QString(43, 'A'), entry);
        state.rootId = "0123456789abcdef0123456789abcdef";
        state.retry = {{QString(43, 'R'), 12}, {QString(43, 'S'), 13}};
        state.retryTooLong = {{QString(43, 'R'), QString(230, 'n') + "/\"quoted\".txt"}};
        state.tombs = {{QString(43, 'T'), 5}, {QString(43, 'U'), 1}};
        state.olderKept = {{QString(43, 'A'), 2}};
        state.removed = {{QString(43, 'T'), sha256Hex("removed here")}};
        state.removedLast = QString(43, 'T');
        state.resetAt = 1711880000000;
        state.genFloor = 9;
        state.keyId = QString(43, 'K');
        state.restoreId = "fedcba9876543210fedcba9876543210";
        // announceRestore is set to 0, not left at its default, to test that 0 is written as a
        // real value.
        state.announceRestore = 0;
        state.fromStart = true;

        const QByteArray json = SyncEngine::stateJson(state);
        QJsonParseError error;
        const QJsonObject object = QJsonDocument::fromJson(json, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(object.value("retryTooLong").toObject(),
                 (QJsonObject{{QString(43, 'R'), QString(230, 'n') + "/\"quoted\".txt"}}));
        QCOMPARE(object.value("tombs").toObject(),
                 (QJsonObject{{QString(43, 'T'), 5}, {QString(43, 'U'), 1}}));
        QCOMPARE(object.value("files")
                     .toObject()
                     .value(QString(43, 'A'))
                     .toObject()
                     .value("path")
                     .toString(),
                 entry.path);
        QCOMPARE(object.value("cursor").toInteger(), 42);

        const SyncEngine::StoredState back = SyncEngine::parseState(json);
        QCOMPARE(back.cursor, state.cursor);
        QCOMPARE(back.files.keys(), state.files.keys());
        QCOMPARE(back.files.first().gen, 3);
        QCOMPARE(back.files.first().mtime, entry.mtime);
        QCOMPARE(back.rootId, state.rootId);
        QCOMPARE(back.retry, state.retry);
        QCOMPARE(back.retryTooLong, state.retryTooLong);
        QCOMPARE(back.tombs, state.tombs);
        QCOMPARE(object.value("olderKept").toObject(), (QJsonObject{{QString(43, 'A'), 2}}));
        QCOMPARE(back.olderKept, state.olderKept);
        QCOMPARE(object.value("removed").toObject(),
                 (QJsonObject{{QString(43, 'T'), sha256Hex("removed here")}}));
        QCOMPARE(object.value("removedLast").toString(), QString(43, 'T'));
        QCOMPARE(back.removed, state.removed);
        QCOMPARE(back.removedLast, state.removedLast);
        QCOMPARE(object.value("resetAt").toInteger(), 1711880000000);
        QCOMPARE(object.value("genFloor").toInteger(), 9);
        QCOMPARE(object.value("keyId").toString(), QString(43, 'K'));
        QCOMPARE(back.resetAt, state.resetAt);
        QCOMPARE(back.genFloor, state.genFloor);
        QCOMPARE(back.keyId, state.keyId);
        QCOMPARE(object.value("restoreId").toString(), state.restoreId);
        // A marker base of 0 (none was listed) is a base all the same.
        QCOMPARE(object.value("announceRestore").toInteger(-1), 0);
        QCOMPARE(object.value("fromStart").toBool(), true);
        QCOMPARE(back.restoreId, state.restoreId);
        QCOMPARE(back.announceRestore, 0);
        QCOMPARE(back.fromStart, true);
        // Writing the parsed state again gives the same bytes. Parsing followed by writing loses
        // nothing and changes no order.
        QCOMPARE(SyncEngine::stateJson(back), json);

        // Empty maps are not written, so a state without them is the older form.
        QCOMPARE(SyncEngine::stateJson(SyncEngine::StoredState()),
                 QByteArray(R"({"cursor":0,"files":{}})"));

        // The changed copy keeps the valid files and retry entries, so only the inconsistent maps
        // are dropped.
        QJsonObject odd = object;
        odd.insert("retryTooLong",
                   QJsonObject{{QString(43, 'Z'), "a.txt"}, {QString(43, 'S'), "../outside.txt"}});
        // A is a known file, "bad" is not a 43-character name, and V has generation 0. All three
        // are dropped.
        odd.insert("tombs", QJsonObject{{QString(43, 'A'), 2}, {"bad", 4}, {QString(43, 'V'), 0}});
        // A kept generation belongs to an entry and goes with it.
        odd.insert("olderKept", QJsonObject{{QString(43, 'V'), 3}, {QString(43, 'A'), 0}});
        // The text removed at a name is kept only beside its tomb, and only
        // as a hash.
        odd.insert("removed",
                   QJsonObject{{QString(43, 'T'), sha256Hex("removed here")},
                               {QString(43, 'A'), sha256Hex("an entry")},
                               {QString(43, 'U'), "not a hash"},
                               {QString(43, 'V'), sha256Hex("no tomb")}});
        odd.insert("removedLast", "../not a name");
        const SyncEngine::StoredState cleaned = SyncEngine::parseState(QJsonDocument(odd).toJson());
        // Because every tomb is dropped, no removed hash is left beside a tomb, and the
        // removedLast key falls away as well.
        QVERIFY(cleaned.retryTooLong.isEmpty());
        QVERIFY(cleaned.tombs.isEmpty());
        QVERIFY(cleaned.olderKept.isEmpty());
        QVERIFY(cleaned.removed.isEmpty());
        QVERIFY(cleaned.removedLast.isEmpty());
        // Against the original tombs T and U, only T's entry survives: A is a live file, U's value
        // is not a hash, and V has no tomb.
        QJsonObject kept = object;
        kept.insert("removed", odd.value("removed"));
        const SyncEngine::StoredState withTombs =
            SyncEngine::parseState(QJsonDocument(kept).toJson());
        QCOMPARE(withTombs.removed, state.removed);
        QCOMPARE(withTombs.removedLast, state.removedLast);
        // The floor is never below a tomb the state holds.
        QJsonObject lowFloor = object;
        // The highest tomb generation is 5, so a stored floor of 2 is raised to 5.
        lowFloor.insert("genFloor", 2);
        QCOMPARE(SyncEngine::parseState(QJsonDocument(lowFloor).toJson()).genFloor, 5);
        QJsonObject badKey = object;
        badKey.insert("keyId", "not a key id");
        // A resetAt value that is not a number reads as 0, and a malformed key id reads as empty.
        badKey.insert("resetAt", "soon");
        QVERIFY(SyncEngine::parseState(QJsonDocument(badKey).toJson()).keyId.isEmpty());
        QCOMPARE(SyncEngine::parseState(QJsonDocument(badKey).toJson()).resetAt, 0);
        // An older state holds no marker id and nothing to announce.
        QJsonObject badRestore = object;
        badRestore.insert("restoreId", "../../not an id");
        // A negative value reads as −1, which here stands for nothing to announce, unlike a real
        // 0.
        badRestore.insert("announceRestore", -4);
        const SyncEngine::StoredState noRestore =
            SyncEngine::parseState(QJsonDocument(badRestore).toJson());
        QVERIFY(noRestore.restoreId.isEmpty());
        QCOMPARE(noRestore.announceRestore, -1);
        // A state written in the older form reads with every newer field at its default.
        const SyncEngine::StoredState older = SyncEngine::parseState(R"({"cursor":3,"files":{}})");
        QVERIFY(older.restoreId.isEmpty());
        QCOMPARE(older.announceRestore, -1);
        QVERIFY(!older.fromStart);
        QVERIFY(older.removed.isEmpty());
        QVERIFY(older.removedLast.isEmpty());
        // Dropping the bad retryTooLong entries leaves the retry map itself as it was.
        QCOMPARE(cleaned.retry, state.retry);
        // Input that is not valid JSON still parses to an empty state instead of failing.
        QVERIFY(SyncEngine::parseState("{garbage").files.isEmpty());
    }

    // Which replies to a file's download leave the name waiting while the
    // run goes on, and which end the run or are handled as before.
    void downloadReplyWaits_data()
    {
        QTest::addColumn<int>("status");
        // "upper" is a fourth value: the correct digest in upper-case letters.
        QTest::addColumn<QByteArray>("digest"); // "right", "wrong" or empty
        QTest::addColumn<bool>("tooLarge");
        QTest::addColumn<bool>("tooSlow");
        QTest::addColumn<bool>("waits");
        QTest::newRow("200, digest matches")
            << 200 << QByteArray("right") << false << false << false;
        QTest::newRow("200, no digest") << 200 << QByteArray() << false << false << false;
        // The rows show that the digest check is exact and case-sensitive. A missing digest is
        // accepted, but a wrong or upper-case one leaves the name waiting.
        QTest::newRow("200, wrong digest") << 200 << QByteArray("wrong") << false << false << true;
        QTest::newRow("200, upper-case digest")
            << 200 << QByteArray("upper") << false << false << true;
        QTest::newRow("404") << 404 << QByteArray() << false << false << false;
        // A reply that is too large, too slow or missing does not wait. The too-slow flag wins
        // even over a status of 500, which would otherwise wait.
        QTest::newRow("over the blob budget") << 0 << QByteArray() << true << false << false;
        QTest::newRow("no reply") << 0 << QByteArray() << false << false << false;
        QTest::newRow("too slow") << 0 << QByteArray() << false << true << false;
        QTest::newRow("too slow with a status") << 500 << QByteArray() << false << true << false;
        // These statuses are handled without leaving the name waiting.
        for (int status : {401, 429, 502, 503, 504})
            QTest::addRow("%d", status) << status << QByteArray() << false << false << false;
        // Other errors, redirects and 204 leave only this name waiting while the run goes on.
        for (int status : {500, 403, 400, 410, 501, 507, 302, 204})
            QTest::addRow("%d", status) << status << QByteArray() << false << false << true;
    }
    void downloadReplyWaits()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, digest);
        QFETCH(bool, tooLarge);
        QFETCH(bool, tooSlow);
        QFETCH(bool, waits);
        SyncEngine::Reply reply;
        reply.status = status;
        reply.body = "sealed bytes";
        reply.tooLarge = tooLarge;
        reply.tooSlow = tooSlow;
        // The digest is lowercase hex of the body, as returned by sha256Hex.
        const QByteArray right = sha256Hex(reply.body).toLatin1();
        if (digest == "right")
            reply.contentSha256 = right;
        else if (digest == "wrong")
            reply.contentSha256 = sha256Hex("other bytes").toLatin1();
        else if (digest == "upper")
            reply.contentSha256 = right.toUpper();
        // The leading :: calls the free function; without it, the name would resolve to this slot.
        QCOMPARE(::downloadReplyWaits(reply), waits);
    }

    // sha256Hex returns lowercase hex. These are the digests of empty input and of "abc".
    void hexDigest()
    {
        QCOMPARE(sha256Hex(QByteArray()),
                 QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
        QCOMPARE(sha256Hex("abc"),
                 QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    }
};

// QTEST_GUILESS_MAIN builds a main that creates a QCoreApplication, with no GUI. The .moc include
// below is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestSyncEngineRules)
#include "tst_syncengine_rules.moc"
