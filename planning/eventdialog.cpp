/*
 * Builds a form for one calendar event: a title, an editable type list, a person, a date with a
 * calendar popup, a free-text time and notes with the dialog's buttons. Every field is prefilled
 * from the given event through FieldEditors, so stored text too long for its editor is kept as it
 * was. result() reads the same editors back into a CalendarEvent that carries the original id. A
 * new event therefore keeps an empty id until the store assigns one. The date popup is styled with
 * the dark theme's code.
 */
#include "eventdialog.h"

#include "core/fieldeditors.h"
#include "planning/plannertime.h"
#include "planning/recorddialogstyle.h"

#include "core/palette.h"
#include "core/theme.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QVBoxLayout>

EventDialog::EventDialog(QWidget* parent, const CalendarEvent& event, const QDate& date)
    : QDialog(parent), m_id(event.id)
{
    // An empty id marks a new event, so the title then reads "Add Event".
    setWindowTitle(event.id.isEmpty() ? tr("Add Event") : tr("Edit Event"));
    resize(400, 420);
    setStyleSheet(RecordDialogStyle::dialog(
        QStringLiteral("QLineEdit, QComboBox, QDateEdit, QTextEdit"))
                  + RecordDialogStyle::datePopup(Themes::code(Theme::Dark)));

    auto* layout = new QVBoxLayout(this);

    auto* titleLabel = new QLabel(tr("Title"), this);
    layout->addWidget(titleLabel);
    m_titleEdit = new QLineEdit(this);
    FieldEditors::setText(m_titleEdit, event.title);
    m_titleEdit->setObjectName(QStringLiteral("titleEdit"));
    m_titleEdit->setPlaceholderText(
        tr("e.g. Elder Board Meeting, Hospital Visit — Smith Family..."));
    titleLabel->setBuddy(m_titleEdit);
    layout->addWidget(m_titleEdit);

    auto* typeLabel = new QLabel(tr("Type"), this);
    layout->addWidget(typeLabel);
    m_typeCombo = new QComboBox(this);
    m_typeCombo->setObjectName(QStringLiteral("typeCombo"));
    // Editable, so the user can type a type that is not in the list, and a stored type outside the
    // list can still be shown as text.
    m_typeCombo->setEditable(true);
    // The items are stored as chosen, so they are not translated.
    m_typeCombo->addItems({QStringLiteral("Meeting"), QStringLiteral("Visit"),
                           QStringLiteral("Phone Call"), QStringLiteral("Counseling"),
                           QStringLiteral("Wedding"), QStringLiteral("Funeral"),
                           QStringLiteral("Other")});
    // An empty stored type leaves the combo on its first item, "Meeting", so a new event starts
    // with that type.
    if (!event.type.isEmpty())
        FieldEditors::setText(m_typeCombo, event.type);
    typeLabel->setBuddy(m_typeCombo);
    layout->addWidget(m_typeCombo);

    auto* personLabel = new QLabel(tr("Person (optional)"), this);
    layout->addWidget(personLabel);
    m_personEdit = new QLineEdit(this);
    FieldEditors::setText(m_personEdit, event.person);
    m_personEdit->setObjectName(QStringLiteral("personEdit"));
    m_personEdit->setPlaceholderText(tr("Who this is with, e.g. a congregant's name..."));
    personLabel->setBuddy(m_personEdit);
    layout->addWidget(m_personEdit);

    auto* whenRow = new QHBoxLayout;
    auto* dateColumn = new QVBoxLayout;
    auto* dateLabel = new QLabel(tr("Date"), this);
    dateColumn->addWidget(dateLabel);
    m_dateEdit = new QDateEdit(this);
    m_dateEdit->setObjectName(QStringLiteral("dateEdit"));
    m_dateEdit->setCalendarPopup(true);
    Palette::plainWeekends(m_dateEdit->calendarWidget());
    m_dateEdit->setDisplayFormat(PlannerTime::fullYearDateFormat(m_dateEdit->locale()));
    // A stored date that does not read as yyyy-MM-dd shows the given day
    // rather than the date edit's 2000-01-01, which OK would then store.
    const QDate stored = QDate::fromString(event.date, Qt::ISODate);
    m_dateEdit->setDate(stored.isValid() ? stored : date);
    dateLabel->setBuddy(m_dateEdit);
    dateColumn->addWidget(m_dateEdit);
    auto* timeColumn = new QVBoxLayout;
    auto* timeLabel = new QLabel(tr("Time (optional)"), this);
    timeColumn->addWidget(timeLabel);
    m_timeEdit = new QLineEdit(this);
    // The time stays free text and nothing here parses it: "2:30 PM" or any other wording is
    // stored as typed.
    FieldEditors::setText(m_timeEdit, event.time);
    m_timeEdit->setObjectName(QStringLiteral("timeEdit"));
    m_timeEdit->setPlaceholderText(tr("e.g. 2:30 PM"));
    timeLabel->setBuddy(m_timeEdit);
    timeColumn->addWidget(m_timeEdit);
    whenRow->addLayout(dateColumn);
    whenRow->addLayout(timeColumn);
    layout->addLayout(whenRow);

    // addNotesAndButtons adds the notes editor and the dialog's buttons to the layout. The
    // returned editor is kept so result() can read the notes.
    m_notesEdit = RecordDialogStyle::addNotesAndButtons(this, layout, tr("Notes"), event.notes);
}

CalendarEvent EventDialog::result() const
{
    CalendarEvent event;
    event.id = m_id;
    // A field shown cut is stored as it was.
    event.title = FieldEditors::text(m_titleEdit, true);
    event.type = FieldEditors::text(m_typeCombo, true);
    // The date always comes from the date edit, so the stored date is always a valid yyyy-MM-dd,
    // even when the event's own date was unreadable.
    event.date = m_dateEdit->date().toString(Qt::ISODate);
    event.time = FieldEditors::text(m_timeEdit, true);
    // The notes are read without trimming, so spaces and blank lines around them are kept.
    event.notes = FieldEditors::text(m_notesEdit);
    event.person = FieldEditors::text(m_personEdit, true);
    return event;
}
