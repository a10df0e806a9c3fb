#pragma once

#include <QColor>
#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>

class QDialog;
class QWidget;

// Every modal question, input and file dialog of the program goes through
// here. The default handler shows the real Qt dialog; tests install a handler
// that answers from a script without a running modal loop.
struct PromptRequest {
    enum Kind {
        Question,
        Information,
        Warning,
        Critical,
        About,
        Text,
        MultiLineText,
        Item,
        OpenFile,
        OpenFiles,
        SaveFile,
        Color,
        Choice,
        Dialog, // one of the program's own modal dialogs, run with exec()
        // "Insert Bible Verse": a translation chosen from `items` (`current`
        // preselected) and a typed reference.
        BibleVerse,
    };
    Kind kind = Question;
    QWidget* parent = nullptr;
    QString title;
    QString text;       // message, input label, or file dialog caption
    QString initial;    // initial input text, start folder/file of a file dialog, or a
                        // choice's reject button
    QString filter;     // file dialog filter
    QStringList items;  // choices of an item dialog; a choice's action buttons
    int current = 0;    // preselected item
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QColor color;       // initial colour of a colour dialog

    // Choice: a message box with buttons of the caller's own (`choices`, in
    // order) beside the standard `buttons`, an informative text and an
    // optional check box.
    struct Button {
        QString text;
        QMessageBox::ButtonRole role = QMessageBox::AcceptRole;
    };
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString informativeText;
    QList<Button> choices;
    int defaultChoice = -1; // index into choices; -1: `defaultButton`, if any
    QString checkBoxText;   // empty: no check box
    QString details;    // a message box's detailed text (behind its details button)
    // How a message box shows `text` and `informativeText`: as they stand,
    // unless the caller built them as rich text of its own (escaping what
    // came from elsewhere).
    Qt::TextFormat textFormat = Qt::PlainText;
    QDialog* dialog = nullptr; // the dialog of a Dialog request
};

struct PromptAnswer {
    QMessageBox::StandardButton button = QMessageBox::Cancel;  // message boxes
    bool accepted = false;                                     // inputs and file dialogs
    QString text;                                              // text, item, file or chosen button
    QStringList files;                                         // several files
    QColor color;                                              // chosen colour
    int choice = -1;      // Choice: the own button clicked; -1 for a standard one (in `button`)
    bool checked = false; // Choice: the check box
    int result = 0;                                            // a Dialog's exec() result
    QString chosenItem;                                        // BibleVerse: the translation chosen
};

class PromptHandler
{
public:
    virtual ~PromptHandler() = default;
    virtual PromptAnswer answer(const PromptRequest& request) = 0;
};

// The handler that shows real dialogs.
class DialogPromptHandler : public PromptHandler
{
public:
    PromptAnswer answer(const PromptRequest& request) override;
};

namespace Prompts {

// What a box shows of its text and informative text, and an input of its
// label: this many characters and lines; of a box's detailed text, this many
// characters. The caller's text stays whole.
constexpr int kMaxBoxChars = 8000;
constexpr int kMaxBoxLines = 80;

// Replaces the handler (nullptr restores the real dialogs); returns the old one.
PromptHandler* setHandler(PromptHandler* handler);
PromptAnswer ask(const PromptRequest& request);

// Message boxes show their text as it stands unless `format` asks for rich
// text the caller built.
QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
void information(QWidget* parent, const QString& title, const QString& text,
                 Qt::TextFormat format = Qt::PlainText);
void warning(QWidget* parent, const QString& title, const QString& text);
void critical(QWidget* parent, const QString& title, const QString& text);
// The theme whose text colours read in a box shown over a window in `theme`:
// Dark and Light as they are; with System Default the box takes the system's
// colours, so Light on a light surface and Dark on a dark one.
int textTheme(int theme);
// The application's About box (rich text).
void about(QWidget* parent, const QString& title, const QString& text);
// A question whose box also carries detailed text (none when empty).
QMessageBox::StandardButton questionWithDetails(QWidget* parent, const QString& title,
                                                const QString& text, const QString& details,
                                                QMessageBox::StandardButtons buttons);

// Runs one of the program's own modal dialogs; its exec() result
// (QDialog::Rejected when a test closes it unanswered).
int runDialog(QDialog* dialog);

// Text input; false when cancelled.
bool getText(QWidget* parent, const QString& title, const QString& label, const QString& initial,
             QString* result);
bool getMultiLineText(QWidget* parent, const QString& title, const QString& label,
                      const QString& initial, QString* result);
bool getItem(QWidget* parent, const QString& title, const QString& label, const QStringList& items,
             int current, QString* result);

// Empty when cancelled.
QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                        const QString& filter);
QStringList getOpenFileNames(QWidget* parent, const QString& caption, const QString& dir,
                             const QString& filter);
QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                        const QString& filter);

// Colour dialog; an invalid colour when cancelled.
QColor getColor(QWidget* parent, const QString& title, const QColor& initial);

// A message box with the caller's own buttons (request.kind is set to
// Choice). Escape and closing the box pick the box's escape button: a
// standard Cancel, else the one button with the reject role.
PromptAnswer choose(PromptRequest request);

// The same with action buttons and one reject button (also in the request's
// `items` and `initial`). Returns the index of the chosen action; -1 when the
// reject button was chosen or the box was closed.
int choose(QWidget* parent, const QString& title, const QString& text, const QStringList& actions,
           const QString& rejectText, Qt::TextFormat format = Qt::PlainText);
// "Insert Bible Verse": false when cancelled; otherwise the chosen
// translation and the reference as typed.
bool getBibleVerse(QWidget* parent, const QStringList& translations, int current,
                   QString* translation, QString* reference);

} // namespace Prompts
