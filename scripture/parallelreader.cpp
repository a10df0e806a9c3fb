/*
 * Puts two BibleReader panes side by side, ties their chapter views' vertical scroll bars to each
 * other, and turns either pane's previous or next request into one navigateRequested for both
 * translations. The book and chapter last given to displayChapter are remembered so a navigation
 * delta can be added to them. Theme and font size are forwarded to both panes alike.
 */
#include "parallelreader.h"

#include "scripture/biblereader.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QTextBrowser>

ParallelReader::ParallelReader(const QString& first, const QString& second, QWidget* parent)
    : QWidget(parent)
    , m_first(first)
    , m_second(second)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_left = new BibleReader(this);
    m_left->setObjectName(QStringLiteral("leftReader"));
    m_right = new BibleReader(this);
    m_right->setObjectName(QStringLiteral("rightReader"));
    layout->addWidget(m_left);
    layout->addWidget(m_right);

    // The chapter view is looked up by object name inside each BibleReader; if either is not
    // found, the panes still work but scroll apart.
    QScrollBar* leftBar = chapterScrollBar(m_left);
    QScrollBar* rightBar = chapterScrollBar(m_right);
    if (leftBar && rightBar) {
        // Linked both ways, so whichever pane the user scrolls leads the other.
        linkScrollBars(leftBar, rightBar);
        linkScrollBars(rightBar, leftBar);
    } else {
        qWarning() << "Side-by-side view: a reader has no chapter view to scroll with";
    }

    connect(m_left, &BibleReader::navigateRequested, this, &ParallelReader::onNavigate);
    connect(m_right, &BibleReader::navigateRequested, this, &ParallelReader::onNavigate);
}

QScrollBar* ParallelReader::chapterScrollBar(BibleReader* reader)
{
    auto* view = reader->findChild<QTextBrowser*>(QStringLiteral("chapterView"));
    return view ? view->verticalScrollBar() : nullptr;
}

void ParallelReader::linkScrollBars(QScrollBar* from, QScrollBar* to)
{
    connect(from, &QScrollBar::valueChanged, this, [this, to](int value) {
        if (m_syncingScroll)
            return;
        // By absolute position: the other bar limits it to its own range.
        m_syncingScroll = true;
        // Example: the left bar at 900 sets the right bar, whose maximum is 700, to 700; the right
        // bar's valueChanged then stops at the guard above instead of pulling the left bar back to
        // 700.
        to->setValue(value);
        m_syncingScroll = false;
    });
}

void ParallelReader::displayChapter(int book, int chapter)
{
    m_book = book;
    m_chapter = chapter;
    m_left->displayChapter(m_first, book, chapter, QString());
    m_right->displayChapter(m_second, book, chapter, QString());
}

void ParallelReader::applyTheme(int theme)
{
    m_left->applyTheme(theme);
    m_right->applyTheme(theme);
}

void ParallelReader::setFontSize(int px)
{
    m_left->setFontSize(px);
    m_right->setFontSize(px);
}

QString ParallelReader::currentText() const
{
    // Each side is labelled with its translation name, so the two texts stay apart in the AI
    // context.
    return QStringLiteral("VERSION 1 (%1):\n%2\n\nVERSION 2 (%3):\n%4")
        .arg(m_first, m_left->currentText(), m_second, m_right->currentText());
}

void ParallelReader::onNavigate(int delta)
{
    // The range is the pages' business: they offer only the links that lead
    // somewhere in their own translation.
    emit navigateRequested(m_first, m_second, m_book, m_chapter + delta);
}
