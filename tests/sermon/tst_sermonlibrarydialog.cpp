/*
 * Exercises the sermon library dialog against a library rebuilt before every test. init resets the
 * test environment, pins the library clock to a counter and records three sermons whose files
 * exist plus one whose file is missing. Each test builds its own dialog and finds its widgets by
 * object name through the child helper. It then checks list rows, the count label, prompts
 * answered by a PromptAnswerer, and the result and selected path after Open, Cancel, activation or
 * removal. The large-library test writes the library file directly and reloads it, to check row
 * capping, filtering of what was loaded, and row sizing.
 */
#include "countingdelegate.h"
#include "promptanswerer.h"
#include "testenv.h"

#include "core/storefile.h"
#include "core/viewbound.h"

#include "sermon/sermonlibrary.h"
#include "sermon/sermonlibrarydialog.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

namespace {

// Creates a placeholder file under the data root's Sermons folder and returns its path. The
// content does not matter; the file only has to exist, because records whose file is gone are not
// listed.
QString sermonFile(const QString& name)
{
    const QString path = TestEnv::dataRoot() + "/Sermons/" + name;
    TestEnv::writeFile(path, "package");
    return path;
}

// Collects every row's full text in row order, including the detail line after the newline;
// callers that only want titles cut each text at the first newline.
QStringList itemTexts(const QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// Looks a widget up by object name. qFatal aborts the whole run rather than failing one test, so a
// renamed widget stops everything, with the missing name in the message.
template<typename T>
T* child(const QDialog& dialog, const char* name)
{
    T* widget = dialog.findChild<T*>(QString::fromLatin1(name));
    if (!widget)
        qFatal("dialog has no %s", name);
    return widget;
}

} // namespace

class TestSermonLibraryDialog : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every test function, so each test starts from a fresh environment and the same
    // four records, whatever earlier tests removed or added.
    void init()
    {
        TestEnv::prepare();
        SermonLibrary* library = SermonLibrary::instance();
        library->reload();
        StoreFile::waitForWrites();
        // The clock starts at 1700000000 and steps by 100 per record: Romans at 1700000000,
        // Untitled at 1700000100, Psalm23 at 1700000200 and Gone at 1700000300. The lambda
        // captures this, so each later change to m_now is what the library reads on its next call.
        m_now = 1700000000;
        library->setClock([this] { return m_now; });

        // Oldest first, so the list shows them the other way round.
        m_romans = sermonFile("Romans_8.odt");
        // The last argument is the part number; 3 shows as "(Part 3)" after the series, while the
        // 0 given to Psalm23 adds nothing to its row.
        library->recordSermon(m_romans, "More Than Conquerors", "Assurance", "Romans 8:31-39",
                              "2025-03-02", "Romans: Grace Upon Grace", 3);
        m_now += 100;
        m_untitled = sermonFile("Untitled.draft.odt");
        // No metadata at all: the row falls back to the file name with only the final ".odt"
        // dropped, giving "Untitled.draft".
        library->recordSermon(m_untitled, "", "", "", "", "", 0);
        m_now += 100;
        m_psalm = sermonFile("Psalm23.odt");
        library->recordSermon(m_psalm, "The Shepherd", "Comfort", "Psalm 23", "2025-04-06",
                              "Psalms", 0);
        m_now += 100;
        // A record whose file is gone is not listed.
        library->recordSermon(TestEnv::dataRoot() + "/Sermons/Gone.odt", "Gone", "", "", "", "",
                              0);
    }

    // Checks the fixed window texts and size, then the row format for the three listed records in
    // newest-first order.
    void listsNewestFirstWithDetails()
    {
        SermonLibraryDialog dialog;
        QCOMPARE(dialog.windowTitle(), QString("Sermon Library"));
        QCOMPARE(dialog.size(), QSize(600, 500));
        const auto* search = child<QLineEdit>(dialog, "searchEdit");
        QCOMPARE(search->placeholderText(), QString("Search by title, subject, or passage..."));
        QCOMPARE(child<QPushButton>(dialog, "removeButton")->text(),
                 QString("Remove from Library"));
        QCOMPARE(child<QPushButton>(dialog, "cancelButton")->text(), QString("Cancel"));
        QCOMPARE(child<QPushButton>(dialog, "openButton")->text(), QString("Open"));

        const auto* list = child<QListWidget>(dialog, "list");
        // A titled row is the title, a newline, then series (with part), passage, subject and date
        // joined by "  ·  ". A row with no metadata is a single line.
        QCOMPARE(itemTexts(list),
                 QStringList({"The Shepherd\nPsalms  ·  Psalm 23  ·  Comfort  ·  2025-04-06",
                              "Untitled.draft",
                              "More Than Conquerors\nRomans: Grace Upon Grace (Part 3)  ·  "
                              "Romans 8:31-39  ·  Assurance  ·  2025-03-02"}));
        // The item's user data is the file path that selectedFilePath later returns; a plain path
        // is shown as its own tooltip.
        QCOMPARE(list->item(0)->data(Qt::UserRole).toString(), m_psalm);
        QCOMPARE(list->item(0)->toolTip(), m_psalm);
        // Three, not four: the Gone record has no file and is neither listed nor counted.
        QCOMPARE(child<QLabel>(dialog, "countLabel")->text(), QString("3 sermons"));
    }

    // The search matches case-insensitively across title, subject, passage and series, but not the
    // date. "romans" hits both the passage and the series of the same record, which still gives
    // one row. The count label is singular only for 1 ("1 sermon", "0 sermons").
    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QString>("count");
        QTest::newRow("book in lower case: passage and series")
            << "romans" << QStringList{"More Than Conquerors"} << "1 sermon";
        QTest::newRow("series only") << "psalms" << QStringList{"The Shepherd"} << "1 sermon";
        QTest::newRow("subject") << "COMFORT" << QStringList{"The Shepherd"} << "1 sermon";
        QTest::newRow("title from the file name") << "draft" << QStringList{"Untitled.draft"}
                                                  << "1 sermon";
        QTest::newRow("the date is not searched") << "2025-04-06" << QStringList{} << "0 sermons";
        QTest::newRow("spaces around are trimmed") << "  shepherd  " << QStringList{"The Shepherd"}
                                                   << "1 sermon";
        QTest::newRow("blank shows all")
            << "   " << QStringList{"The Shepherd", "Untitled.draft", "More Than Conquerors"}
            << "3 sermons";
    }

    void search()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, titles);
        QFETCH(QString, count);
        SermonLibraryDialog dialog;
        // The list is read right after setText, with no event processing, so filtering has to
        // follow the text change at once.
        child<QLineEdit>(dialog, "searchEdit")->setText(text);
        QStringList shown;
        // Keeps only the first line of each row, the title, so rows differ in their titles alone.
        for (const QString& item : itemTexts(child<QListWidget>(dialog, "list")))
            shown << item.section('\n', 0, 0);
        QCOMPARE(shown, titles);
        QCOMPARE(child<QLabel>(dialog, "countLabel")->text(), count);
    }

    // With no current item, Open raises one information prompt, answered Ok by the queued button,
    // and leaves the dialog open with nothing chosen.
    void openNeedsASelection()
    {
        PromptAnswerer prompts;
        prompts.button(QMessageBox::Ok);
        SermonLibraryDialog dialog;
        dialog.show();
        auto* list = child<QListWidget>(dialog, "list");
        list->setCurrentItem(nullptr);
        QTest::mouseClick(child<QPushButton>(dialog, "openButton"), Qt::LeftButton);
        QCOMPARE(prompts.requests.size(), 1);
        QCOMPARE(prompts.requests[0].kind, PromptRequest::Information);
        QCOMPARE(prompts.requests[0].title, QString("Select a Sermon"));
        QCOMPARE(prompts.requests[0].text, QString("Choose a sermon from the list first."));
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.selectedFilePath(), QString());

        // Row 2 is the oldest record, Romans; Open then accepts and reports its path.
        list->setCurrentRow(2);
        QTest::mouseClick(child<QPushButton>(dialog, "openButton"), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.selectedFilePath(), m_romans);
    }

    void activatingAnItemOpensIt()
    {
        SermonLibraryDialog dialog;
        dialog.show();
        auto* list = child<QListWidget>(dialog, "list");
        // Activation alone accepts the dialog; row 1 is the untitled record.
        emit list->itemActivated(list->item(1));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.selectedFilePath(), m_untitled);
    }

    void cancelChoosesNothing()
    {
        SermonLibraryDialog dialog;
        dialog.show();
        child<QListWidget>(dialog, "list")->setCurrentRow(0);
        // Cancel rejects, and the selected path stays empty even though a row was current.
        QTest::mouseClick(child<QPushButton>(dialog, "cancelButton"), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(dialog.selectedFilePath(), QString());
    }

    void removeForgetsTheRecordOnly()
    {
        // Answers are used in order: Cancel for the first confirmation, Yes for the second.
        PromptAnswerer prompts;
        prompts.button(QMessageBox::Cancel);
        prompts.button(QMessageBox::Yes);
        SermonLibraryDialog dialog;
        dialog.show();
        auto* search = child<QLineEdit>(dialog, "searchEdit");
        auto* list = child<QListWidget>(dialog, "list");
        auto* remove = child<QPushButton>(dialog, "removeButton");

        // Nothing selected: nothing asked.
        list->setCurrentItem(nullptr);
        // Remove with no selection asks nothing, so the queued Cancel is still waiting for the
        // next click.
        QTest::mouseClick(remove, Qt::LeftButton);
        QCOMPARE(prompts.requests.size(), 0);

        search->setText("shepherd");
        list->setCurrentRow(0);
        // The search has narrowed the list to the one Psalm row; cancelling keeps it.
        QTest::mouseClick(remove, Qt::LeftButton);     // Cancel
        QCOMPARE(list->count(), 1);
        QCOMPARE(prompts.requests[0].title, QString("Remove from Library"));
        QCOMPARE(prompts.requests[0].text,
                 QString("Remove this sermon from the library list? The file itself won't be "
                         "deleted."));
        QCOMPARE(prompts.requests[0].buttons, QMessageBox::Yes | QMessageBox::Cancel);

        // After Yes the row and the record go, the dialog stays open and the file on disk is
        // untouched. unexpected counts prompts beyond the queued answers.
        QTest::mouseClick(remove, Qt::LeftButton);     // Yes
        QCOMPARE(list->count(), 0);
        QCOMPARE(child<QLabel>(dialog, "countLabel")->text(), QString("0 sermons"));
        QVERIFY(dialog.isVisible());
        QVERIFY(QFile::exists(m_psalm));
        QCOMPARE(SermonLibrary::instance()->allSermons().size(), 2);
        QCOMPARE(prompts.unexpected, 0);

        // Saved again, it is listed again.
        SermonLibrary::instance()->recordSermon(m_psalm, "The Shepherd", "", "", "", "", 0);
        SermonLibraryDialog again;
        QCOMPARE(child<QLabel>(again, "countLabel")->text(), QString("3 sermons"));
    }

    // Ten thousand sermons: the list shows the first 2,000 and says how many
    // more; a key filters what was read when the dialog opened, and no row
    // is measured on its own.
    void aLargeLibraryIsListedInPart()
    {
        // Writes 10000 empty files and their JSON records. Record 0 has a 1 MiB title and the
        // oldest time, 1800000000, so it sorts last. Subjects alternate "even" and "odd", so "odd"
        // matches exactly 5000.
        QJsonArray records;
        const QString folder = TestEnv::dataRoot() + "/Sermons/many";
        QVERIFY(QDir().mkpath(folder));
        for (int i = 0; i < 10000; ++i) {
            const QString path = folder + QString("/s%1.odt").arg(i);
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            records.append(QJsonObject{
                {"filePath", path},
                {"title", i == 0 ? QString(1024 * 1024, 'T') : QString("Sermon %1").arg(i)},
                {"subject", i % 2 ? "odd" : "even"},
                {"passage", "John 3"},
                {"savedAt", double(1800000000 + i)}});
        }
        // Replaces the library file wholesale, bypassing recordSermon, then reloads so the dialog
        // opens on these records.
        QVERIFY(TestEnv::writeFile(SermonLibrary::path(),
                                   QJsonDocument(records).toJson(QJsonDocument::Compact)));
        SermonLibrary::instance()->reload();

        SermonLibraryDialog dialog;
        dialog.show();
        auto* list = child<QListWidget>(dialog, "list");
        auto* count = child<QLabel>(dialog, "countLabel");
        // 2000 sermon rows plus one summary row, which sits at index 2000. It reports 10000 − 2000
        // = 8000 with a group separator.
        QCOMPARE(list->count(), SermonLibraryDialog::kMaxSermonRows + 1);
        QCOMPARE(list->item(2000)->text(), QString("\u2026 and 8,000 more"));
        // No flags: the summary row can be neither selected nor activated.
        QCOMPARE(list->item(2000)->flags(), Qt::NoItemFlags);
        // The label counts every match, not the rows shown.
        QCOMPARE(count->text(), QString("10000 sermons"));
        // Newest first: the 1 MB title is the oldest, so filter to find it.
        auto* search = child<QLineEdit>(dialog, "searchEdit");
        search->setText("TTTT");
        QCOMPARE(list->count(), 1);
        // The matched title is cut to 200 characters plus an ellipsis.
        QCOMPARE(list->item(0)->text().section('\n', 0, 0), QString(200, 'T') + "\u2026");
        QCOMPARE(count->text(), QString("1 sermon"));

        // The "more" row opens nothing.
        search->setText("odd");
        // 5000 odd matches, minus the 2000 rows shown, leaves 3000 in the summary row.
        QCOMPARE(count->text(), QString("5000 sermons"));
        QCOMPARE(list->item(2000)->text(), QString("\u2026 and 3,000 more"));
        emit list->itemActivated(list->item(2000));
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.selectedFilePath(), QString());

        // A few sizes asked a fill, not one a row; every row, the last one
        // too, as high as a two-line row.
        auto* counting = new CountingDelegate(list);
        list->setItemDelegate(counting);
        search->setText("odd 1");
        QCoreApplication::processEvents();
        counting->sizeHints = 0;
        search->setText("");
        QCOMPARE(list->count(), 2001);
        list->scrollToBottom();
        QCoreApplication::processEvents();
        QVERIFY2(counting->sizeHints < 20, qPrintable(QString::number(counting->sizeHints)));
        // Rows are taller than two font lines, and the single-line summary row and the last sermon
        // row match the first row's height.
        const int height = list->visualItemRect(list->item(0)).height();
        QVERIFY(height > 2 * list->fontMetrics().height());
        QCOMPARE(list->visualItemRect(list->item(1999)).height(), height);
        QCOMPARE(list->visualItemRect(list->item(2000)).height(), height);

        // The library file replaced (and the files gone) while the dialog is
        // open changes nothing until the library says so.
        QVERIFY(TestEnv::writeFile(SermonLibrary::path(), "[]"));
        QVERIFY(QDir(folder).removeRecursively());
        // The files and the library file are gone, yet "sermon" still matches 9999: every record
        // but record 0, whose title is only T's. The filter runs over the records read when the
        // dialog opened.
        search->setText("sermon");
        QCOMPARE(count->text(), QString("9999 sermons"));
        SermonLibrary::instance()->reload();
        // The records are read off the window's thread and arrive later.
        QTRY_COMPARE(count->text(), QString("0 sermons"));
        QCOMPARE(list->count(), 0);
    }

    // A path that looks like markup, or is longer than a tooltip, is shown
    // escaped and cut.
    void toolTipsOfOddPaths()
    {
        // A file name holding markup. Marked is recorded last, at the clock's current value, and
        // sorts above the Psalm row.
        const QString marked = sermonFile("<b>bold</b>.odt");
        SermonLibrary::instance()->recordSermon(marked, "Marked", "", "", "", "", 0);
        SermonLibraryDialog dialog;
        auto* list = child<QListWidget>(dialog, "list");
        QCOMPARE(list->item(0)->toolTip(), ViewBound::toolTip(marked));
        QVERIFY(list->item(0)->toolTip().contains("&lt;b&gt;"));
        // A path with no markup keeps its text unchanged as the tooltip.
        QCOMPARE(list->item(1)->toolTip(), m_psalm);
    }

    void emptyLibrary()
    {
        // With all three files removed, every record lacks a file, so nothing is listed or
        // counted.
        QVERIFY(QFile::remove(m_romans));
        QVERIFY(QFile::remove(m_untitled));
        QVERIFY(QFile::remove(m_psalm));
        SermonLibraryDialog dialog;
        QCOMPARE(child<QListWidget>(dialog, "list")->count(), 0);
        QCOMPARE(child<QLabel>(dialog, "countLabel")->text(), QString("0 sermons"));
    }

private:
    // Read by the clock lambda set in init; stepping it orders the records' save times.
    qint64 m_now = 0;
    QString m_romans;
    QString m_untitled;
    QString m_psalm;
};

QTEST_MAIN(TestSermonLibraryDialog)
#include "tst_sermonlibrarydialog.moc"
