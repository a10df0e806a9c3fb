/*
 * Builds the style sheets of the planning record dialogs from palette role names, and adds the
 * shared notes field and OK/Cancel row to a dialog. Palette::fill replaces each {Role} placeholder
 * with that role's colour for a theme. The dialog and button sheets use the dark theme, while
 * datePopup takes the theme from its caller.
 */
#include "recorddialogstyle.h"

#include "core/fieldeditors.h"
#include "core/formkeys.h"
#include "planning/planningbounds.h"

#include "core/palette.h"
#include "core/theme.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

// The planning views' limits are the field editors' own.
static_assert(kMaxPlannerFieldChars == FieldEditors::kMaxAreaChars);
static_assert(kMaxLineEditChars == FieldEditors::kMaxLineChars);

namespace RecordDialogStyle {

namespace {
// The roles hold the same colours in both columns; dark is asked for to say so.
constexpr int kTheme = Themes::code(Theme::Dark);
}

// The first rule colours every widget through "*". The caller's field selectors then get their own
// background, text, border and padding, and the combo box popup rules are appended last.
// Everything is filled in one pass with the dark theme.
QString dialog(const QString& fieldSelectors)
{
    return Palette::fill(
        QStringLiteral("* { background-color: {RecordDialogBackground}; color: {RecordDialogText}; } ")
            + fieldSelectors
            + QStringLiteral(" { background-color: {RecordDialogFieldBackground}; "
                             "color: {RecordDialogFieldText}; border: 1px solid {RecordDialogFieldBorder}; "
                             "padding: 6px; border-radius: 4px; }")
            + Palette::comboPopup(QStringLiteral("QComboBox"),
                                  QStringLiteral("RecordDialogFieldBackground"),
                                  QStringLiteral("RecordDialogFieldText"), QStringLiteral("PopupSelected"),
                                  QStringLiteral("PopupSelectedText")),
        kTheme);
}

// Unlike the other sheets, this one takes its theme from the caller.
QString datePopup(int theme)
{
    return Palette::fill(Palette::datePopup(QStringLiteral("QDateEdit"),
                                            QStringLiteral("RecordDialogFieldBackground"),
                                            QStringLiteral("RecordDialogFieldText"),
                                            QStringLiteral("PopupSelected"),
                                            QStringLiteral("PopupSelectedText")),
                         theme);
}

QString buttons()
{
    return Palette::fill(
        QStringLiteral("QPushButton { background-color: {RecordDialogButton}; color: {RecordDialogButtonText}; "
                       "border: none; padding: 6px 14px; border-radius: 4px; } "
                       "QPushButton:hover { background-color: {RecordDialogButtonHover}; }"),
        kTheme);
}

// Appends the captioned notes field and then the button box. The field gets stretch 1, so it takes
// the spare height. The caption is the field's buddy, so the label's shortcut focuses it. The
// returned editor belongs to the dialog, and the caller reads the notes from it.
QTextEdit* addNotesAndButtons(QDialog* dialog, QVBoxLayout* layout, const QString& caption,
                              const QString& notes)
{
    auto* label = new QLabel(caption, dialog);
    layout->addWidget(label);
    auto* notesEdit = new QTextEdit(dialog);
    notesEdit->setObjectName(QStringLiteral("notesEdit"));
    // Pasted text stays plain, so only text reaches the notes.
    notesEdit->setAcceptRichText(false);
    label->setBuddy(notesEdit);
    FormKeys::formField(notesEdit);
    FieldEditors::setText(notesEdit, notes);
    layout->addWidget(notesEdit, 1);

    // OK and Cancel close the dialog through accept() and reject(), so exec() reports which one
    // was pressed.
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    box->setStyleSheet(buttons());
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(box);
    // Ctrl+Return is wired to the dialog's OK button, so the notes can be confirmed without
    // leaving the multi-line field.
    FormKeys::acceptOnCtrlReturn(dialog, box->button(QDialogButtonBox::Ok));
    return notesEdit;
}

} // namespace RecordDialogStyle
