/*
 * Drives the event and prayer-request dialogs and the day planner view through their widgets,
 * found by object name, and checks what result() hands back. The cases cover which texts get
 * trimmed, notes that come back verbatim when untouched, the cut-off read-only view of oversized
 * fields, and the fallback date and status. They also check the fixed dark style and a real modal
 * OK/Cancel run. Each slot builds its own dialog on the stack, so no state passes between cases.
 * The one exception is the day planner store, which one case fills and then empties again.
 */
#include "sheetlook.h"
#include "testenv.h"

#include "core/apppaths.h"
#include "core/storefile.h"
#include "core/fieldeditors.h"
#include "planning/dayplannermanager.h"
#include "planning/dayplannerview.h"
#include "planning/eventdialog.h"
#include "planning/planningbounds.h"
#include "planning/prayerrequestdialog.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

namespace {

template <typename T>
T* field(QWidget* dialog, const char* name)
{
    T* widget = dialog->findChild<T*>(QString::fromLatin1(name));
    if (!widget)
        qFatal("No field %s", name);
    return widget;
}

// Collects the text of every QLabel under the dialog, in findChildren order. The cases compare
// this list as the form's visible labels in layout order.
QStringList labels(QWidget* dialog)
{
    QStringList texts;
    for (const QLabel* label : dialog->findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

} // namespace

// QtTest runs each private slot as a case. A slot ending in _data feeds rows to the slot of the
// same name without the suffix.
class TestPlanningDialogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestEnv::prepare(); }

    void newEventFromAPlannedDay()
    {
        // A default CalendarEvent has an empty id, which the dialog shows as a new event. The
        // QDate passed in becomes the preset date when nothing is stored.
        EventDialog dialog(nullptr, CalendarEvent(), QDate(2025, 3, 14));
        QCOMPARE(dialog.windowTitle(), QString("Add Event"));
        QCOMPARE(dialog.size(), QSize(400, 420));
        QCOMPARE(labels(&dialog), QStringList({"Title", "Type", "Person (optional)", "Date",
                                               "Time (optional)", "Notes"}));
        auto* type = field<QComboBox>(&dialog, "typeCombo");
        // The type box is editable, so a stored type outside the seven listed items can be shown
        // and kept, as the next case does with a custom type.
        QVERIFY(type->isEditable());
        QStringList items;
        for (int i = 0; i < type->count(); ++i)
            items << type->itemText(i);
        QCOMPARE(items, QStringList({"Meeting", "Visit", "Phone Call", "Counseling", "Wedding",
                                     "Funeral", "Other"}));
        QCOMPARE(field<QLineEdit>(&dialog, "titleEdit")->placeholderText(),
                 QString("e.g. Elder Board Meeting, Hospital Visit — Smith Family..."));
        QCOMPARE(field<QLineEdit>(&dialog, "personEdit")->placeholderText(),
                 QString("Who this is with, e.g. a congregant's name..."));
        QCOMPARE(field<QLineEdit>(&dialog, "timeEdit")->placeholderText(), QString("e.g. 2:30 PM"));
        QVERIFY(field<QDateEdit>(&dialog, "dateEdit")->calendarPopup());

        // With nothing typed, result() reports the first type item and the planned day as an ISO
        // date string. Every other text comes back empty.
        const CalendarEvent result = dialog.result();
        QCOMPARE(result.id, QString());
        QCOMPARE(result.title, QString());
        QCOMPARE(result.type, QString("Meeting"));
        QCOMPARE(result.date, QString("2025-03-14"));
        QCOMPARE(result.time, QString());
        QCOMPARE(result.notes, QString());
        QCOMPARE(result.person, QString());
    }

    void storedEventComesBackTrimmed()
    {
        CalendarEvent event;
        event.id = "e1";
        event.title = "Board";
        event.type = "Lunch";
        event.date = "2025-02-28";
        event.time = "noon";
        event.person = "Ann";
        // Leading spaces, tag-like markup, an entity and trailing newlines must all come back
        // character for character. This shows the notes editor is filled and read as plain text.
        event.notes = "  indented <b>not bold</b> &amp;\n\n";
        // The stored date must win over this fallback date.
        EventDialog dialog(nullptr, event, QDate(2030, 1, 1));
        QCOMPARE(dialog.windowTitle(), QString("Edit Event"));
        QCOMPARE(field<QComboBox>(&dialog, "typeCombo")->currentText(), QString("Lunch"));
        QCOMPARE(field<QDateEdit>(&dialog, "dateEdit")->date(), QDate(2025, 2, 28));
        QCOMPARE(field<QTextEdit>(&dialog, "notesEdit")->toPlainText(), event.notes);

        QCOMPARE(dialog.result().type, QString("Lunch"));
        QCOMPARE(dialog.result().notes, event.notes);

        // Typed values with surrounding spaces and tabs: result() trims the single-line fields and
        // the type, but keeps the notes' whitespace intact.
        field<QLineEdit>(&dialog, "titleEdit")->setText("  Hospital Visit \t");
        field<QComboBox>(&dialog, "typeCombo")->setCurrentText(" Visit ");
        field<QLineEdit>(&dialog, "timeEdit")->setText(" 2:30 PM ");
        field<QLineEdit>(&dialog, "personEdit")->setText("  Smith  ");
        field<QTextEdit>(&dialog, "notesEdit")->setPlainText("  Room 12\n\n");
        const CalendarEvent result = dialog.result();
        QCOMPARE(result.id, QString("e1"));
        QCOMPARE(result.title, QString("Hospital Visit"));
        QCOMPARE(result.type, QString("Visit"));
        QCOMPARE(result.time, QString("2:30 PM"));
        QCOMPARE(result.person, QString("Smith"));
        QCOMPARE(result.notes, QString("  Room 12\n\n"));
        QCOMPARE(result.date, QString("2025-02-28"));
    }

    // Notes another tool wrote (CR line ends, no-break spaces), confirmed
    // untouched, come back as they were stored; an edit keeps the no-break
    // spaces.
    void untouchedNotesComeBackAsStored()
    {
        CalendarEvent event;
        event.id = "e1";
        // No-break spaces in single-line fields come back unchanged: they are neither trimmed nor
        // turned into plain spaces.
        event.title = "Tea\u00a0& Talk";
        event.type = "Visit";
        event.date = "2025-02-28";
        event.time = "2:30\u00a0PM";
        event.person = "Ann";
        // CR, CRLF and a Unicode line separator would each become a plain newline in a round trip
        // through a QTextEdit. The first dialog checks that the stored text wins when the editor
        // was not touched.
        event.notes = "Room 12\rbring the\u00a0hymnal\r\n\rasked\u2028for prayer";
        {
            EventDialog dialog(nullptr, event, QDate(2030, 1, 1));
            const CalendarEvent result = dialog.result();
            QCOMPARE(result.id, event.id);
            QCOMPARE(result.title, event.title);
            QCOMPARE(result.type, event.type);
            QCOMPARE(result.date, event.date);
            QCOMPARE(result.time, event.time);
            QCOMPARE(result.person, event.person);
            QCOMPARE(result.notes, event.notes);
        }
        {
            // A second dialog on the same event: once the text is edited, result() reads the
            // editor. Every break becomes one newline, CRLF included, while the no-break spaces
            // survive.
            EventDialog dialog(nullptr, event, QDate(2030, 1, 1));
            auto* notes = field<QTextEdit>(&dialog, "notesEdit");
            QTextCursor cursor = notes->textCursor();
            cursor.movePosition(QTextCursor::End);
            cursor.insertText("\u00a0amen");
            QCOMPARE(dialog.result().notes,
                     QString("Room 12\nbring the\u00a0hymnal\n\nasked\nfor prayer\u00a0amen"));
        }

        // The day planner's notes: a change typed and taken back writes the
        // day as it was stored.
        const QDate day(2025, 6, 3);
        const QString iso = day.toString(Qt::ISODate);
        DayPlan plan;
        plan.notes = "Call\u00a0Ann\rvisit Ben\r\n";
        // CR inside both notes and a time slot makes the stored JSON hold an escaped \r, which the
        // check on the written bytes confirms before the view opens.
        plan.timeSlots.insert("09:00", "Study\rprayer");
        DayPlannerManager::instance()->setPlan(iso, plan);
        // Lets the store's background write finish, so the bytes read next are the stored state.
        StoreFile::waitForWrites();
        const QString file = AppPaths::file("Calendar", "day_planner.json");
        const QByteArray before = TestEnv::readFile(file);
        QVERIFY(before.contains("\\r"));
        DayPlannerView view;
        view.setDate(day);
        auto* notes = view.findChild<QPlainTextEdit*>("plannerNotes");
        QVERIFY(notes);
        QTextCursor cursor = notes->textCursor();
        cursor.movePosition(QTextCursor::End);
        // Typing a character and deleting it marks the editor changed but leaves its text equal to
        // what was shown. flush must see the text unchanged and write nothing, so the CR line ends
        // stay on disk.
        cursor.insertText("x");
        cursor.deletePreviousChar();
        view.flush();
        StoreFile::waitForWrites();
        // Compares raw bytes, so even a rewrite with the same records would fail.
        QVERIFY(TestEnv::readFile(file) == before);
        QCOMPARE(DayPlannerManager::instance()->plan(iso).notes, plan.notes);

        // A real edit writes the editor's text. The CR and the trailing CRLF each become one
        // newline, and the appended word follows the last one.
        cursor.insertText("amen");
        view.flush();
        QCOMPARE(DayPlannerManager::instance()->plan(iso).notes,
                 QString("Call\u00a0Ann\nvisit Ben\namen"));
        // Storing an empty DayPlan for the date clears it, so nothing from this case stays in the
        // store.
        DayPlannerManager::instance()->setPlan(iso, DayPlan());
    }

    // A field longer than its editor takes is shown cut, read-only, and comes
    // back as it was stored; the others stay editable.
    void longFieldsAreReadOnlyAndKept()
    {
        // A line of 100000 characters and notes of 2 MiB worth of characters, both beyond what
        // their editors accept.
        const QString line(100000, QLatin1Char('t'));
        const QString area(2 * 1024 * 1024, QLatin1Char('n'));
        CalendarEvent event;
        event.id = "e1";
        event.title = line;
        event.type = line;
        // The person stays short, to show that a short field in the same dialog remains editable.
        event.person = "  Ann  ";
        event.time = line;
        event.notes = area;
        EventDialog dialog(nullptr, event, QDate(2030, 1, 1));
        for (const char* name : {"titleEdit", "timeEdit"}) {
            auto* edit = field<QLineEdit>(&dialog, name);
            QVERIFY(edit->isReadOnly());
            // The shown text is exactly kMaxLineEditChars long and ends in U+2026. The tooltip
            // reports the full length through FieldEditors::tooLongText.
            QCOMPARE(edit->text().size(), kMaxLineEditChars);
            QVERIFY(edit->text().endsWith(QChar(0x2026)));
            QCOMPARE(edit->toolTip(), FieldEditors::tooLongText(line.size()));
        }
        QVERIFY(field<QComboBox>(&dialog, "typeCombo")->lineEdit()->isReadOnly());
        QVERIFY(!field<QLineEdit>(&dialog, "personEdit")->isReadOnly());
        auto* notes = field<QTextEdit>(&dialog, "notesEdit");
        QVERIFY(notes->isReadOnly());
        // WrapAnywhere lets a single unbroken run of characters wrap instead of running off the
        // side.
        QCOMPARE(notes->wordWrapMode(), QTextOption::WrapAnywhere);
        field<QLineEdit>(&dialog, "personEdit")->setText("Bo");
        // For every read-only field, result() returns the stored string, not the cut text shown.
        // The editable person is read from its editor.
        const CalendarEvent result = dialog.result();
        QCOMPARE(result.title, line);
        QCOMPARE(result.type, line);
        QCOMPARE(result.time, line);
        QCOMPARE(result.notes, area);
        QCOMPARE(result.person, QString("Bo"));

        PrayerRequest request;
        request.person = line;
        request.request = area;
        request.notes = line;
        PrayerRequestDialog prayer(nullptr, request);
        QVERIFY(field<QLineEdit>(&prayer, "personEdit")->isReadOnly());
        QVERIFY(field<QTextEdit>(&prayer, "requestEdit")->isReadOnly());
        // The prayer notes hold only the single-line length, which the multi-line editor takes
        // whole, so they stay editable.
        QVERIFY(!field<QTextEdit>(&prayer, "notesEdit")->isReadOnly());
        QCOMPARE(field<QTextEdit>(&prayer, "notesEdit")->wordWrapMode(), QTextOption::WrapAnywhere);
        const PrayerRequest kept = prayer.result();
        QCOMPARE(kept.person, line);
        QCOMPARE(kept.request, area);
        QCOMPARE(kept.notes, line);
    }

    void eventDateThatDoesNotRead_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("empty") << "";
        QTest::newRow("not a date") << "next Tuesday";
        // The stored date must match the zero-padded ISO form. A day that does not exist in its
        // month fails too.
        QTest::newRow("not zero-padded") << "2025-3-2";
        QTest::newRow("no such day") << "2025-02-30";
    }

    void eventDateThatDoesNotRead()
    {
        QFETCH(QString, stored);
        CalendarEvent event;
        event.id = "e2";
        event.date = stored;
        EventDialog dialog(nullptr, event, QDate(2025, 6, 14));
        // Every unreadable stored date falls back to the planned day given to the constructor.
        QCOMPARE(dialog.result().date, QString("2025-06-14"));
    }

    void newPrayerRequest()
    {
        PrayerRequestDialog dialog(nullptr, PrayerRequest());
        QCOMPARE(dialog.windowTitle(), QString("Add Prayer Request"));
        QCOMPARE(dialog.size(), QSize(400, 400));
        QCOMPARE(labels(&dialog), QStringList({"Person", "Request", "Status", "Notes / Updates"}));
        auto* status = field<QComboBox>(&dialog, "statusCombo");
        QVERIFY(!status->isEditable());
        // Two fixed statuses, the second being Answered. The box is not editable, so no other word
        // can be chosen.
        QCOMPARE(status->count(), 2);
        QCOMPARE(status->itemText(1), QString("Answered"));
        QCOMPARE(field<QTextEdit>(&dialog, "requestEdit")->height(), 90);
        QCOMPARE(field<QLineEdit>(&dialog, "personEdit")->placeholderText(),
                 QString("Who this request is for..."));

        const PrayerRequest result = dialog.result();
        QCOMPARE(result.id, QString());
        QCOMPARE(result.dateAdded, QString());   // the store fills it in
        // A new request defaults to Active.
        QCOMPARE(result.status, QString("Active"));
    }

    void storedPrayerRequest_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("shown");
        QTest::newRow("answered") << "Answered" << "Answered";
        QTest::newRow("active") << "Active" << "Active";
        // Any stored status other than the exact word Answered, lower case included, shows as
        // Active. result() reports the shown value, not the stored one.
        QTest::newRow("another word") << "Ongoing" << "Active";
        QTest::newRow("lower case") << "answered" << "Active";
    }

    void storedPrayerRequest()
    {
        QFETCH(QString, status);
        QFETCH(QString, shown);
        PrayerRequest request;
        request.id = "r1";
        // Person and request are trimmed and their markup kept as literal text. The notes keep
        // their leading spaces and trailing newline.
        request.person = " Ann ";
        request.request = "\n  Healing for <i>her</i> knee  \n";
        request.dateAdded = "2024-11-02";
        request.status = status;
        request.notes = "  <b>x</b>\n";
        PrayerRequestDialog dialog(nullptr, request);
        QCOMPARE(dialog.windowTitle(), QString("Edit Prayer Request"));
        QCOMPARE(field<QComboBox>(&dialog, "statusCombo")->currentText(), shown);

        const PrayerRequest result = dialog.result();
        QCOMPARE(result.id, QString("r1"));
        QCOMPARE(result.dateAdded, QString("2024-11-02"));
        QCOMPARE(result.person, QString("Ann"));
        QCOMPARE(result.request, QString("Healing for <i>her</i> knee"));
        QCOMPARE(result.status, shown);
        QCOMPARE(result.notes, QString("  <b>x</b>\n"));
    }

    void fixedDarkLook()
    {
        EventDialog events(nullptr, CalendarEvent(), QDate::currentDate());
        // Only the start of each sheet is checked, so rules appended after it do not break the
        // case.
        QVERIFY(events.styleSheet().startsWith("* { background-color: #1e1e1e; color: #d4d4d4; } "
                                               "QLineEdit, QComboBox, QDateEdit, QTextEdit { "
                                               "background-color: #2a2a2a; color: #ffffff; "
                                               "border: 1px solid #444444; padding: 6px; border-radius: 4px; }"));
        PrayerRequestDialog requests(nullptr, PrayerRequest());
        QVERIFY(requests.styleSheet().startsWith("* { background-color: #1e1e1e; color: #d4d4d4; } "
                                                 "QLineEdit, QComboBox, QTextEdit { "));
        for (QDialog* dialog : {static_cast<QDialog*>(&events), static_cast<QDialog*>(&requests)}) {
            auto* buttons = dialog->findChild<QDialogButtonBox*>();
            QVERIFY(buttons);
            QCOMPARE(buttons->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
            // hasLookAndFocus gets the button box's sheet and the expected look of the OK and
            // Cancel buttons.
            QVERIFY(hasLookAndFocus(
                buttons->styleSheet(),
                QString("QPushButton { background-color: #0062a3; color: #ffffff; border: none; "
                        "padding: 6px 14px; border-radius: 4px; } "
                        "QPushButton:hover { background-color: #094771; }")));
            QVERIFY(!dialog->styleSheet().contains('{' + QString("Record")));
        }
    }

    void okAndCancel()
    {
        // The real modal run: OK accepts with what was typed, Cancel rejects.
        CalendarEvent event;
        event.title = "Visit";
        EventDialog dialog(nullptr, event, QDate(2025, 1, 1));
        // The zero-delay timer fires only once exec() runs the dialog's own event loop, so the
        // click reaches the running modal dialog.
        QTimer::singleShot(0, &dialog, [&] {
            dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        // result() still reads the fields after exec() has returned.
        QCOMPARE(dialog.result().title, QString("Visit"));

        PrayerRequestDialog requestDialog(nullptr, PrayerRequest());
        QTimer::singleShot(0, &requestDialog, [&] {
            requestDialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
        });
        QCOMPARE(requestDialog.exec(), int(QDialog::Rejected));
    }
};

// QTEST_MAIN builds a QApplication, which the widgets in these cases need.
QTEST_MAIN(TestPlanningDialogs)
#include "tst_planningdialogs.moc"
