/*
 * A widget that stacks a verse view over a lexicon view at 3:2 and drives both from one
 * WordStudyDatabase. showReference records the book and chapter, opens the databases on demand and
 * renders either the chapter or an error page. A click on a "strongs:" link in the verse view
 * fills the lexicon view. applyTheme restyles both views and, once a chapter has been shown,
 * renders it again, which also clears the lexicon view.
 */
#include "wordstudypanel.h"

#include "core/boundedhtml.h"
#include "core/palette.h"
#include "scripture/bookabbreviations.h"
#include "scripture/offlinetextbrowser.h"
#include "scripture/wordstudypage.h"

#include <QUrl>
#include <QVBoxLayout>

namespace {

// The panel's pages are the program's markup.
void showPage(QTextBrowser* view, const QString& html)
{
    BoundedHtml::show(view, html, BoundedHtml::OwnMarkup);
}

} // namespace

WordStudyPanel::WordStudyPanel(QWidget* parent)
    : QWidget(parent)
    // Each panel has connections of its own, named after the panel.
    , m_database(QString::number(reinterpret_cast<quintptr>(this)))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_verseView = new OfflineTextBrowser(this);
    m_verseView->setObjectName(QStringLiteral("verseView"));
    // Only the verse view's links are followed; the lexicon pages built here contain no links.
    connect(m_verseView, &QTextBrowser::anchorClicked, this, &WordStudyPanel::onLinkActivated);
    m_lexiconView = new OfflineTextBrowser(this);
    m_lexiconView->setObjectName(QStringLiteral("lexiconView"));
    m_lexiconView->setMinimumHeight(140);

    layout->addWidget(m_verseView, 3);
    layout->addWidget(m_lexiconView, 2);
    // m_book is still 0 here, so this only styles the views and renders nothing.
    applyTheme(1);
}

WordStudyPanel::~WordStudyPanel() = default;

bool WordStudyPanel::ensureDatabasesOpen()
{
    return m_database.ensureOpen();
}

void WordStudyPanel::showReference(int book, int chapter)
{
    // Stored before any check, so a later theme change re-renders even an error page for this
    // reference.
    m_book = book;
    m_chapter = chapter;
    m_lexiconView->clear();

    if (!ensureDatabasesOpen()) {
        showPage(m_verseView, WordStudyPage::dataNotFoundHtml());
        return;
    }
    const QString abbreviation = abbrevForBook(book);
    if (abbreviation.isEmpty()) {
        showPage(m_verseView, WordStudyPage::unknownBookHtml());
        return;
    }

    QList<WordStudyDatabase::VerseRow> rows;
    // A failed query is not reported on its own: chapterRows clears rows first, so the panel shows
    // the no-verses page.
    m_database.chapterRows(abbreviation, chapter, &rows);
    const QList<WordStudyPage::Verse> verses = WordStudyPage::chapterVerses(rows);

    if (verses.isEmpty())
        showPage(m_verseView, WordStudyPage::noVersesHtml(abbreviation, chapter));
    else
        showPage(m_verseView, WordStudyPage::chapterHtml(verses, m_theme));
}

void WordStudyPanel::onLinkActivated(const QUrl& url)
{
    const QString target = url.toString();
    // "strongs:" is 8 characters, so "strongs:G26" gives "G26".
    if (target.startsWith(QLatin1String("strongs:")))
        showStrongsEntry(target.mid(8));
}

void WordStudyPanel::showStrongsEntry(const QString& number)
{
    // When the databases cannot be opened, the lexicon view is left as it was.
    if (!ensureDatabasesOpen())
        return;
    WordStudyDatabase::Entry entry;
    if (!m_database.entry(number, &entry)) {
        showPage(m_lexiconView, WordStudyPage::noEntryHtml(number));
        return;
    }
    showPage(m_lexiconView,
             WordStudyPage::entryHtml(number, entry.lemma, entry.xlit, entry.pronounce,
                                      entry.description, m_database.places(number), m_theme));
}

void WordStudyPanel::applyTheme(int theme)
{
    m_theme = theme;
    m_verseView->setStyleSheet(Palette::fill(
        QStringLiteral("QTextBrowser { background-color:{StudyPageBackground};"
                       " color:{StudyPageText}; border:none; }"),
        theme));
    m_lexiconView->setStyleSheet(Palette::fill(
        QStringLiteral("QTextBrowser { background-color:{StudyLexiconBackground};"
                       " color:{StudyPageText}; border-top: 1px solid {StudyLexiconBorder}; }"),
        theme));
    // Re-rendering goes through showReference, so any lexicon entry shown before is cleared.
    if (m_book > 0)
        showReference(m_book, m_chapter);
}
