/*
 * Builds the prayer request editor with one labelled field for each stored property, filled from
 * the request it is given; the shared record style adds the notes field and the buttons. result()
 * reads the fields back into a new request. It carries over the id and date added, which the
 * dialog never shows, so an edited request keeps its identity and a new one keeps its empty id.
 */
#include "prayerrequestdialog.h"

#include "core/fieldeditors.h"
#include "core/formkeys.h"
#include "planning/recorddialogstyle.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QVBoxLayout>

PrayerRequestDialog::PrayerRequestDialog(QWidget* parent, const PrayerRequest& request)
    : QDialog(parent), m_id(request.id), m_dateAdded(request.dateAdded)
{
    // An empty id marks a request that is not stored yet, so the title says Add rather than Edit.
    setWindowTitle(request.id.isEmpty() ? tr("Add Prayer Request") : tr("Edit Prayer Request"));
    resize(400, 400);
    setStyleSheet(RecordDialogStyle::dialog(QStringLiteral("QLineEdit, QComboBox, QTextEdit")));

    auto* layout = new QVBoxLayout(this);

    auto* personLabel = new QLabel(tr("Person"), this);
    layout->addWidget(personLabel);
    m_personEdit = new QLineEdit(this);
    FieldEditors::setText(m_personEdit, request.person);
    m_personEdit->setObjectName(QStringLiteral("personEdit"));
    m_personEdit->setPlaceholderText(tr("Who this request is for..."));
    personLabel->setBuddy(m_personEdit);
    layout->addWidget(m_personEdit);

    auto* requestLabel = new QLabel(tr("Request"), this);
    layout->addWidget(requestLabel);
    m_requestEdit = new QTextEdit(this);
    m_requestEdit->setObjectName(QStringLiteral("requestEdit"));
    // Plain text only, so formatting pasted into the field never reaches the stored request.
    m_requestEdit->setAcceptRichText(false);
    FieldEditors::setText(m_requestEdit, request.request);
    m_requestEdit->setFixedHeight(90);
    FormKeys::formField(m_requestEdit);
    requestLabel->setBuddy(m_requestEdit);
    layout->addWidget(m_requestEdit);

    auto* statusLabel = new QLabel(tr("Status"), this);
    layout->addWidget(statusLabel);
    m_statusCombo = new QComboBox(this);
    m_statusCombo->setObjectName(QStringLiteral("statusCombo"));
    // Stored as chosen, so not translated.
    m_statusCombo->addItems({QStringLiteral("Active"), QStringLiteral("Answered")});
    // Any status but Answered (empty, or text from elsewhere) shows Active.
    const int index = m_statusCombo->findText(request.status);
    // findText gives -1 for any text that is not an item. Saving such a request stores Active,
    // because result() reads the combo's current text.
    m_statusCombo->setCurrentIndex(index >= 0 ? index : 0);
    statusLabel->setBuddy(m_statusCombo);
    layout->addWidget(m_statusCombo);

    // The helper returns the notes editor, which is kept so that result() can read it.
    m_notesEdit = RecordDialogStyle::addNotesAndButtons(this, layout, tr("Notes / Updates"), request.notes);
}

PrayerRequest PrayerRequestDialog::result() const
{
    PrayerRequest request;
    request.id = m_id;
    request.dateAdded = m_dateAdded;
    // A field shown cut is stored as it was.
    request.person = FieldEditors::text(m_personEdit, true);
    request.request = FieldEditors::text(m_requestEdit, true);
    // Always one of the two item texts, because the combo is not editable.
    request.status = m_statusCombo->currentText();
    request.notes = FieldEditors::text(m_notesEdit);
    return request;
}
