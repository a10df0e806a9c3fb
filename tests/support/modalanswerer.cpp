/*
 * Gives scripted answers to the modal widgets the application opens while the answerer lives. A
 * timer polls every 20 ms for the active popup or modal widget. Each poll records the widget's
 * title or menu entries and runs the next queued step on it. The widget is remembered in m_last so
 * one step does not handle it twice. Steps log misses in failures and do not abort the test; a
 * widget met with no steps left is closed after about a second and counted in unexpected.
 */
#include "modalanswerer.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

constexpr int kPollMs = 20;
// One second of polls: 1000 / 20 = 50 ticks before a stray widget is closed.
constexpr int kStrayTicks = 1000 / kPollMs;

// A popup is checked first, so a menu opened over a modal dialog is answered instead of the dialog
// behind it.
QWidget* activeModal()
{
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup;
    return QApplication::activeModalWidget();
}

// Strips mnemonic markers, so "&Save" matches "Save".
QString plainText(QString text) { return text.remove(QLatin1Char('&')); }

// A dialog is rejected so its exec() returns Rejected; other widgets, such as menus, are just
// closed.
void closeWidget(QWidget* widget)
{
    if (auto* dialog = qobject_cast<QDialog*>(widget))
        dialog->reject();
    else
        widget->close();
}

} // namespace

ModalAnswerer::ModalAnswerer()
{
    m_timer.setInterval(kPollMs);
    connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::poll);
    m_timer.start();
}

ModalAnswerer::~ModalAnswerer() = default;

void ModalAnswerer::then(Step step) { m_steps.append(std::move(step)); }

void ModalAnswerer::fillAndAccept(const QMap<QString, QString>& fields)
{
    // Each name is looked up anywhere under the widget; a non-editable combo box or an unknown
    // type is logged as a failure, and the remaining fields are still filled before accepting.
    then([this, fields](QWidget* widget) {
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            QWidget* field = widget->findChild<QWidget*>(it.key());
            if (auto* line = qobject_cast<QLineEdit*>(field))
                line->setText(it.value());
            else if (auto* text = qobject_cast<QTextEdit*>(field))
                text->setPlainText(it.value());
            else if (auto* plain = qobject_cast<QPlainTextEdit*>(field))
                plain->setPlainText(it.value());
            else if (auto* combo = qobject_cast<QComboBox*>(field); combo && combo->isEditable())
                combo->setCurrentText(it.value());
            else
                failures << QStringLiteral("no field %1").arg(it.key());
        }
        // A widget that is not a dialog is left open and only logged.
        if (auto* dialog = qobject_cast<QDialog*>(widget))
            dialog->accept();
        else
            failures << QStringLiteral("not a dialog");
    });
}

void ModalAnswerer::accept() { fillAndAccept({}); }

void ModalAnswerer::reject()
{
    then([](QWidget* widget) { closeWidget(widget); });
}

void ModalAnswerer::clickButton(const QString& text)
{
    then([this, text](QWidget* widget) {
        for (QAbstractButton* button : widget->findChildren<QAbstractButton*>()) {
            // Only visible buttons count, and the first match is clicked.
            if (button->isVisible() && plainText(button->text()) == text) {
                button->click();
                return;
            }
        }
        failures << QStringLiteral("no button %1").arg(text);
        // Closing on a miss keeps the widget's modal loop from blocking the test.
        closeWidget(widget);
    });
}

void ModalAnswerer::fill(const QString& objectName, const QString& text)
{
    // Acts and stays: the same widget is handled again by the next step.
    then([this, objectName, text](QWidget* widget) {
        if (auto* line = widget->findChild<QLineEdit*>(objectName))
            line->setText(text);
        else
            failures << QStringLiteral("no field %1").arg(objectName);
        // Clearing m_last lets the next poll hand this same widget to the following step.
        m_last = nullptr;
    });
}

void ModalAnswerer::triggerAction(const QString& text)
{
    then([this, text](QWidget* widget) {
        auto* menu = qobject_cast<QMenu*>(widget);
        if (!menu) {
            failures << QStringLiteral("not a menu for %1").arg(text);
            closeWidget(widget);
            return;
        }
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator() && action->text() == text) {
                // The action is made current and a Return key press is sent, so the menu triggers
                // it as it would for a keyboard user.
                menu->setActiveAction(action);
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QApplication::sendEvent(menu, &press);
                return;
            }
        }
        failures << QStringLiteral("no entry %1").arg(text);
        menu->close();
    });
}

void ModalAnswerer::poll()
{
    QWidget* widget = activeModal();
    if (!widget || !widget->isVisible() || widget == m_last)
        return;

    if (m_steps.isEmpty()) {
        // A new stray restarts the count; only the same widget seen on 50 polls in a row is
        // closed.
        if (widget != m_stray) {
            m_stray = widget;
            m_strayTicks = 0;
        } else if (++m_strayTicks >= kStrayTicks) {
            ++unexpected;
            closeWidget(widget);
            m_stray = nullptr;
        }
        return;
    }

    if (auto* menu = qobject_cast<QMenu*>(widget)) {
        QStringList entries;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator())
                entries << action->text();
        }
        menus << entries;
    } else {
        titles << widget->windowTitle();
    }
    // The step is taken off the queue before it runs, so a step that opens another modal, and
    // re-enters poll from that modal's loop, meets the following step.
    m_last = widget;
    const Step step = m_steps.takeFirst();
    step(widget);
}
