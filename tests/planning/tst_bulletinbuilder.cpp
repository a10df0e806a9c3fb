/*
 * Exercises the bulletin builder tab and its BulletinPage helpers with Qt Test. Pure functions
 * such as item text, sermon import, file names and page HTML are checked through data tables. Real
 * tabs are driven through their named child widgets, and the results are read back from the
 * ServicePlanManager singleton and from its file on disk. PromptAnswerer is given button and text
 * answers for the dialogs a tab raises and records each request, so tests compare prompt counts
 * and texts and check that none went unanswered. All tests share one store, so most remove the
 * plans they add before returning.
 */
#include "planningtesthelpers.h"
#include "promptanswerer.h"
#include "sheetlook.h"
#include "testenv.h"

#include "core/apppaths.h"
#include "core/storefile.h"
#include "planning/bulletinbuildertab.h"
#include "planning/bulletinpage.h"
#include "planning/planningbounds.h"
#include "planning/plannertime.h"
#include "core/viewbound.h"
#include "planning/serviceplanmanager.h"
#include "sermon/sermonlibrary.h"
#include "sync/syncmanager.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QRawFont>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTextEdit>
#include <QToolBar>
#include <QtTest>

// Registers SermonRecord with the meta-type system so it can serve as a QTest data column and be
// read back by QFETCH in sermonImport.
Q_DECLARE_METATYPE(SermonRecord)

namespace {

// Returns the visible row texts of the tab's item list, which can differ from the stored items
// because rows are bounded and shortened.
QStringList listTexts(BulletinBuilderTab* tab)
{
    QStringList texts;
    auto* list = part<QListWidget>(tab, "bulletinItems");
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// Reads titles from the store rather than the widget, so a test can tell what was saved apart from
// what is only shown.
QStringList storedTitles(const QString& id)
{
    QStringList titles;
    for (const ServiceItem& item : ServicePlanManager::instance()->plan(id).items)
        titles << item.title;
    return titles;
}

// Builds a ServiceItem from its four fields; details default to empty so most calls pass only
// type, title and minutes.
ServiceItem item(const QString& type, const QString& title, int minutes,
                 const QString& details = QString())
{
    ServiceItem i;
    i.type = type;
    i.title = title;
    i.minutes = minutes;
    i.details = details;
    return i;
}

// Builds a sermon record with a fixed file path and date, varying only the fields that shape an
// imported Sermon item's title and details.
SermonRecord sermon(const QString& title, const QString& passage, const QString& series, int part)
{
    SermonRecord r;
    r.filePath = "/sermons/x.odt";
    r.title = title;
    r.passage = passage;
    r.series = series;
    r.part = part;
    r.date = "2025-03-02";
    return r;
}

// The plans' file once every change handed over has landed.
QString storeBytes()
{
    StoreFile::waitForWrites();
    return QString::fromUtf8(TestEnv::readFile(ServicePlanManager::instance()->filePath()));
}

} // namespace

class TestBulletinBuilder : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the first test function, so each test starts from the environment TestEnv
    // sets up.
    void initTestCase() { TestEnv::prepare(); }

    // Each row pairs an item with its expected list text: the minutes suffix appears only when
    // minutes are above zero, and an empty type and title fall back to "Item" and "(untitled)".
    void itemText_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("text");
        QTest::newRow("song") << "Song" << "Amazing Grace" << 4 << "Song: Amazing Grace (4 min)";
        QTest::newRow("empty") << "" << "" << 0 << "Item: (untitled)";
        QTest::newRow("no minutes") << "Prayer" << "Opening" << 0 << "Prayer: Opening";
        // 250 minutes is shown whole, so the text is not tied to the editor's minutes limit seen
        // in longItemsKeepTheirMinutes.
        QTest::newRow("long") << "Sermon" << "Vine" << 250 << "Sermon: Vine (250 min)";
    }

    void itemText()
    {
        QFETCH(QString, type);
        QFETCH(QString, title);
        QFETCH(int, minutes);
        QFETCH(QString, text);
        QCOMPARE(BulletinPage::itemText(item(type, title, minutes)), text);
    }

    // Expected details are the passage and the series on separate lines, with "(Part N)" only for
    // a part above zero; an empty series drops the series line along with its part.
    void sermonImport_data()
    {
        QTest::addColumn<SermonRecord>("record");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("details");
        QTest::newRow("series part") << sermon("Grace", "Romans 3:21-26", "Romans", 3) << "Grace"
                                     << "Romans 3:21-26\nRomans (Part 3)";
        QTest::newRow("part 0") << sermon("Grace", "Romans 3:21-26", "Romans", 0) << "Grace"
                                << "Romans 3:21-26\nRomans";
        QTest::newRow("series only") << sermon("Grace", "", "Romans", 2) << "Grace" << "Romans (Part 2)";
        // With every field empty, the title falls back to "(Untitled Sermon)" and the details stay
        // empty even though the part is 4.
        QTest::newRow("nothing") << sermon("", "", "", 4) << "(Untitled Sermon)" << "";
    }

    void sermonImport()
    {
        QFETCH(SermonRecord, record);
        QFETCH(QString, title);
        QFETCH(QString, details);
        // With no Sermon item in the list, withSermon appends one at the end, typed Sermon with a
        // default of 25 minutes.
        const QList<ServiceItem> appended = BulletinPage::withSermon({item("Song", "A", 4)}, record);
        QCOMPARE(appended.size(), 2);
        QCOMPARE(appended.at(1).type, QString("Sermon"));
        QCOMPARE(appended.at(1).title, title);
        QCOMPARE(appended.at(1).details, details);
        QCOMPARE(appended.at(1).minutes, 25);

        // With Sermon items present, only the first one is replaced. It keeps its 40 minutes but
        // takes the record's title, and the later "Second" sermon stays as it was.
        const QList<ServiceItem> replaced = BulletinPage::withSermon(
            {item("Sermon", "Old", 40), item("Song", "B", 3), item("Sermon", "Second", 10)}, record);
        QCOMPARE(replaced.size(), 3);
        QCOMPARE(replaced.at(0).title, title);
        QCOMPARE(replaced.at(0).minutes, 40);
        QCOMPARE(replaced.at(2).title, QString("Second"));
    }

    void proposedFileName_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        // Each character unfit for a file name becomes "-", while spaces and "&" are kept. For
        // example "A/B\C: *?"<>|" maps its slash, backslash and colon to give "A-B-C-", keeps the
        // space, then turns the six remaining characters into six dashes.
        QTest::newRow("ampersand kept") << "Praise & Worship" << "Praise & Worship.pdf";
        QTest::newRow("unfit characters") << "A/B\\C: *?\"<>|" << "A-B-C- ------.pdf";
        // An empty or all-blank title falls back to "Bulletin.pdf".
        QTest::newRow("empty") << "" << "Bulletin.pdf";
        QTest::newRow("blank") << "   " << "Bulletin.pdf";
    }

    void proposedFileName()
    {
        QFETCH(QString, title);
        QFETCH(QString, name);
        QCOMPARE(BulletinPage::proposedFileName(title), name);
    }

    // Answers the one prompt that the empty-bulletin export raises; prompts.unexpected at the end
    // shows that no other dialog appeared.
    void newTabAndUnknownPlan()
    {
        PromptAnswerer prompts;
        prompts.button(QMessageBox::Ok);
        BulletinBuilderTab tab;
        QCOMPARE(part<QLineEdit>(&tab, "bulletinTitle")->text(), QString("Sunday Morning Worship"));
        QCOMPARE(part<QDateEdit>(&tab, "bulletinDate")->date(), QDate::currentDate());
        QCOMPARE(part<QLabel>(&tab, "bulletinTotal")->text(),
                 QString("Estimated total length: 0 minutes"));
        QVERIFY(listTexts(&tab).isEmpty());
        // Exporting with no items raises the "No Items" message and does not ask for a file, so
        // exactly one request is recorded.
        tab.exportToPdf();
        QCOMPARE(prompts.requests.size(), 1);
        QCOMPARE(prompts.requests.at(0).title, QString("No Items"));
        QCOMPARE(prompts.requests.at(0).text,
                 QString("Add some items to the order of service before exporting."));

        // An edit of a fresh tab stores a new plan.
        part<QDateEdit>(&tab, "bulletinDate")->setDate(QDate(2030, 1, 1));
        // The date change alone made the fresh tab create a plan, whose id is taken here so it can
        // be removed at the end.
        const QString created = tab.currentPlanId();
        QCOMPARE(ServicePlanManager::instance()->plan(created).date, QString("2030-01-01"));
        const QString before = storeBytes();
        // Loading an id that is not in the store resets the fields to the new-tab defaults but
        // keeps the id, and writes nothing, as the byte comparison on the next checks shows.
        tab.loadPlan("unknown");
        QCOMPARE(tab.currentPlanId(), QString("unknown"));
        QCOMPARE(part<QDateEdit>(&tab, "bulletinDate")->date(), QDate::currentDate());
        QCOMPARE(part<QLineEdit>(&tab, "bulletinTitle")->text(), QString("Sunday Morning Worship"));
        QCOMPARE(storeBytes(), before);
        QVERIFY(ServicePlanManager::instance()->plan("unknown").id.isEmpty());

        // The first edit after loading an unknown id stores a plan under that same id, carrying
        // the default date that loadPlan put in the form.
        part<QLineEdit>(&tab, "bulletinTitle")->setText("Evening Prayer");
        tab.flushPendingSave();
        const ServicePlan stored = ServicePlanManager::instance()->plan("unknown");
        QCOMPARE(stored.id, QString("unknown"));
        QCOMPARE(stored.title, QString("Evening Prayer"));
        QCOMPARE(stored.date, QDate::currentDate().toString(Qt::ISODate));
        QCOMPARE(prompts.unexpected, 0);
        ServicePlanManager::instance()->removePlan("unknown");
        ServicePlanManager::instance()->removePlan(created);
    }

    // The date shows in the locale's order with the full year, so it never
    // reads as 12/14/26.
    void dateShowsTheFullYear_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("shown");
        QTest::newRow("en_US") << "en_US"
                               << "12/14/2026";
        QTest::newRow("de_DE") << "de_DE"
                               << "14.12.2026";
        QTest::newRow("en_GB") << "en_GB"
                               << "14/12/2026";
    }

    // The default locale is saved and restored around the test so later tests run with the locale
    // they started with.
    void dateShowsTheFullYear()
    {
        QFETCH(QString, locale);
        QFETCH(QString, shown);
        const QLocale before;
        QLocale::setDefault(QLocale(locale));
        {
            BulletinBuilderTab tab;
            auto* date = part<QDateEdit>(&tab, "bulletinDate");
            date->setDate(QDate(2026, 12, 14));
            QCOMPARE(date->text(), shown);
            // What is typed in that form reads back as the same day.
            QCOMPARE(QDate::fromString(shown, date->displayFormat()), QDate(2026, 12, 14));
        }
        QLocale::setDefault(before);
        // Whatever the locale's own short format, the date format used has exactly four year
        // letters.
        QCOMPARE(PlannerTime::fullYearDateFormat(QLocale(locale)).count(QLatin1Char('y')), 4);
    }

    // "+ Add Item" makes the new item the current one, selected, with its
    // fields shown for editing: in an empty bulletin, with another item
    // current, and past the rows a long bulletin lists.
    void addedItemIsCurrent_data()
    {
        // Number of items already stored before "+ Add Item" is pressed, one per data row.
        QTest::addColumn<int>("stored");
        QTest::newRow("empty") << 0;
        QTest::newRow("another item current") << 3;
        // With this many items stored, the new item lands past the last listed row, so it cannot
        // be a list row and only the editor shows it.
        QTest::newRow("past the rows listed") << kMaxPlanningRows;
    }

    void addedItemIsCurrent()
    {
        QFETCH(int, stored);
        ServicePlan plan;
        plan.date = "2025-04-06";
        plan.title = "Long";
        for (int i = 0; i < stored; ++i)
            plan.items.append(item("Song", QString("Hymn %1").arg(i), 1, QString()));
        const QString id = ServicePlanManager::instance()->addOrUpdatePlan(plan);
        BulletinBuilderTab tab;
        tab.loadPlan(id);
        // The tab is sized and shown, and the test waits for it to be exposed, so that the
        // viewport and visual rectangle check below has real geometry.
        tab.resize(900, 600);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        auto* list = part<QListWidget>(&tab, "bulletinItems");
        auto* title = part<QLineEdit>(&tab, "bulletinItemTitle");
        // Making row 0 current first checks that adding moves the current row away from an
        // existing item.
        if (stored > 0)
            list->setCurrentRow(0);
        // The action is looked up by its tool bar text and triggered, so the test goes through the
        // same path as a click rather than calling addItem directly.
        QAction* add = nullptr;
        for (QToolBar* bar : tab.findChildren<QToolBar*>())
            for (QAction* action : bar->actions())
                if (action->text() == "+ Add Item")
                    add = action;
        QVERIFY(add);
        add->trigger();

        QVERIFY(title->isEnabled());
        QVERIFY(title->isVisible());
        QCOMPARE(title->text(), QString("New Item"));
        if (stored < kMaxPlanningRows) {
            QCOMPARE(list->currentRow(), stored);
            QCOMPARE(list->selectedItems(), QList<QListWidgetItem*>({list->currentItem()}));
            // The new row must fall inside the list's viewport, meaning the list scrolled to it.
            QVERIFY(list->viewport()->rect().intersects(list->visualItemRect(list->currentItem())));
        } else {
            // Past the listed rows nothing is selected, yet the editor still holds the new item,
            // as the typing below shows.
            QVERIFY(list->selectedItems().isEmpty());
        }
        // Typing goes to the new item.
        title->setText("Closing Hymn");
        // Flushing writes the pending typed change at once instead of waiting for the save delay.
        tab.flushPendingSave();
        const ServicePlan saved = ServicePlanManager::instance()->plan(tab.currentPlanId());
        QCOMPARE(saved.items.size(), stored + 1);
        QCOMPARE(saved.items.last().title, QString("Closing Hymn"));
        // Checks that the typing went only to the new last item and left the first stored item as
        // it was.
        if (stored > 0)
            QCOMPARE(saved.items.first().title, QString("Hymn 0"));
    }

    void itemOperations()
    {
        BulletinBuilderTab tab;
        auto* list = part<QListWidget>(&tab, "bulletinItems");
        auto* title = part<QLineEdit>(&tab, "bulletinItemTitle");
        for (const QString& name : QStringList{"first", "second", "third"}) {
            // Each added item becomes current with the default title "New Item"; setting the title
            // then renames that item before the next one is added.
            tab.addItem();
            QCOMPARE(list->currentRow(), list->count() - 1);
            QCOMPARE(title->text(), QString("New Item"));
            title->setText(name);
        }
        tab.flushPendingSave();
        const QString id = tab.currentPlanId();
        // The tab made its own plan id on the first add, and the test expects it to be 36
        // characters long.
        QCOMPARE(id.size(), 36);
        QCOMPARE(storedTitles(id), QStringList({"first", "second", "third"}));

        list->setCurrentRow(1);
        // Duplicating row 1 inserts the copy right after it and makes the copy current, so the
        // copy then sits at row 2.
        tab.duplicateItem();
        QCOMPARE(list->currentRow(), 2);
        title->setText("copy");
        tab.flushPendingSave();
        QCOMPARE(storedTitles(id), QStringList({"first", "second", "copy", "third"}));
        // Moving up swaps the copy with "second", and the copy stays current with its title still
        // in the editor.
        tab.moveItemUp();
        QCOMPARE(listTexts(&tab),
                 QStringList({"Song: first", "Song: copy", "Song: second", "Song: third"}));
        QCOMPARE(list->currentRow(), 1);
        QCOMPARE(title->text(), QString("copy"));
        QCOMPARE(storedTitles(id), QStringList({"first", "copy", "second", "third"}));

        // Moving the last row down, and below the first row up, leaves the order unchanged, and
        // the current row stays put.
        list->setCurrentRow(3);
        tab.moveItemDown();
        QCOMPARE(storedTitles(id), QStringList({"first", "copy", "second", "third"}));
        QCOMPARE(list->currentRow(), 3);
        list->setCurrentRow(0);
        tab.moveItemUp();
        QCOMPARE(storedTitles(id), QStringList({"first", "copy", "second", "third"}));

        list->setCurrentRow(2);
        // Deleting leaves no current row and empties and disables the editor. Typing into it
        // afterwards changes neither the store nor the list.
        tab.deleteItem();
        QCOMPARE(list->currentRow(), -1);
        QCOMPARE(storedTitles(id), QStringList({"first", "copy", "third"}));
        QVERIFY(!title->isEnabled());
        QCOMPARE(title->text(), QString());
        title->setText("typed into nothing");
        part<QSpinBox>(&tab, "bulletinMinutes")->setValue(9);
        QCOMPARE(storedTitles(id), QStringList({"first", "copy", "third"}));
        QCOMPARE(listTexts(&tab), QStringList({"Song: first", "Song: copy", "Song: third"}));

        list->setCurrentRow(0);
        // Type, minutes and details are set on row 0. The details keep their leading and trailing
        // blanks and their line break in the store, so they are not trimmed.
        part<QComboBox>(&tab, "bulletinType")->setCurrentText("Welcome");
        part<QSpinBox>(&tab, "bulletinMinutes")->setValue(5);
        part<QTextEdit>(&tab, "bulletinDetails")->setPlainText("  Ushers\nat doors ");
        tab.flushPendingSave();
        // The total label sums minutes over all items: first is now 5 and the other two are 0,
        // giving 5.
        QCOMPARE(listTexts(&tab).first(), QString("Welcome: first (5 min)"));
        QCOMPARE(part<QLabel>(&tab, "bulletinTotal")->text(),
                 QString("Estimated total length: 5 minutes"));
        const ServiceItem stored = ServicePlanManager::instance()->plan(id).items.first();
        QCOMPARE(stored.type, QString("Welcome"));
        QCOMPARE(stored.minutes, 5);
        QCOMPARE(stored.details, QString("  Ushers\nat doors "));
        ServicePlanManager::instance()->removePlan(id);
    }

    void longItemsKeepTheirMinutes()
    {
        ServicePlan plan;
        plan.date = "2025-04-06";
        plan.title = "Long";
        // 250 minutes is above what the minutes spin box can show, and 3 more give a total of 253.
        plan.items = {item("Sermon", "Marathon", 250), item("Song", "Short", 3)};
        const QString id = ServicePlanManager::instance()->addOrUpdatePlan(plan);
        BulletinBuilderTab tab;
        tab.loadPlan(id);
        QCOMPARE(listTexts(&tab).first(), QString("Sermon: Marathon (250 min)"));
        QCOMPARE(part<QLabel>(&tab, "bulletinTotal")->text(),
                 QString("Estimated total length: 253 minutes"));
        part<QListWidget>(&tab, "bulletinItems")->setCurrentRow(0);
        auto* minutes = part<QSpinBox>(&tab, "bulletinMinutes");
        // The spin box shows its top value of 180 for the 250-minute item, but editing only the
        // title keeps the stored 250. Minutes change in the store only when the spin box value
        // itself is changed, as the 179 step shows.
        QCOMPARE(minutes->value(), 180);
        part<QLineEdit>(&tab, "bulletinItemTitle")->setText("Marathon II");
        tab.flushPendingSave();
        QCOMPARE(ServicePlanManager::instance()->plan(id).items.first().minutes, 250);
        QCOMPARE(ServicePlanManager::instance()->plan(id).items.first().title, QString("Marathon II"));
        minutes->setValue(179);
        tab.flushPendingSave();
        QCOMPARE(ServicePlanManager::instance()->plan(id).items.first().minutes, 179);
        ServicePlanManager::instance()->removePlan(id);
    }

    // A bulletin of any size lists a bounded number of bounded items, keeps
    // long fields read-only, and stores everything it does not show as it
    // was; the export prints kMaxPlanningRows items with their fields whole.
    void hostileBulletinIsBoundedAndKept()
    {
        // A 100,000-character string is used as the plan title, the first item's title and the
        // second item's details, across 2000 items.
        const QString huge(100000, QLatin1Char('w'));
        ServicePlan plan;
        plan.date = "2025-04-06";
        plan.title = huge;
        for (int i = 0; i < 2000; ++i)
            plan.items.append(item("Song", i == 0 ? huge : QString("Hymn %1").arg(i), 1,
                                   i == 1 ? huge : QString()));
        const QString id = ServicePlanManager::instance()->addOrUpdatePlan(plan);
        const ServicePlan stored = ServicePlanManager::instance()->plan(id);
        BulletinBuilderTab tab;
        tab.loadPlan(id);
        const QStringList rows = listTexts(&tab);
        // The list shows kMaxPlanningRows item rows plus one last row that reports how many of the
        // 2000 items are not listed.
        QCOMPARE(rows.size(), kMaxPlanningRows + 1);
        QCOMPARE(rows.last(), ViewBound::moreRows(2000 - kMaxPlanningRows));
        for (const QString& row : rows)
            QVERIFY(row.size() <= ViewBound::kItemChars + 30);
        QCOMPARE(part<QLabel>(&tab, "bulletinTotal")->text(),
                 QString("Estimated total length: 2000 minutes"));
        // An over-long plan title makes the title field read-only, and item 0's huge title does
        // the same for the item title field. Item 1 keeps an editable title, while its huge
        // details are shown whole with wrapping anywhere.
        QVERIFY(part<QLineEdit>(&tab, "bulletinTitle")->isReadOnly());

        auto* list = part<QListWidget>(&tab, "bulletinItems");
        list->setCurrentRow(0);
        QVERIFY(part<QLineEdit>(&tab, "bulletinItemTitle")->isReadOnly());
        list->setCurrentRow(1);
        QVERIFY(!part<QLineEdit>(&tab, "bulletinItemTitle")->isReadOnly());
        QCOMPARE(part<QTextEdit>(&tab, "bulletinDetails")->toPlainText(), huge);
        QCOMPARE(part<QTextEdit>(&tab, "bulletinDetails")->wordWrapMode(), QTextOption::WrapAnywhere);
        // Minutes are edited on two items, one after the other, to show that switching rows does
        // not lose the first edit.
        part<QSpinBox>(&tab, "bulletinMinutes")->setValue(7);
        list->setCurrentRow(0);
        part<QSpinBox>(&tab, "bulletinMinutes")->setValue(9);
        tab.flushPendingSave();
        // Reloading from disk proves the edits and the unshown data survived the write itself, not
        // just the in-memory plan.
        ServicePlanManager::instance()->reload();
        ServicePlan after = ServicePlanManager::instance()->plan(id);
        QCOMPARE(after.title, huge);
        QCOMPARE(after.items.size(), 2000);
        QCOMPARE(after.items.at(0).title, huge);
        QCOMPARE(after.items.at(0).minutes, 9);
        QCOMPARE(after.items.at(1).details, huge);
        QCOMPARE(after.items.at(1).minutes, 7);
        // The two edited minutes are set back to 1 so the loop can compare every field of all 2000
        // items with the copy taken before the tab opened.
        after.items[0].minutes = 1;
        after.items[1].minutes = 1;
        for (int i = 0; i < 2000; ++i) {
            const ServiceItem& a = after.items.at(i);
            const ServiceItem& b = stored.items.at(i);
            QVERIFY(a.type == b.type && a.title == b.title && a.details == b.details
                    && a.minutes == b.minutes);
        }

        // Zero-width spaces are removed before matching, so the cut field can be found as one run
        // whether or not the page breaks it with them.
        const QString page =
            BulletinPage::html(huge, QDate(2025, 4, 6), after.items).remove(QChar(0x200B));
        // A print shows kMaxPrintFieldChars of a field.
        const QString shown = huge.left(kMaxPrintFieldChars) + QChar(0x2026);
        // The cut title appears as the page heading and the cut item title as a span, each ending
        // in "…".
        QVERIFY(page.contains("'>" + shown + "</h1>"));
        QVERIFY(page.contains("'>" + shown + "</span>"));
        // Hymn 499 is printed and Hymn 500 is not. The "<" ties that match to the end of an item's
        // text, and the last line shows the same more-rows notice as the list.
        QVERIFY(page.contains("Hymn 499"));
        QVERIFY(!page.contains("Hymn 500<"));
        QVERIFY(page.contains(ViewBound::moreRows(2000 - kMaxPlanningRows)));
        ServicePlanManager::instance()->removePlan(id);
    }

    // With no item selected the editor is empty and disabled, so nothing
    // typed there can seem kept; selecting an item enables it again.
    void noItemSelectedDisablesTheEditor()
    {
        ServicePlan plan;
        plan.date = "2025-05-04";
        plan.title = "Quiet";
        plan.items = {item("Song", "Be Still", 4, "verse 1")};
        const QString id = ServicePlanManager::instance()->addOrUpdatePlan(plan);
        const QString before = storeBytes();
        BulletinBuilderTab tab;
        tab.loadPlan(id);
        auto* editor = part<QWidget>(&tab, "bulletinItemEditor");
        auto* title = part<QLineEdit>(&tab, "bulletinItemTitle");
        auto* details = part<QTextEdit>(&tab, "bulletinDetails");
        auto* type = part<QComboBox>(&tab, "bulletinType");
        auto* minutes = part<QSpinBox>(&tab, "bulletinMinutes");
        // Checks the disabled, empty state in full: editor and title disabled, every field blank,
        // and minutes at zero.
        const auto isEmptyAndDisabled = [&] {
            return !editor->isEnabled() && !title->isEnabled() && title->text().isEmpty()
                && details->toPlainText().isEmpty() && type->currentText().isEmpty()
                && minutes->value() == 0;
        };
        QVERIFY(isEmptyAndDisabled());

        auto* list = part<QListWidget>(&tab, "bulletinItems");
        list->setCurrentRow(0);
        QVERIFY(title->isEnabled());
        QCOMPARE(title->text(), QString("Be Still"));
        QCOMPARE(details->toPlainText(), QString("verse 1"));

        // Clearing the current row must empty and disable the editor again. The edits made after
        // that are then flushed and must leave the file byte-for-byte as before.
        list->setCurrentRow(-1);
        QVERIFY(isEmptyAndDisabled());
        title->setText("lost");
        details->setPlainText("lost too");
        minutes->setValue(7);
        tab.flushPendingSave();
        QCOMPARE(storeBytes(), before);
        QCOMPARE(listTexts(&tab), QStringList({"Song: Be Still (4 min)"}));

        // A reload keeps no selection it did not have.
        tab.loadPlan(id);
        QVERIFY(isEmptyAndDisabled());
        ServicePlanManager::instance()->removePlan(id);
    }

    // A pasted field of a mebibyte is exported cut at kMaxPrintFieldChars
    // with "…"; the store keeps it whole.
    void aLongFieldIsCutInTheExport()
    {
        // The export is read back with pdftotext, so the test is skipped where that tool is not on
        // the path.
        if (QStandardPaths::findExecutable("pdftotext").isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        QString text;
        // Appends numbered lines until the text reaches 1,048,576 characters, so the field is at
        // least a mebibyte and every line can be told apart.
        for (int i = 0; text.size() < 1048576; ++i)
            text += QString("Line %1 of the announcements pasted whole. ").arg(i);
        ServicePlan plan;
        plan.date = "2025-05-11";
        plan.title = "Long";
        plan.items = {item("Announcement", "News", 5, text)};
        const QString id = ServicePlanManager::instance()->addOrUpdatePlan(plan);
        const QString before = storeBytes();
        BulletinBuilderTab tab;
        tab.loadPlan(id);

        PromptAnswerer prompts;
        const QString path = TestEnv::workDir() + "/long.pdf";
        // Queued answers: the path for the save-file request and Ok for the completion message,
        // which are the two requests counted below.
        prompts.text(path);
        prompts.button(QMessageBox::Ok);
        tab.exportToPdf();
        QCOMPARE(prompts.requests.size(), 2);
        QCOMPARE(prompts.requests.at(1).title, QString("Export Complete"));
        QProcess pdftotext;
        pdftotext.start("pdftotext", {"-enc", "UTF-8", path, "-"});
        QVERIFY(pdftotext.waitForFinished(60000));
        const QString pdf =
            QString::fromUtf8(pdftotext.readAllStandardOutput()).remove(QChar(0x200B)).simplified();
        QVERIFY(pdf.contains("Line 0 of the announcements"));
        // pdftotext lays out whitespace differently, so both sides are simplified. The last 30
        // characters before the cut, followed by "…", must appear in the export, and the 40
        // characters right after the cut must not.
        const QString last = text.left(kMaxPrintFieldChars).simplified().right(30);
        QVERIFY2(pdf.contains(last + QChar(0x2026)), qPrintable(last));
        QVERIFY(!pdf.contains(text.mid(kMaxPrintFieldChars, 40).simplified()));
        // Exporting must not rewrite the store, and the stored details remain the whole mebibyte.
        QCOMPARE(storeBytes(), before);
        QCOMPARE(ServicePlanManager::instance()->plan(id).items.at(0).details, text);
        QCOMPARE(prompts.unexpected, 0);
        ServicePlanManager::instance()->removePlan(id);
    }

    // Five items of 10,000 one-letter lines (a synced store): exported at
    // once, each shown at most 1,000 lines, 2,500 in all, cut with "…"; the
    // store keeps them whole.
    void manyShortLinesAreExportedCut()
    {
        if (QStandardPaths::findExecutable("pdftotext").isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        ServicePlan plan;
        plan.date = "2025-05-18";
        plan.title = "Lines";
        for (int n = 0; n < 5; ++n) {
            QStringList lines;
            // Each item has 10,000 lines, and its 1,000th line (index 999) is marked "last" plus
            // the item number, so the export shows exactly where each item was cut.
            for (int i = 0; i < 10000; ++i)
                lines << (i == 999 ? QString("last%1").arg(n) : QString("x"));
            plan.items.append(item("Song", QString("Item %1").arg(n), 1, lines.join("\n")));
        }
        const QString id = ServicePlanManager::instance()->addOrUpdatePlan(plan);
        const QString before = storeBytes();
        BulletinBuilderTab tab;
        tab.loadPlan(id);

        PromptAnswerer prompts;
        const QString path = TestEnv::workDir() + "/lines.pdf";
        prompts.text(path);
        prompts.button(QMessageBox::Ok);
        tab.exportToPdf();
        QCOMPARE(prompts.requests.size(), 2);
        QCOMPARE(prompts.requests.at(1).title, QString("Export Complete"));
        QProcess pdftotext;
        pdftotext.start("pdftotext", {"-enc", "UTF-8", path, "-"});
        QVERIFY(pdftotext.waitForFinished(60000));
        const QString pdf = QString::fromUtf8(pdftotext.readAllStandardOutput());
        // The first two items show their first 1,000 lines, the last of
        // them marked, and "…"; the third is cut on its 503rd line.
        QVERIFY(pdf.contains("last0\u2026"));
        QVERIFY(pdf.contains("last1\u2026"));
        QVERIFY(pdf.contains("Item 4"));
        // Item 2's marker line never appears because its share of the overall line limit runs out
        // before it, while item 4's title is still printed.
        QVERIFY(!pdf.contains("last2"));
        // Counting "x" letters bounds the printed one-letter lines by the overall print line
        // limit, with a small margin of 10.
        QVERIFY(pdf.count('x') <= kMaxPrintLines + 10);
        QCOMPARE(storeBytes(), before);
        QCOMPARE(ServicePlanManager::instance()->plan(id).items.at(4).details,
                 plan.items.at(4).details);
        QCOMPARE(prompts.unexpected, 0);
        ServicePlanManager::instance()->removePlan(id);
    }

    void importsTheDaysSermon()
    {
        const QString a = TestEnv::dataRoot() + "/Sermons/a.odt";
        const QString b = TestEnv::dataRoot() + "/Sermons/b.odt";
        QVERIFY(TestEnv::writeFile(a, "x"));
        QVERIFY(TestEnv::writeFile(b, "x"));
        SermonLibrary* library = SermonLibrary::instance();
        // Two sermons share the date, one with no series and one in a series with part 3. The test
        // expects the series sermon, "Romans", to be imported.
        library->recordSermon(b, "Second", "", "John 1", "2025-05-04", "", 0);
        library->recordSermon(a, "Romans", "", "Romans 1:1-7", "2025-05-04", "Romans", 3);

        PromptAnswerer prompts;
        prompts.button(QMessageBox::Ok);
        BulletinBuilderTab tab;
        part<QDateEdit>(&tab, "bulletinDate")->setDate(QDate(2025, 5, 4));
        // An item is added first so the import has a non-Sermon item to append after, giving two
        // rows.
        tab.addItem();
        tab.importSermonInfo();
        QCOMPARE(listTexts(&tab), QStringList({"Song: New Item", "Sermon: Romans (25 min)"}));
        const QString id = tab.currentPlanId();
        ServiceItem imported = ServicePlanManager::instance()->plan(id).items.at(1);
        QCOMPARE(imported.details, QString("Romans 1:1-7\nRomans (Part 3)"));

        // With the imported sermon current and its minutes and title edited, a second import
        // replaces that same item. It brings back the record's title but keeps the edited 40
        // minutes, and adds no third item.
        part<QListWidget>(&tab, "bulletinItems")->setCurrentRow(1);
        part<QSpinBox>(&tab, "bulletinMinutes")->setValue(40);
        part<QLineEdit>(&tab, "bulletinItemTitle")->setText("edited");
        tab.importSermonInfo();
        imported = ServicePlanManager::instance()->plan(id).items.at(1);
        QCOMPARE(imported.title, QString("Romans"));
        QCOMPARE(imported.minutes, 40);
        QCOMPARE(ServicePlanManager::instance()->plan(id).items.size(), 2);

        part<QDateEdit>(&tab, "bulletinDate")->setDate(QDate(2025, 5, 5));
        // On a date with no recorded sermon, the import shows "No Sermon Found" and changes
        // nothing; this is the only prompt in the test.
        tab.importSermonInfo();
        QCOMPARE(prompts.requests.size(), 1);
        QCOMPARE(prompts.requests.at(0).title, QString("No Sermon Found"));
        QCOMPARE(prompts.requests.at(0).text, QString("No saved sermon is scheduled for this date yet."));
        // Both sermons are removed from the library so later tests do not find them on that date.
        library->forget(a);
        library->forget(b);
        ServicePlanManager::instance()->removePlan(id);
    }

    void exportsPdf()
    {
        if (QStandardPaths::findExecutable("pdftotext").isEmpty()
            || QStandardPaths::findExecutable("pdfinfo").isEmpty())
            QSKIP("pdftotext or pdfinfo (poppler-utils) is not installed");
        ServicePlan plan;
        plan.date = "2025-03-02";
        plan.title = "Praise & Worship";
        plan.items = {item("Song", "Amazing Grace", 4, "a<b\nc"), item("Sermon", "The Vine", 25)};
        const QString id = ServicePlanManager::instance()->addOrUpdatePlan(plan);
        BulletinBuilderTab tab;
        tab.loadPlan(id);

        PromptAnswerer prompts;
        // The answer has no extension; the export adds ".pdf" and reports that full path in the
        // completion message.
        prompts.text(TestEnv::workDir() + "/bulletin");
        prompts.button(QMessageBox::Ok);
        tab.exportToPdf();
        const QString path = TestEnv::workDir() + "/bulletin.pdf";
        QCOMPARE(prompts.requests.size(), 2);
        QCOMPARE(prompts.requests.at(0).kind, PromptRequest::SaveFile);
        QCOMPARE(prompts.requests.at(0).text, QString("Export Bulletin as PDF"));
        // The save dialog opens in a Bulletins folder under the app root, with a name from
        // proposedFileName of the plan title.
        QCOMPARE(prompts.requests.at(0).initial, AppPaths::root() + "/Bulletins/Praise & Worship.pdf");
        // After pending writes finish, the Bulletins folder exists, created by the export.
        StoreFile::waitForWrites();
        QVERIFY(QFileInfo(AppPaths::root() + "/Bulletins").isDir());
        QCOMPARE(prompts.requests.at(0).filter, QString("PDF Files (*.pdf)"));
        QCOMPARE(prompts.requests.at(1).kind, PromptRequest::Information);
        QCOMPARE(prompts.requests.at(1).title, QString("Export Complete"));
        QCOMPARE(prompts.requests.at(1).text, "Bulletin exported to PDF:\n" + path);

        QProcess info;
        info.start("pdfinfo", {path});
        QVERIFY(info.waitForFinished(30000));
        const QString infoText = QString::fromUtf8(info.readAllStandardOutput());
        // pdfinfo reports 612 x 792 points, which is US Letter at 72 points per inch.
        QVERIFY2(infoText.contains(QRegularExpression("Page size:\\s+612 x 792 pts")),
                 qPrintable(infoText));
        QProcess text;
        text.start("pdftotext", {"-enc", "UTF-8", path, "-"});
        QVERIFY(text.waitForFinished(30000));
        const QString pdf = QString::fromUtf8(text.readAllStandardOutput());
        // Title, long date, items, minutes and the total (4 + 25 = 29) must appear as plain text.
        // The "<" and "&" in the fields must print as themselves, not as HTML entities.
        for (const QString& expected :
             QStringList{"Praise & Worship", "Sunday, March 2, 2025", "Amazing Grace", "4 min",
                         "Estimated total: 29 minutes", "a<b\nc", "The Vine", "25 min"})
            QVERIFY2(pdf.contains(expected), qPrintable(expected + " in " + pdf));
        QVERIFY(!pdf.contains("&amp;"));
        QVERIFY(!pdf.contains("&lt;"));

        // A target in a missing folder: a warning and no confirmation.
        prompts.text(TestEnv::workDir() + "/missing/bulletin.pdf");
        prompts.button(QMessageBox::Ok);
        tab.exportToPdf();
        QCOMPARE(prompts.requests.size(), 4);
        QCOMPARE(prompts.requests.at(3).kind, PromptRequest::Warning);
        QCOMPARE(prompts.requests.at(3).title, QString("Export Failed"));
        QVERIFY(prompts.requests.at(3).text.contains(TestEnv::workDir() + "/missing/bulletin.pdf"));
        QCOMPARE(prompts.unexpected, 0);
        ServicePlanManager::instance()->removePlan(id);
    }

    void deletedPlansAreNotWrittenBack()
    {
        ServicePlan plan;
        plan.date = "2025-08-03";
        plan.title = "Gone";
        plan.items = {item("Song", "One", 3)};
        const QString id = ServicePlanManager::instance()->addOrUpdatePlan(plan);
        PromptAnswerer prompts;
        prompts.button(QMessageBox::Ok);
        BulletinBuilderTab tab;
        tab.loadPlan(id);
        // The plan is deleted while the tab still shows it, as happens when a deletion arrives by
        // sync.
        ServicePlanManager::instance()->removePlan(id);
        part<QLineEdit>(&tab, "bulletinTitle")->setText("Gone again");
        // The title edit and the add both reach a deleted plan, yet only one "Bulletin Deleted"
        // message is shown and nothing is recreated.
        tab.addItem();
        QCOMPARE(prompts.requests.size(), 1);
        QCOMPARE(prompts.requests.at(0).title, QString("Bulletin Deleted"));
        QCOMPARE(prompts.requests.at(0).text,
                 QString("This bulletin was deleted, so this change was not saved."));
        QVERIFY(ServicePlanManager::instance()->plan(id).id.isEmpty());

        // Reloaded after the deletion came in by sync: still not recreated.
        tab.loadPlan(id);
        part<QLineEdit>(&tab, "bulletinTitle")->setText("Still gone");
        QVERIFY(ServicePlanManager::instance()->plan(id).id.isEmpty());

        // A plan this tab created is protected the same way.
        BulletinBuilderTab fresh;
        // The fresh tab's first add creates its plan. Once that plan is removed, the next add
        // raises the deleted message again instead of making it anew.
        fresh.addItem();
        const QString freshId = fresh.currentPlanId();
        ServicePlanManager::instance()->removePlan(freshId);
        prompts.button(QMessageBox::Ok);
        fresh.addItem();
        QCOMPARE(prompts.requests.size(), 2);
        QVERIFY(ServicePlanManager::instance()->plan(freshId).id.isEmpty());
        QCOMPARE(prompts.unexpected, 0);
    }

    void reloadKeepsSelectionAndCursor()
    {
        ServicePlan plan;
        plan.date = "2025-09-07";
        plan.title = "Harvest";
        plan.items = {item("Song", "Come ye thankful", 4), item("Prayer", "Thanksgiving", 2)};
        const QString id = ServicePlanManager::instance()->addOrUpdatePlan(plan);
        BulletinBuilderTab tab;
        // The tab is shown and made active so keyboard focus can move to the title field and be
        // checked after the reload.
        tab.show();
        QApplication::setActiveWindow(&tab);
        tab.loadPlan(id);
        part<QListWidget>(&tab, "bulletinItems")->setCurrentRow(1);
        auto* title = part<QLineEdit>(&tab, "bulletinItemTitle");
        title->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), title);
        title->setCursorPosition(5);

        // The plan is changed in the store behind the tab, then loaded again.
        plan = ServicePlanManager::instance()->plan(id);
        plan.title = "Harvest Festival";
        plan.items[1].title = "Thanksgiving prayer";
        ServicePlanManager::instance()->addOrUpdatePlan(plan);
        tab.loadPlan(id);
        QCOMPARE(part<QLineEdit>(&tab, "bulletinTitle")->text(), QString("Harvest Festival"));
        // Reloading keeps the current row, the focus and the cursor position while the field texts
        // take the new stored values.
        QCOMPARE(part<QListWidget>(&tab, "bulletinItems")->currentRow(), 1);
        QCOMPARE(title->text(), QString("Thanksgiving prayer"));
        QCOMPARE(title->cursorPosition(), 5);
        QCOMPARE(QApplication::focusWidget(), title);
        // The reload itself writes nothing back over the newer stored title.
        QCOMPARE(ServicePlanManager::instance()->plan(id).title, QString("Harvest Festival"));
        ServicePlanManager::instance()->removePlan(id);
    }

    // Typing is stored once, after the pause; a structural edit at once,
    // taking the typing with it.
    void typingIsStoredOnceAfterAPause()
    {
        ServicePlan plan;
        plan.date = "2025-10-05";
        plan.title = "Typing";
        plan.items = {item("Song", "", 3), item("Prayer", "Opening", 2)};
        const QString id = ServicePlanManager::instance()->addOrUpdatePlan(plan);
        BulletinBuilderTab tab;
        tab.show();
        QApplication::setActiveWindow(&tab);
        tab.loadPlan(id);
        part<QListWidget>(&tab, "bulletinItems")->setCurrentRow(0);
        auto* title = part<QLineEdit>(&tab, "bulletinItemTitle");
        title->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), title);

        // Pending writes are awaited and the file bytes and sync change count are recorded, so
        // that typing can be shown to cause no write until the delay.
        StoreFile::waitForWrites();
        const QByteArray before = TestEnv::readFile(ServicePlanManager::instance()->filePath());
        const int writes = SyncManager::instance()->localChangeCount();
        QTest::keyClicks(title, "Amazing Grace, how sw"); // 21 keys, 20 characters kept
        QTest::keyClick(title, Qt::Key_Backspace);
        QCOMPARE(title->text(), QString("Amazing Grace, how s"));
        // While typing, the save is only pending: the sync count and file bytes are unchanged.
        QVERIFY(tab.hasPendingSave());
        QCOMPARE(SyncManager::instance()->localChangeCount(), writes);
        StoreFile::waitForWrites();
        QCOMPARE(TestEnv::readFile(ServicePlanManager::instance()->filePath()), before);
        // Waits up to five times the save delay for the pending save to land, after which exactly
        // one local change has been counted.
        QTRY_VERIFY_WITH_TIMEOUT(!tab.hasPendingSave(), BulletinBuilderTab::kSaveDelayMs * 5);
        QCOMPARE(SyncManager::instance()->localChangeCount(), writes + 1);
        QCOMPARE(storedTitles(id), QStringList({"Amazing Grace, how s", "Opening"}));

        // Minutes are typing too; moving the item stores both at once.
        part<QSpinBox>(&tab, "bulletinMinutes")->setValue(7);
        part<QLineEdit>(&tab, "bulletinTitle")->setText("Typing Sunday");
        QCOMPARE(SyncManager::instance()->localChangeCount(), writes + 1);
        tab.moveItemDown();
        QVERIFY(!tab.hasPendingSave());
        QCOMPARE(SyncManager::instance()->localChangeCount(), writes + 2);
        const ServicePlan stored = ServicePlanManager::instance()->plan(id);
        QCOMPARE(stored.title, QString("Typing Sunday"));
        QCOMPARE(stored.items.at(1).minutes, 7);
        QCOMPARE(storedTitles(id), QStringList({"Opening", "Amazing Grace, how s"}));

        // A page going away stores what is pending.
        {
            BulletinBuilderTab gone;
            gone.loadPlan(id);
            part<QListWidget>(&gone, "bulletinItems")->setCurrentRow(0);
            part<QLineEdit>(&gone, "bulletinItemTitle")->setText("Opening prayer");
        }
        QCOMPARE(storedTitles(id), QStringList({"Opening prayer", "Amazing Grace, how s"}));
        ServicePlanManager::instance()->removePlan(id);
    }

    // Every tool-bar text draws with the font the program ships with on
    // Linux, with no missing-glyph box.
    void toolBarGlyphsAreInTheFont()
    {
        // The check needs the real DejaVu Sans, so it is skipped when the font lookup falls back
        // to another family.
        const QRawFont raw = QRawFont::fromFont(QFont("DejaVu Sans"));
        if (!raw.isValid() || raw.familyName() != "DejaVu Sans")
            QSKIP("DejaVu Sans is not installed");
        BulletinBuilderTab tab;
        for (QAction* action : tab.findChild<QToolBar*>()->actions()) {
            // Every character of every tool bar text must have a glyph. A failure prints the
            // character's code in hex with the action's text.
            for (const QChar c : action->text())
                QVERIFY2(raw.supportsCharacter(c),
                         qPrintable(QString("%1 in \"%2\"")
                                        .arg(QString::number(c.unicode(), 16), action->text())));
        }
    }

    void menusAndTheme()
    {
        BulletinBuilderTab tab;
        const QList<QMenu*> menus = tab.menus();
        // The tab offers one menu; separators are written as "-" so the whole order of entries is
        // compared at once.
        QCOMPARE(menus.size(), 1);
        QCOMPARE(menus.at(0)->title(), QString("Bulletin"));
        QStringList entries;
        for (QAction* action : menus.at(0)->actions())
            entries << (action->isSeparator() ? "-" : action->text());
        QCOMPARE(entries, QStringList({"Add Item", "Duplicate Item", "Delete Item", "-", "Move Item Up",
                                       "Move Item Down", "-", "Import Sermon Info",
                                       "Export to PDF..."}));
        QStringList tools;
        for (QAction* action : tab.findChild<QToolBar*>()->actions())
            tools << (action->isSeparator() ? "-" : action->text());
        QCOMPARE(tools,
                 QStringList({"+ Add Item", "- Delete", "\u2750 Duplicate", "-", "\u25B2 Up",
                              "\u25BC Down", "-", "Import Sermon Info", "Export PDF"}));
        // The tab supplies no workspace entry text.
        QVERIFY(tab.workspaceEntry().isEmpty());

        // The new tab starts with the dark colours; applyTheme(2) switches the tab and its child
        // widgets to the light colours checked below.
        QCOMPARE(tab.styleSheet(), QString("background-color: #1e1e1e; color: #d4d4d4;"));
        tab.applyTheme(2);
        QCOMPARE(tab.styleSheet(), QString("background-color: #f5f5f5; color: #333333;"));
        // The fields' rule, then the spin box arrows in the theme's input
        // text colour.
        QVERIFY(part<QLineEdit>(&tab, "bulletinTitle")->styleSheet().startsWith(
                 QString("QLineEdit, QComboBox, QTextEdit, QSpinBox, QDateEdit { background-color: "
                         "#ffffff; color: #333333; border: 1px solid #cccccc; padding: 5px; "
                         "border-radius: 4px; }")));
        QVERIFY(part<QLineEdit>(&tab, "bulletinTitle")->styleSheet().contains(
            "QSpinBox::up-arrow { width: 8px; height: 5px; image: url(:/arrows/spin-up-light.svg); }"));
        QVERIFY(part<QLineEdit>(&tab, "bulletinTitle")->styleSheet().contains(
            "QSpinBox::down-arrow { width: 8px; height: 5px; "
            "image: url(:/arrows/spin-down-light.svg); }"));
        // The list's style must have this look together with a focus rule, as checked by
        // hasLookAndFocus.
        QVERIFY(hasLookAndFocus(
            part<QListWidget>(&tab, "bulletinItems")->styleSheet(),
            QString("QListWidget { background-color: #ffffff; color: #333333; border: 1px solid "
                    "#cccccc; font-size: 13px; }QListWidget::item { padding: 8px; }"
                    "QListWidget::item:selected { background-color: #cce8ff; color: #333333; }")));
        QCOMPARE(part<QLabel>(&tab, "bulletinTotal")->styleSheet(),
                 QString("color: #333333; font-weight: bold;"));
        // Triggering a menu entry runs the same slot as the tool bar.
        menus.at(0)->actions().at(0)->trigger();
        QCOMPARE(listTexts(&tab), QStringList({"Song: New Item"}));
        ServicePlanManager::instance()->removePlan(tab.currentPlanId());
    }
};

// Creates the application and runs the private slots in the order they are declared, each data
// function feeding the test of the same name.
QTEST_MAIN(TestBulletinBuilder)
#include "tst_bulletinbuilder.moc"
