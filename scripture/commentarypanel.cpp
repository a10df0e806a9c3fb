/*
 * A side-panel widget with a commentary chooser above a text browser. A new reference, a theme
 * change and a new choice in the box all end in renderChapter. renderChapter either shows a hint
 * page or asks the manager for the chosen commentary's notes and has CommentaryPage build the
 * chapter HTML. Every page reaches the view through showNotes, which hands it to BoundedHtml with
 * the theme's study-page colours. Book, chapter and theme are kept, so any later render repeats
 * the last request.
 */
#include "commentarypanel.h"

#include "core/boundedhtml.h"
#include "core/palette.h"
#include "scripture/biblemanager.h"
#include "scripture/commentarymanager.h"
#include "scripture/commentarypage.h"
#include "scripture/offlinetextbrowser.h"

#include <QComboBox>
#include <QVBoxLayout>

namespace {

// A module's notes are its own markup, from outside the program: they are
// made readable on the study page of the theme in use, each time shown.
void showNotes(QTextBrowser* view, int theme, const QString& html)
{
    // The surface pairs the current theme's study-page background and text colours, so BoundedHtml
    // shows the outside markup against them.
    const Surface page{QColor(Palette::color(ColorRole::StudyPageBackground, theme)),
                       QColor(Palette::color(ColorRole::StudyPageText, theme))};
    BoundedHtml::show(view, html, page);
}

} // namespace

// A null manager falls back to the process-wide catalogue; a manager passed in is held only by
// pointer, so it must outlive the panel.
CommentaryPanel::CommentaryPanel(QWidget* parent, CommentaryManager* manager)
    : QWidget(parent)
    , m_manager(manager ? manager : CommentaryManager::instance())
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);

    m_chooser = new QComboBox(this);
    m_chooser->setObjectName(QStringLiteral("chooser"));
    // The chooser is filled once, here. Each item's data holds the id that renderChapter passes to
    // the manager, and its text is the display name printed in the page.
    for (const CommentaryInfo& info : m_manager->availableCommentaries())
        m_chooser->addItem(info.displayName, info.id);
    // Connected after filling, so filling renders nothing.
    connect(m_chooser, &QComboBox::currentIndexChanged, this, &CommentaryPanel::onCommentaryChanged);
    layout->addWidget(m_chooser, 0);

    m_view = new OfflineTextBrowser(this);
    m_view->setObjectName(QStringLiteral("view"));
    layout->addWidget(m_view, 1);

    // Styling with theme 1 also renders once. Book and chapter are still 0 at this point, so the
    // view shows either the not-installed or the select-chapter hint.
    applyTheme(1);
}

void CommentaryPanel::showReference(int book, int chapter)
{
    m_book = book;
    m_chapter = chapter;
    renderChapter();
}

void CommentaryPanel::applyTheme(int theme)
{
    m_theme = theme;
    m_chooser->setStyleSheet(Palette::fill(
        QStringLiteral("QComboBox { background-color:{StudyChooserBackground}; color:{StudyPageText};"
                       " border:1px solid {StudyChooserBorder}; padding:4px; }")
            + Palette::comboPopup(QStringLiteral("QComboBox"),
                                  QStringLiteral("StudyChooserBackground"),
                                  QStringLiteral("StudyPageText"), QStringLiteral("PopupSelected"),
                                  QStringLiteral("PopupSelectedText")),
        theme));
    m_view->setStyleSheet(Palette::fill(
        QStringLiteral("QTextBrowser { background-color:{StudyPageBackground}; color:{StudyPageText};"
                       " border:none; }"),
        theme));
    // The page HTML carries the theme's colours inside it, so restyling the widgets alone would
    // leave the old colours in the page.
    renderChapter();
}

void CommentaryPanel::onCommentaryChanged(int index)
{
    Q_UNUSED(index);
    renderChapter();
}

void CommentaryPanel::renderChapter()
{
    // The empty-chooser check comes first, so with no commentaries the not-installed line shows
    // even after showReference.
    if (m_chooser->count() == 0) {
        showNotes(m_view, m_theme, CommentaryPage::notInstalledHtml());
        return;
    }
    // A zero or negative book or chapter means nothing is selected; showReference(0, 0) brings the
    // select-chapter hint back.
    if (m_book <= 0 || m_chapter <= 0) {
        showNotes(m_view, m_theme, CommentaryPage::selectChapterHtml());
        return;
    }
    const QString id = m_chooser->currentData().toString();
    // An unknown id or a chapter without notes gives an empty map, and chapterHtml turns that into
    // its not-found line.
    const QMap<int, QString> notes = m_manager->chapterVerses(id, m_book, m_chapter);
    showNotes(m_view, m_theme,
              CommentaryPage::chapterHtml(m_chooser->currentText(),
                                          BibleManager::getBookName(m_book), m_chapter, notes,
                                          m_theme));
}
