/*
 * Routes every modal prompt of the program through one replaceable handler. The Prompts functions
 * fill a PromptRequest, and ask lifts any override cursors, passes the request to the current
 * handler and then restores the cursors. The caller reads only the PromptAnswer fields its kind
 * fills. The default DialogPromptHandler turns each kind into a real Qt dialog, and setHandler
 * swaps the one global pointer, so an installed handler answers every prompt until it is replaced.
 * Texts from elsewhere go through shownText, which bounds them before a label or box lays them
 * out.
 */
#include "prompts.h"

#include "core/fieldeditors.h"
#include "core/formkeys.h"
#include "core/settingsstore.h"
#include "core/viewbound.h"
#include "theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// The built-in handler. g_handler never holds null, because setHandler falls back to this one.
DialogPromptHandler g_dialogs;
PromptHandler* g_handler = &g_dialogs;

// A box's text and informative text and an input's label, as shown: a text
// from elsewhere (a server's message, a file's name) may be of any length,
// and a label lays out all of it. Rich text the caller built is cut only
// when it passes the bound.
QString shownText(const QString& text, Qt::TextFormat format = Qt::PlainText)
{
    // Rich text within both bounds is returned untouched. Plain text, and rich text over either
    // bound, goes through ViewBound::cut. The line test counts breaks, so rich text with 79 breaks
    // (80 lines) is kept, while one with 80 breaks (81 lines) is cut.
    if (format != Qt::PlainText && text.size() <= Prompts::kMaxBoxChars
        && text.count(QLatin1Char('\n')) < Prompts::kMaxBoxLines)
        return text;
    return ViewBound::cut(text, Prompts::kMaxBoxChars, Prompts::kMaxBoxLines);
}

// Builds its own dialog: a combo of r.items with r.current preselected, and a line for the
// reference. setBuddy ties each caption to its field.
PromptAnswer askBibleVerse(const PromptRequest& r)
{
    QDialog dialog(r.parent);
    dialog.setWindowTitle(r.title);
    dialog.setMinimumWidth(360);
    auto* layout = new QVBoxLayout(&dialog);
    auto* translationCaption = new QLabel(QStringLiteral("Translation:"), &dialog);
    layout->addWidget(translationCaption);
    auto* translations = new QComboBox(&dialog);
    translationCaption->setBuddy(translations);
    translations->setObjectName(QStringLiteral("translationCombo"));
    translations->addItems(r.items);
    translations->setCurrentIndex(r.current);
    layout->addWidget(translations);
    auto* referenceCaption = new QLabel(QStringLiteral("Reference:"), &dialog);
    layout->addWidget(referenceCaption);
    auto* reference = new QLineEdit(&dialog);
    referenceCaption->setBuddy(reference);
    reference->setObjectName(QStringLiteral("referenceEdit"));
    reference->setPlaceholderText(QStringLiteral("e.g. John 3:16 or Romans 8:28-30"));
    layout->addWidget(reference);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);

    PromptAnswer a;
    // The widgets are children of the dialog on this stack frame, so they are read here, before it
    // is destroyed. On cancel, chosenItem and text stay empty and accepted stays false.
    a.accepted = dialog.exec() == QDialog::Accepted;
    if (a.accepted) {
        a.chosenItem = translations->currentText();
        a.text = reference->text();
    }
    return a;
}

// A text prompt seeded with a stored text (a note, a name) keeps it whole:
// the editor is given it through FieldEditors, so a text the editor cannot
// hold as it is shows cut and read-only with the reason under it, and OK then
// returns the text as it was.
PromptAnswer askText(const PromptRequest& r, bool multiLine)
{
    // Uses QInputDialog but reaches into its child editor, so the editor can be seeded through
    // FieldEditors rather than through setTextValue.
    QInputDialog dialog(r.parent);
    dialog.setWindowTitle(r.title);
    dialog.setLabelText(shownText(r.text));
    if (multiLine)
        dialog.setOption(QInputDialog::UsePlainTextEditForTextInput);
    dialog.setInputMode(QInputDialog::TextInput);
    QWidget* editor = nullptr;
    if (multiLine) {
        auto* area = dialog.findChild<QPlainTextEdit*>();
        if (area)
            FieldEditors::setText(area, r.initial);
        editor = area;
    } else if (auto* line = dialog.findChild<QLineEdit*>()) {
        // A text too long for the line is cut by setText; one with a line
        // break would lose its breaks there.
        const bool oneLine = std::none_of(r.initial.cbegin(), r.initial.cend(), [](QChar c) {
            // Line feed, carriage return and the Unicode line and paragraph separators each count
            // as a break. A single one, as in "a\nb", sends the text to setTextKept.
            return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029);
        });
        if (oneLine)
            FieldEditors::setText(line, r.initial);
        else
            FieldEditors::setTextKept(line, r.initial);
        editor = line;
    }
    if (!editor) // Qt built the dialog another way: its own seeding
        dialog.setTextValue(r.initial);
    // The caption names the field (Qt names only the line it starts with).
    if (auto* caption = dialog.findChild<QLabel*>(); caption && editor)
        caption->setBuddy(editor);
    if (auto* area = qobject_cast<QPlainTextEdit*>(editor)) {
        // A note is one field of the prompt: Tab moves on to OK, and
        // Ctrl+Return confirms, while Return still makes a new line.
        FormKeys::formField(area);
        if (auto* buttons = dialog.findChild<QDialogButtonBox*>())
            FormKeys::acceptOnCtrlReturn(&dialog, buttons->button(QDialogButtonBox::Ok));
    }
    // When FieldEditors reports the editor cut, the plain, wrapped reason label goes right under
    // the editor if the dialog's box layout holds it. Otherwise it goes at the end of whatever
    // layout the dialog has.
    if (editor && FieldEditors::isCut(editor)) {
        auto* reason = new QLabel(FieldEditors::tooLongText(r.initial.size()), &dialog);
        reason->setObjectName(QStringLiteral("keptUnchangedLabel"));
        reason->setTextFormat(Qt::PlainText);
        reason->setWordWrap(true);
        auto* layout = qobject_cast<QBoxLayout*>(dialog.layout());
        const int at = layout ? layout->indexOf(editor) : -1;
        if (at >= 0)
            layout->insertWidget(at + 1, reason);
        else if (dialog.layout())
            dialog.layout()->addWidget(reason);
    }
    PromptAnswer a;
    a.accepted = dialog.exec() == QDialog::Accepted;
    // The text is read back through FieldEditors, so a kept, cut text comes back whole. textValue
    // is used only when no editor was found.
    if (a.accepted) {
        if (auto* area = qobject_cast<QPlainTextEdit*>(editor))
            a.text = FieldEditors::text(area);
        else if (auto* line = qobject_cast<QLineEdit*>(editor))
            a.text = FieldEditors::text(line);
        else
            a.text = dialog.textValue();
    }
    return a;
}

// Reached only for the four message-box kinds; Information and any other kind get the information
// icon.
QMessageBox::Icon iconFor(PromptRequest::Kind kind)
{
    switch (kind) {
    case PromptRequest::Question: return QMessageBox::Question;
    case PromptRequest::Warning: return QMessageBox::Warning;
    case PromptRequest::Critical: return QMessageBox::Critical;
    default: return QMessageBox::Information;
    }
}

// A box shows its texts as they stand (a title, a file name or an update's
// version from elsewhere is never markup), unless the caller built rich text.
void showText(QMessageBox& box, const PromptRequest& r)
{
    // With the default PlainText, markup inside a server's message or a file name shows literally
    // instead of being rendered.
    box.setTextFormat(r.textFormat);
    box.setText(shownText(r.text, r.textFormat));
    if (!r.informativeText.isEmpty()) {
        box.setInformativeText(shownText(r.informativeText, r.textFormat));
        // Qt gives the informative text a label of its own, in the automatic
        // format.
        if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
            label->setTextFormat(r.textFormat);
    }
}

// The box of a Choice request; the standard buttons come from `buttons`,
// the caller's own after them.
PromptAnswer choiceBox(const PromptRequest& r)
{
    // The box starts with an empty text because showText sets it. The caller's buttons are added
    // after the standard ones from r.buttons.
    QMessageBox box(r.icon, r.title, QString(), r.buttons, r.parent);
    showText(box, r);
    QList<QAbstractButton*> own;
    for (const PromptRequest::Button& b : r.choices)
        own.append(box.addButton(b.text, b.role));
    // An in-range defaultChoice wins over defaultButton. With two choices, defaultChoice 2 is out
    // of range, so defaultButton applies if it names a button.
    if (r.defaultChoice >= 0 && r.defaultChoice < own.size())
        box.setDefaultButton(qobject_cast<QPushButton*>(own[r.defaultChoice]));
    else if (r.defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(r.defaultButton);
    if (!r.checkBoxText.isEmpty())
        box.setCheckBox(new QCheckBox(r.checkBoxText));
    box.exec();
    PromptAnswer a;
    // Every Choice counts as accepted, including Escape or closing the box. The clicked button is
    // what tells the outcomes apart.
    a.accepted = true;
    // indexOf gives -1 when the click was on a standard button. In that case text stays empty and
    // button holds the standard button instead.
    a.choice = int(own.indexOf(box.clickedButton()));
    if (a.choice >= 0)
        a.text = r.choices.at(a.choice).text;
    a.button = a.choice < 0 ? box.standardButton(box.clickedButton()) : QMessageBox::NoButton;
    a.checked = box.checkBox() && box.checkBox()->isChecked();
    return a;
}

} // namespace

// Each branch fills only the fields its kind uses. Every other field keeps the PromptAnswer
// defaults: button Cancel, accepted false, choice -1.
PromptAnswer DialogPromptHandler::answer(const PromptRequest& r)
{
    PromptAnswer a;
    switch (r.kind) {
    case PromptRequest::Question:
    case PromptRequest::Information:
    case PromptRequest::Warning:
    case PromptRequest::Critical: {
        QMessageBox box(iconFor(r.kind), r.title, QString(), r.buttons, r.parent);
        showText(box, r);
        if (r.defaultButton != QMessageBox::NoButton)
            box.setDefaultButton(r.defaultButton);
        if (!r.details.isEmpty())
            box.setDetailedText(ViewBound::cut(r.details, Prompts::kMaxBoxChars));
        // When a QMessageBox has standard buttons, exec returns the StandardButton clicked, hence
        // the cast.
        a.button = static_cast<QMessageBox::StandardButton>(box.exec());
        a.accepted = true;
        break;
    }
    case PromptRequest::About:
        // The About text is always treated as rich text and bounded as such.
        QMessageBox::about(r.parent, r.title, shownText(r.text, Qt::RichText));
        a.button = QMessageBox::Ok;
        a.accepted = true;
        break;
    case PromptRequest::Text:
        a = askText(r, false);
        break;
    case PromptRequest::MultiLineText:
        a = askText(r, true);
        break;
    case PromptRequest::Item:
        // The item list is not editable, and getItem sets accepted through the pointer.
        a.text = QInputDialog::getItem(r.parent, r.title, shownText(r.text), r.items, r.current,
                                       false, &a.accepted);
        break;
    case PromptRequest::OpenFile:
        // Qt's file and colour dialogs write their own settings file.
        SettingsStore::holdQtSettings();
        a.text = QFileDialog::getOpenFileName(r.parent, r.text, r.initial, r.filter);
        // These dialogs report a cancel as an empty result, so accepted is derived from emptiness.
        a.accepted = !a.text.isEmpty();
        break;
    case PromptRequest::OpenFiles:
        SettingsStore::holdQtSettings();
        a.files = QFileDialog::getOpenFileNames(r.parent, r.text, r.initial, r.filter);
        a.accepted = !a.files.isEmpty();
        break;
    case PromptRequest::SaveFile:
        SettingsStore::holdQtSettings();
        a.text = QFileDialog::getSaveFileName(r.parent, r.text, r.initial, r.filter);
        a.accepted = !a.text.isEmpty();
        break;
    case PromptRequest::Color:
        SettingsStore::holdQtSettings();
        a.color = QColorDialog::getColor(r.color, r.parent, r.title);
        // QColorDialog returns an invalid colour on cancel.
        a.accepted = a.color.isValid();
        break;
    case PromptRequest::Choice:
        a = choiceBox(r);
        break;
    case PromptRequest::Dialog:
        // A null dialog is not run and counts as rejected.
        a.result = r.dialog ? r.dialog->exec() : QDialog::Rejected;
        a.accepted = a.result == QDialog::Accepted;
        // button mirrors accepted, so a caller that checks only the button still sees Ok or
        // Cancel.
        a.button = a.accepted ? QMessageBox::Ok : QMessageBox::Cancel;
        break;
    case PromptRequest::BibleVerse:
        a = askBibleVerse(r);
        break;
    }
    return a;
}

namespace Prompts {

// Returns nullptr when the old handler was the built-in one. A caller can therefore pass back what
// it got to restore the previous state, and nullptr always means the real dialogs.
PromptHandler* setHandler(PromptHandler* handler)
{
    PromptHandler* old = g_handler;
    g_handler = handler ? handler : &g_dialogs;
    return old == &g_dialogs ? nullptr : old;
}

PromptAnswer ask(const PromptRequest& request)
{
    // A box shown during busy work (a refusal mid-open) has the normal
    // cursor; the work's cursor comes back once it is answered.
    QList<QCursor> lifted;
    // Pops every stacked override cursor. Prepending keeps the order they were set in: with A set
    // before B, B pops first, so lifted becomes [A, B], and re-setting in that order rebuilds the
    // stack with B on top.
    while (const QCursor* cursor = QGuiApplication::overrideCursor()) {
        lifted.prepend(*cursor);
        QGuiApplication::restoreOverrideCursor();
    }
    // The cursors are re-set only after the handler returns, so the work's cursor stays hidden for
    // the whole prompt.
    PromptAnswer answer = g_handler->answer(request);
    for (const QCursor& cursor : std::as_const(lifted))
        QGuiApplication::setOverrideCursor(cursor);
    return answer;
}

// The fields every prompt has; the callers add what their kind needs.
static PromptRequest request(PromptRequest::Kind kind, QWidget* parent, const QString& title,
                             const QString& text, const QString& initial = QString())
{
    PromptRequest r;
    r.kind = kind;
    r.parent = parent;
    r.title = title;
    r.text = text;
    r.initial = initial;
    return r;
}

// The returned button is Cancel unless the handler sets another one.
QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton defaultButton)
{
    PromptRequest r = request(PromptRequest::Question, parent, title, text);
    r.buttons = buttons;
    r.defaultButton = defaultButton;
    return ask(r).button;
}

void information(QWidget* parent, const QString& title, const QString& text,
                 Qt::TextFormat format)
{
    PromptRequest r = request(PromptRequest::Information, parent, title, text);
    r.textFormat = format;
    ask(r);
}

void warning(QWidget* parent, const QString& title, const QString& text)
{
    ask(request(PromptRequest::Warning, parent, title, text));
}

void critical(QWidget* parent, const QString& title, const QString& text)
{
    ask(request(PromptRequest::Critical, parent, title, text));
}

// A theme other than System Default is returned as it is. Otherwise the message box palette's
// window colour decides on a 0–255 lightness: 240 gives Light and 30 gives Dark.
int textTheme(int theme)
{
    if (Themes::forWindow(theme) != Theme::SystemDefault)
        return theme;
    // The palette is looked up by class name, so it is the one a message box is drawn with.
    const QColor box = QApplication::palette("QMessageBox").color(QPalette::Window);
    return Themes::code(box.lightness() >= 128 ? Theme::Light : Theme::Dark);
}

void about(QWidget* parent, const QString& title, const QString& text)
{
    ask(request(PromptRequest::About, parent, title, text));
}

QMessageBox::StandardButton questionWithDetails(QWidget* parent, const QString& title,
                                                const QString& text, const QString& details,
                                                QMessageBox::StandardButtons buttons)
{
    PromptRequest r = request(PromptRequest::Question, parent, title, text);
    r.buttons = buttons;
    r.details = details;
    return ask(r).button;
}

// The request takes its parent and title from the dialog, so a scripted handler sees what the user
// would see.
int runDialog(QDialog* dialog)
{
    PromptRequest r = request(PromptRequest::Dialog, dialog ? dialog->parentWidget() : nullptr,
                              dialog ? dialog->windowTitle() : QString(), QString());
    r.dialog = dialog;
    return ask(r).result;
}

// *result is written only on accept, so a cancelled prompt leaves the caller's string as it was. A
// null result pointer is allowed.
static bool input(const PromptRequest& r, QString* result)
{
    const PromptAnswer a = ask(r);
    if (a.accepted && result)
        *result = a.text;
    return a.accepted;
}

bool getText(QWidget* parent, const QString& title, const QString& label, const QString& initial,
             QString* result)
{
    return input(request(PromptRequest::Text, parent, title, label, initial), result);
}

bool getMultiLineText(QWidget* parent, const QString& title, const QString& label,
                      const QString& initial, QString* result)
{
    return input(request(PromptRequest::MultiLineText, parent, title, label, initial), result);
}

bool getItem(QWidget* parent, const QString& title, const QString& label, const QStringList& items,
             int current, QString* result)
{
    PromptRequest r = request(PromptRequest::Item, parent, title, label);
    r.items = items;
    r.current = current;
    return input(r, result);
}

// The caption travels in text and the start folder in initial, and the title stays empty, matching
// the fields DialogPromptHandler passes to QFileDialog.
static PromptAnswer fileDialog(PromptRequest::Kind kind, QWidget* parent, const QString& caption,
                               const QString& dir, const QString& filter)
{
    PromptRequest r = request(kind, parent, QString(), caption, dir);
    r.filter = filter;
    return ask(r);
}

QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                        const QString& filter)
{
    const PromptAnswer a = fileDialog(PromptRequest::OpenFile, parent, caption, dir, filter);
    return a.accepted ? a.text : QString();
}

QStringList getOpenFileNames(QWidget* parent, const QString& caption, const QString& dir,
                             const QString& filter)
{
    const PromptAnswer a = fileDialog(PromptRequest::OpenFiles, parent, caption, dir, filter);
    return a.accepted ? a.files : QStringList();
}

QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                        const QString& filter)
{
    const PromptAnswer a = fileDialog(PromptRequest::SaveFile, parent, caption, dir, filter);
    return a.accepted ? a.text : QString();
}

// The request is taken by value, so setting its kind does not touch the caller's copy.
PromptAnswer choose(PromptRequest request)
{
    request.kind = PromptRequest::Choice;
    return ask(request);
}

QColor getColor(QWidget* parent, const QString& title, const QColor& initial)
{
    PromptRequest r = request(PromptRequest::Color, parent, title, QString());
    r.color = initial;
    const PromptAnswer a = ask(r);
    return a.accepted ? a.color : QColor();
}

int choose(QWidget* parent, const QString& title, const QString& text, const QStringList& actions,
           const QString& rejectText, Qt::TextFormat format)
{
    // rejectText goes into initial and into items' neighbour fields, besides being the last choice
    // button. NoButton leaves only the caller's buttons on the box.
    PromptRequest r = request(PromptRequest::Choice, parent, title, text, rejectText);
    r.textFormat = format;
    r.items = actions;
    r.icon = QMessageBox::Information;
    r.buttons = QMessageBox::NoButton;
    for (const QString& action : actions)
        r.choices.append({action, QMessageBox::ActionRole});
    r.choices.append({rejectText, QMessageBox::RejectRole});
    const PromptAnswer a = ask(r);
    // The reject button sits at index actions.size(). With actions {"Open","Save"}, clicking the
    // reject button gives choice 2 and so returns -1.
    if (a.choice >= 0)
        return a.choice < actions.size() ? a.choice : -1;
    // A scripted answer names the button.
    return a.accepted ? static_cast<int>(actions.indexOf(a.text)) : -1;
}

// Each output is written only when the prompt is accepted, and either pointer may be null.
bool getBibleVerse(QWidget* parent, const QStringList& translations, int current,
                   QString* translation, QString* reference)
{
    PromptRequest r =
        request(PromptRequest::BibleVerse, parent, QStringLiteral("Insert Bible Verse"), QString());
    r.items = translations;
    r.current = current;
    const PromptAnswer a = ask(r);
    if (a.accepted) {
        if (translation)
            *translation = a.chosenItem;
        if (reference)
            *reference = a.text;
    }
    return a.accepted;
}

} // namespace Prompts
