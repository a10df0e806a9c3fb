#pragma once

#include <QColor>
#include <QMessageBox>
#include <QString>
#include <QStringList>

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
        // "Insert Bible Verse": a translation chosen from `items` (`current`
        // preselected) and a typed reference.
        BibleVerse,
    };
    Kind kind = Question;
    QWidget* parent = nullptr;
    QString title;
    QString text;       // message, input label, or file dialog caption
    QString initial;    // initial input text, or start folder/file of a file dialog
    QString filter;     // file dialog filter
    QStringList items;  // choices of an item dialog
    int current = 0;    // preselected item
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QColor color;       // initial colour of a colour dialog
};

struct PromptAnswer {
    QMessageBox::StandardButton button = QMessageBox::Cancel;  // message boxes
    bool accepted = false;                                     // inputs and file dialogs
    QString text;                                              // text, item or file
    QStringList files;                                         // several files
    QColor color;                                              // chosen colour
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

// Replaces the handler (nullptr restores the real dialogs); returns the old one.
PromptHandler* setHandler(PromptHandler* handler);
PromptAnswer ask(const PromptRequest& request);

QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
void information(QWidget* parent, const QString& title, const QString& text);
void warning(QWidget* parent, const QString& title, const QString& text);
void critical(QWidget* parent, const QString& title, const QString& text);
// The application's About box (rich text).
void about(QWidget* parent, const QString& title, const QString& text);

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

// "Insert Bible Verse": false when cancelled; otherwise the chosen
// translation and the reference as typed.
bool getBibleVerse(QWidget* parent, const QStringList& translations, int current,
                   QString* translation, QString* reference);

} // namespace Prompts
