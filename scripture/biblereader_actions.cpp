#include "biblereader.h"

#include "core/fieldeditors.h"
#include "core/palette.h"
#include "core/prompts.h"
#include "scripture/biblemanager.h"
#include "scripture/biblereader_chapterview.h"
#include "scripture/chapterpage.h"
#include "scripture/notemanager.h"
#include "scripture/ttsmanager.h"
#include "scripture/wholetextedit.h"

#include <QCursor>
#include <QMenu>
#include <QPointer>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolTip>
#include <QUrl>

namespace {

// The number of a verse-number link ("v" and digits), or 0 for any other link.
int verseOfTarget(const QString& target)
{
    if (!target.startsWith(QLatin1Char('v')))
        return 0;
    bool ok = false;
    const int verse = QStringView(target).mid(1).toInt(&ok);
    return ok && verse > 0 ? verse : 0;
}

// A reference such as John 3:16 is not a valid relative URL (a colon in the
// first path segment), so the view hands it over as an invalid URL that still
// holds the text as its path.
QString linkTarget(const QUrl& url)
{
    return url.isValid() ? url.toString() : url.path();
}

// Calls visit(href, position) for every link fragment of the page, in order,
// until visit returns false.
template <typename Visit>
void forEachLink(const QTextDocument* document, Visit visit)
{
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!format.isAnchor())
                continue;
            if (!visit(format.anchorHref(), fragment.position()))
                return;
        }
    }
}

// The characters a text document puts where a frame (the footer's table)
// begins and ends.
constexpr char16_t kFrameStart = 0xfdd0;
constexpr char16_t kFrameEnd = 0xfdd1;

// White space and frame markers end no verse.
bool trailingFiller(QChar c)
{
    return c.isSpace() || c == QChar(kFrameStart) || c == QChar(kFrameEnd);
}

} // namespace

// Context menu ---------------------------------------------------------------

QMenu* BibleReader::buildContextMenu(const QPoint& viewportPos)
{
    auto* menu = new QMenu(this);
    const QString selection = m_chapterView->textCursor().selectedText();
    if (!selection.isEmpty()) {
        menu->addAction(QStringLiteral("Copy"), m_chapterView, &QTextBrowser::copy);
        menu->addAction(QStringLiteral("🔊 Pronounce"), this,
                        [this, selection] { TtsManager::instance()->speak(selection, QString(), this); });
        menu->addSeparator();
        // The quotation names the page the text was selected on.
        const QString bookName = m_bookName;
        const int chapter = m_chapter;
        const QString translation = m_translation;
        menu->addAction(QStringLiteral("Copy to Sermon Builder"), this,
                        [this, selection, bookName, chapter, translation] {
                            emit verseSelected(ChapterPages::quotationHtml(selection, bookName,
                                                                           chapter, translation));
                        });
        menu->addAction(QStringLiteral("Find in Bible"), this,
                        [this, selection] { emit searchRequested(selection); });
        menu->addAction(QStringLiteral("📖 Look Up in Dictionary"), this,
                        [this, selection] { openDictionary(selection); });
        menu->addAction(QStringLiteral("Highlight"), this, [this, viewportPos] {
            setVerseHighlight(verseAt(viewportPos), Palette::color(ColorRole::DefaultHighlight, 1));
        });
        menu->addAction(QStringLiteral("Remove Highlight"), this,
                        [this, viewportPos] { setVerseHighlight(verseAt(viewportPos), QString()); });
        menu->addAction(QStringLiteral("Add Margin Note"), this,
                        [this, viewportPos] { addMarginNote(viewportPos); });
        menu->addSeparator();
    }
    emit moreOptionsRequested(menu);
    return menu;
}

void BibleReader::showContextMenu(const QPoint& viewportPos)
{
    QPointer<QMenu> menu = buildContextMenu(viewportPos);
    menu->exec(m_chapterView->viewport()->mapToGlobal(viewportPos));
    delete menu.data();
}

int BibleReader::verseAt(const QPoint& viewportPos) const
{
    if (const int verse = verseOfTarget(m_chapterView->anchorAt(viewportPos)))
        return verse;
    // Otherwise the last verse number at or before the clicked character.
    const int clicked = m_chapterView->cursorForPosition(viewportPos).position();
    int verse = 0;
    forEachLink(m_chapterView->document(), [&](const QString& href, int position) {
        if (position > clicked)
            return false;
        if (const int number = verseOfTarget(href))
            verse = number;
        return true;
    });
    return verse;
}

void BibleReader::saveRecord(const QString& book, int chapter, int verse, const QString& text,
                             const QString& color)
{
    // A failure shows on the warning strip (through the store's save state)
    // until a later save succeeds.
    NoteManager::instance()->saveNote(book, chapter, verse, text, color);
}

void BibleReader::setVerseHighlight(int verse, const QString& color)
{
    if (verse <= 0 || m_bookName.isEmpty())
        return;
    NoteManager* notes = NoteManager::instance();
    // A verse already so (nothing stored and nothing to remove, or the same
    // colour) writes nothing, so nothing reaches the file or the sync.
    if (notes->getHighlight(m_bookName, m_chapter, verse) == color)
        return;
    // The record holds the note too: it goes back unchanged.
    saveRecord(m_bookName, m_chapter, verse, notes->getNote(m_bookName, m_chapter, verse), color);
    rerender();
}

void BibleReader::addMarginNote(const QPoint& viewportPos)
{
    // The verse under the click, found as Highlight finds it.
    const int verse = verseAt(viewportPos);
    if (verse <= 0 || m_bookName.isEmpty())
        return;
    const QString bookName = m_bookName;
    const int chapter = m_chapter;
    NoteManager* notes = NoteManager::instance();
    // Starts from the verse's note whole (a note of many lines, or too long
    // to edit, shows as the prompt's editor shows stored text), so confirming
    // never silently replaces or cuts it; confirming an emptied note removes
    // it, and confirming it unchanged writes nothing.
    const QString stored = notes->getNote(bookName, chapter, verse);
    QString text;
    if (!Prompts::getMultiLineText(this, QStringLiteral("Add Note"),
                                   QStringLiteral("Enter note for Verse %1:").arg(verse), stored,
                                   &text)
        || text == stored)
        return;
    saveRecord(bookName, chapter, verse, text, notes->getHighlight(bookName, chapter, verse));
    rerender();
}

// Links ----------------------------------------------------------------------

void BibleReader::onAnchorClicked(const QUrl& url)
{
    const QString target = linkTarget(url);
    if (target == QLatin1String("prev")) {
        emit navigateRequested(-1);
    } else if (target == QLatin1String("next")) {
        emit navigateRequested(1);
    } else if (target == QLatin1String("notes")) {
        toggleAnnotations(true);
        m_sideTabs->setCurrentWidget(m_notesEditor);
    } else if (target == QLatin1String("wordstudy")) {
        openWordStudy();
    } else if (target == QLatin1String("commentary")) {
        openCommentary();
    } else if (target == QLatin1String("dictionary")) {
        openDictionary(QString());
    } else if (target == QLatin1String("listen")) {
        toggleListen();
    } else if (target.startsWith(QLatin1Char('v'))) {
        selectVerse(target);
    }
}

void BibleReader::selectVerse(const QString& target)
{
    const QTextDocument* document = m_chapterView->document();
    int start = -1;
    int end = -1;
    forEachLink(document, [&](const QString& href, int position) {
        if (start < 0) {
            if (href == target)
                start = position;
            return true;
        }
        if (verseOfTarget(href) || href == QLatin1String("next") || href == QLatin1String("prev")
            || href == QLatin1String(ChapterPages::kTitleLink)) {
            end = position;
            return false;
        }
        return true;
    });
    if (start < 0)
        return;
    if (end < 0)
        end = document->characterCount() - 1;
    while (end > start && trailingFiller(document->characterAt(end - 1)))
        --end;

    QTextCursor cursor(m_chapterView->document());
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    m_chapterView->setTextCursor(cursor);
}

void BibleReader::onHovered(const QUrl& url)
{
    if (url.isEmpty()) {
        QToolTip::hideText();
        return;
    }
    const QString target = linkTarget(url);
    const QString preview = BibleManager::instance()->getVersePreview(m_translation, target);
    if (BibleManager::isPreviewNotFound(preview))
        return;
    QToolTip::showText(QCursor::pos(), ChapterPages::previewToolTip(target, preview),
                       m_chapterView);
}

// Chapter notes --------------------------------------------------------------

void BibleReader::saveChapterNote()
{
    // Nothing to save before a chapter's note was loaded, nor while a
    // rendering puts the stored note into the editor.
    if (m_rendering || m_notesBook.isEmpty())
        return;
    NoteManager* notes = NoteManager::instance();
    // The note whole: one shown cut is read-only and saved as it was.
    const QString text = FieldEditors::text(m_notesEditor);
    m_notesBaseline = text;
    saveRecord(m_notesBook, m_notesChapter, 0, text,
               notes->getHighlight(m_notesBook, m_notesChapter, 0));
}
