#include "core/busynote.h"

#include <QApplication>
#include <QMainWindow>
#include <QStatusBar>
#include <QWidget>

namespace {

constexpr int kMaxShownNameChars = 60;

QStatusBar* statusBarOf(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* mainWindow = qobject_cast<QMainWindow*>(w)) {
            // Only a status bar the window already has: asking for one would
            // make it.
            return mainWindow->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly);
        }
    }
    return nullptr;
}

} // namespace

BusyNote::BusyNote(QWidget* inWindow, const QString& word)
    : m_statusBar(statusBarOf(inWindow))
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (m_statusBar) {
        m_previousMessage = m_statusBar->currentMessage();
        m_statusBar->showMessage(word);
        // The work holds the event loop: paint the word now.
        m_statusBar->repaint();
    }
}

BusyNote::~BusyNote()
{
    // The cursor first: whoever hears the word go sees the work done.
    QApplication::restoreOverrideCursor();
    if (m_statusBar) {
        if (m_previousMessage.isEmpty())
            m_statusBar->clearMessage();
        else
            m_statusBar->showMessage(m_previousMessage);
    }
}

QString BusyNote::shownName(const QString& nameOrTitle)
{
    const QString simple = nameOrTitle.simplified();
    if (simple.size() <= kMaxShownNameChars)
        return simple;
    int cut = kMaxShownNameChars - 1;
    if (simple.at(cut - 1).isHighSurrogate())
        --cut;
    return simple.left(cut) + QChar(0x2026);
}
