#pragma once

#include "unansweredprompts.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>

class QWidget;

// Answers modal widgets that are not prompts (a dialog's exec(), a print
// dialog, QMenu::exec) while it lives. A timer looks for
// QApplication::activePopupWidget() or activeModalWidget(); each scripted
// step acts on the next such widget that appears. A widget that appears with
// the script used up is closed after a second and counted in `unexpected`.
// Prompts that no PromptAnswerer takes show their real dialogs meanwhile.
class ModalAnswerer : public QObject
{
public:
    using Step = std::function<void(QWidget*)>;

    ModalAnswerer();
    ~ModalAnswerer() override;

    // Any action on the widget.
    void then(Step step);
    // Fills fields found by object name (line edits, text edits, editable
    // combo boxes), then accepts the dialog.
    void fillAndAccept(const QMap<QString, QString>& fields);
    void accept();
    void reject();
    // Clicks the button whose text, "&" removed, is `text` (a dialog's own
    // button, so the dialog checks its fields as for a real click).
    void clickButton(const QString& text);
    // Fills a line edit by object name and leaves the widget open for the
    // next step.
    void fill(const QString& objectName, const QString& text);
    // Triggers the entry of a pop-up menu with that text, as Return would.
    void triggerAction(const QString& text);

    // Steps not taken yet.
    int pending() const { return m_steps.size(); }
    // Window titles of the dialogs met, in order.
    QStringList titles;
    // The entries (separators left out) of each menu met, in order.
    QList<QStringList> menus;
    // What went wrong: a field, button or entry that was not there.
    QStringList failures;
    int unexpected = 0;

private:
    void poll();

    RealDialogs m_realDialogs;
    QTimer m_timer;
    QList<Step> m_steps;
    QPointer<QWidget> m_last;
    QPointer<QWidget> m_stray;
    int m_strayTicks = 0;
};
