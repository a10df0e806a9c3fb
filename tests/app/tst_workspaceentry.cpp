/*
 * Tests the codec that turns each saved tab into one "|"-separated string and back. parse() is
 * checked row by row for the kind and fields it yields, for whether and which translation start-up
 * preloads, and for giving back its input unchanged through toString(). The factory functions are
 * checked for the strings they write, and document paths under AppPaths::root() are checked to be
 * written as "QLY:" plus a relative path and read back whole. restorable() is checked for how many
 * entries it keeps and counts from a saved list.
 */
#include "core/apppaths.h"
#include "core/workspaceentry.h"

#include <QtTest>

using Kind = WorkspaceEntry::Kind;
// Needed so that Kind can be a QTest column through addColumn<Kind> and be read back with QFETCH.
Q_DECLARE_METATYPE(WorkspaceEntry::Kind)

// The saved tab list's one codec: what each stored entry restores, what
// start-up preloads for it, and that every entry is written back unchanged.
class TestWorkspaceEntry : public QObject
{
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("translation");
        QTest::addColumn<int>("book");
        QTest::addColumn<int>("chapter");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        // An empty string here is a preload of an empty name, which differs from "-", no preload
        // at all.
        QTest::addColumn<QString>("preload");   // "-" for none

        QTest::newRow("Bible") << "B|King James Version|43|3" << Kind::Bible
                               << "King James Version" << 43 << 3 << "" << "" << "King James Version";
        // An empty name still counts as a translation to preload, so hasTranslationToPreload() is
        // true with an empty value.
        QTest::newRow("Bible with an empty name") << "B||1|1" << Kind::Bible << "" << 1 << 1 << ""
                                                  << "" << "";
        QTest::newRow("Bible, extra parts ignored") << "B|ESV|1|2|x" << Kind::Bible << "ESV" << 1
                                                    << 2 << "" << "" << "ESV";
        // "one" and "-" both read as 0, yet a "B" entry still preloads its translation.
        QTest::newRow("numbers that do not parse are 0") << "B|ESV|one|-" << Kind::Bible << "ESV"
                                                         << 0 << 0 << "" << "" << "ESV";
        QTest::newRow("older form") << "KJV|43|3" << Kind::OlderBible << "KJV" << 43 << 3 << ""
                                    << "" << "KJV";
        // Three parts are the older form even when the first is "B", so "B" becomes the
        // translation.
        QTest::newRow("three parts starting with B") << "B|43|2" << Kind::OlderBible << "B" << 43
                                                     << 2 << "" << "" << "B";
        // Four parts whose first is not the exact "B" code fall back to the older form: "X" is the
        // translation, "KJV" reads as book 0, chapter is 1. In the rows shown, an older-form entry
        // with book 0 preloads nothing.
        QTest::newRow("four parts without a code") << "X|KJV|1|1" << Kind::OlderBible << "X" << 0
                                                   << 1 << "" << "" << "-";
        QTest::newRow("document") << "D|/home/p/book.pdf|book.pdf" << Kind::Document << "" << 0 << 0
                                  << "/home/p/book.pdf" << "book.pdf" << "-";
        // A document needs its path and title parts; with only two parts the entry is None, yet
        // toString() still returns the text as given.
        QTest::newRow("document of two parts") << "D|/x.pdf" << Kind::None << "" << 0 << 0 << ""
                                               << "" << "-";
        QTest::newRow("sermon") << "S" << Kind::SermonBuilder << "" << 0 << 0 << "" << "" << "-";
        QTest::newRow("settings") << "T" << Kind::Settings << "" << 0 << 0 << "" << "" << "-";
        QTest::newRow("search") << "H" << Kind::Search << "" << 0 << 0 << "" << "" << "-";
        QTest::newRow("library") << "L" << Kind::Library << "" << 0 << 0 << "" << "" << "-";
        // Single-letter codes ignore any parts after them, and the extra parts still survive the
        // round trip.
        QTest::newRow("codes in three parts") << "S|a|b" << Kind::SermonBuilder << "" << 0 << 0 << ""
                                              << "" << "-";
        QTest::newRow("unknown") << "X" << Kind::None << "" << 0 << 0 << "" << "" << "-";
        QTest::newRow("too few parts") << "Y|1" << Kind::None << "" << 0 << 0 << "" << "" << "-";
        QTest::newRow("empty") << "" << Kind::None << "" << 0 << 0 << "" << "" << "-";
        // Only an upper-case "B" marks the Bible form, so "b|ESV|1|1" reads as the older form with
        // book 0 and no preload.
        QTest::newRow("case matters") << "b|ESV|1|1" << Kind::OlderBible << "b" << 0 << 1 << ""
                                      << "" << "-";
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(Kind, kind);
        QFETCH(QString, translation);
        QFETCH(int, book);
        QFETCH(int, chapter);
        QFETCH(QString, path);
        QFETCH(QString, title);
        QFETCH(QString, preload);

        const WorkspaceEntry entry = WorkspaceEntry::parse(text);
        QCOMPARE(entry.kind(), kind);
        QCOMPARE(entry.translation(), translation);
        QCOMPARE(entry.book(), book);
        QCOMPARE(entry.chapter(), chapter);
        QCOMPARE(entry.filePath(), path);
        QCOMPARE(entry.title(), title);
        QCOMPARE(entry.hasTranslationToPreload(), preload != "-");
        // The "-" marker maps to a null QString, the value translationToPreload() is expected to
        // give when there is none.
        QCOMPARE(entry.translationToPreload(), preload == "-" ? QString() : preload);
        // Whatever it is, it goes back as it came.
        QCOMPARE(entry.toString(), text);
    }

    void written()
    {
        QCOMPARE(WorkspaceEntry::bible("King James Version", 43, 3).toString(),
                 QString("B|King James Version|43|3"));
        // A "%2" in a name is part of the name.
        QCOMPARE(WorkspaceEntry::bible("R%2 %1", 1, 2).toString(), QString("B|R%2 %1|1|2"));
        QCOMPARE(WorkspaceEntry::document("/a/b c.pdf", "b c.pdf").toString(),
                 QString("D|/a/b c.pdf|b c.pdf"));
        QCOMPARE(WorkspaceEntry::ofKind(Kind::SermonBuilder).toString(), QString("S"));
        QCOMPARE(WorkspaceEntry::ofKind(Kind::Settings).toString(), QString("T"));
        QCOMPARE(WorkspaceEntry::ofKind(Kind::Search).toString(), QString("H"));
        QCOMPARE(WorkspaceEntry::ofKind(Kind::Library).toString(), QString("L"));
        // ofKind() with the Bible kind writes an empty string, since that kind has no name or
        // numbers to write.
        QCOMPARE(WorkspaceEntry::ofKind(Kind::Bible).toString(), QString());
        // Written entries read back as what they stand for.
        const WorkspaceEntry again = WorkspaceEntry::parse(WorkspaceEntry::bible("ESV", 19, 119).toString());
        QCOMPARE(again.kind(), Kind::Bible);
        QCOMPARE(again.book(), 19);
        QCOMPARE(again.chapter(), 119);
    }

    // A document inside the data folder is written relative to it, so the
    // entry finds it in the data folder of whichever computer reads it.
    void documentPaths_data()
    {
        QTest::addColumn<QString>("path");    // "<root>" stands for the data root
        QTest::addColumn<QString>("written"); // the entry as written
        QTest::addColumn<QString>("read");    // filePath() of the written entry

        QTest::newRow("in the library") << "<root>/Library/x.pdf"
                                        << "D|QLY:Library/x.pdf|x.pdf"
                                        << "<root>/Library/x.pdf";
        // The path is normalised before the root is matched, so ".." and "." segments still yield
        // the same relative form.
        QTest::newRow("spelled with dots") << "<root>/Sermons/../Library/./x.pdf"
                                           << "D|QLY:Library/x.pdf|x.pdf"
                                           << "<root>/Library/x.pdf";
        QTest::newRow("outside the data folder") << "/media/disk/x.pdf"
                                                 << "D|/media/disk/x.pdf|x.pdf"
                                                 << "/media/disk/x.pdf";
        // A folder whose name only begins with the root's name is outside the root and stays an
        // absolute path.
        QTest::newRow("beside the data folder") << "<root>-old/x.pdf"
                                                << "D|<root>-old/x.pdf|x.pdf"
                                                << "<root>-old/x.pdf";
    }

    void documentPaths()
    {
        QFETCH(QString, path);
        QFETCH(QString, written);
        QFETCH(QString, read);
        // Fills in the real root at run time, so the rows hold no path of any one computer.
        const auto place = [](QString text) { return text.replace("<root>", AppPaths::root()); };
        const WorkspaceEntry entry = WorkspaceEntry::document(place(path), "x.pdf");
        QCOMPARE(entry.toString(), place(written));
        QCOMPARE(entry.kind(), Kind::Document);
        QCOMPARE(entry.filePath(), place(read));
        QCOMPARE(entry.title(), QString("x.pdf"));
    }

    void restorable_data()
    {
        QTest::addColumn<QStringList>("saved");
        QTest::addColumn<QStringList>("restored");
        QTest::addColumn<int>("tabs");
        // Builds distinct Bible entries, one per chapter from `from` to `to` inclusive; bibles(1,
        // 30) gives 30 entries.
        const auto bibles = [](int from, int to) {
            QStringList out;
            for (int i = from; i <= to; ++i)
                out << QString("B|King James Version|1|%1").arg(i);
            return out;
        };
        QTest::newRow("none") << QStringList() << QStringList() << 0;
        QTest::newRow("at the limit") << bibles(1, 30) << bibles(1, 30) << 30;
        // 31 saved Bible entries keep only the first 30, while the count still reports all 31.
        QTest::newRow("one over") << bibles(1, 31) << bibles(1, 30) << 31;
        QTest::newRow("every kind counts")
            << (QStringList{"S", "T", "H", "L", "D|/a.pdf|a.pdf", "KJV|1|1"} + bibles(1, 25))
            << (QStringList{"S", "T", "H", "L", "D|/a.pdf|a.pdf", "KJV|1|1"} + bibles(1, 24))
            << 31;
        QTest::newRow("entries standing for nothing stay in place, uncounted")
            << (QStringList{"X|1"} + bibles(1, 30) + QStringList{"Q"} + bibles(31, 32)
                + QStringList{"R|"})
            << (QStringList{"X|1"} + bibles(1, 30) + QStringList{"Q", "R|"}) << 32;
    }

    void restorable()
    {
        QFETCH(QStringList, saved);
        QFETCH(QStringList, restored);
        QFETCH(int, tabs);
        // Starts at -1 so a call that never writes the count fails the comparison.
        int counted = -1;
        QCOMPARE(WorkspaceEntry::restorable(saved, &counted), restored);
        QCOMPARE(counted, tabs);
    }
};

// Runs the tests with a console-only application object, without a GUI.
QTEST_GUILESS_MAIN(TestWorkspaceEntry)
#include "tst_workspaceentry.moc"
