#include "biblereader.h"

#include "core/boundedhtml.h"
#include "core/fieldeditors.h"
#include "scripture/biblemanager.h"
#include "scripture/biblereader_chapterview.h"
#include "scripture/chapterpage.h"
#include "scripture/commentarypanel.h"
#include "scripture/notemanager.h"
#include "scripture/wholetextedit.h"
#include "scripture/wordstudypanel.h"

#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextTable>

bool BibleReader::displayChapter(const QString& translation, int book, int chapter,
                                 const QString& highlightText)
{
    BibleTranslation* bible = BibleManager::instance()->getTranslation(translation);
    if (!bible)
        return false;
    const QString unreadable = bible->failed ? bible->name : QString();
    const bool shown = renderPage(*bible, book, chapter, highlightText);
    if (shown) {
        // Only now the page is this position: a request that cannot be shown
        // leaves the reported place (and so the saved one) as it was.
        m_translation = bible->name;
        m_book = book;
        m_chapter = chapter;
        m_keptEntry.clear();
    }
    if (shown || !unreadable.isEmpty()) {
        m_unreadableTranslation = unreadable;
        updateWarning();
    }
    return shown;
}

bool BibleReader::renderPage(const BibleTranslation& translation, int book, int chapter,
                             const QString& highlightText)
{
    const Book* shownBook = nullptr;
    for (const Book& b : translation.books) {
        if (b.number == book) {
            shownBook = &b;
            break;
        }
    }
    if (!shownBook)
        return false;
    const Chapter* shownChapter = nullptr;
    for (const Chapter& c : shownBook->chapters) {
        if (c.number == chapter) {
            shownChapter = &c;
            break;
        }
    }
    if (!shownChapter)
        return false;

    const QString bookName = shownBook->name;
    NoteManager* notes = NoteManager::instance();
    // A chapter shown before the notes are read gets its marks and its
    // note when they arrive; until then the note editor takes no typing,
    // which could be saved over a note not yet read.
    const bool withNotes = notes->isRead();
    m_marksWaiting = !withNotes;
    if (!withNotes)
        notes->preload();

    ChapterPage page;
    page.bookName = bookName;
    page.chapter = shownChapter->number;
    page.chapterCount = static_cast<int>(shownBook->chapters.size());
    page.verses = shownChapter->verses;
    page.chapterNote = withNotes ? notes->getNote(bookName, chapter, 0) : QString();
    page.highlightOf = [notes, &bookName, chapter, withNotes](int verse) {
        return withNotes ? notes->getHighlight(bookName, chapter, verse) : QString();
    };
    page.fontSize = m_fontSize;
    page.theme = m_theme;
    page.searchText = highlightText;

    m_verseTexts.clear();
    m_verseTexts.reserve(shownChapter->verses.size());
    for (const Verse& verse : shownChapter->verses)
        m_verseTexts.append(verse.text);

    const QString html = ChapterPages::html(page);

    m_rendering = true;
    m_bookName = bookName;
    if (m_annotations) {
        loadChapterNote(bookName, chapter, page.chapterNote);
        if (!withNotes)
            m_notesEditor->setReadOnly(true);
        // The editor is a tab page: showing it while another tab is current
        // would lay it over that tab.
        QWidget* current = m_sideTabs->currentWidget();
        if (current == m_notesEditor)
            m_notesEditor->show();
        else if (current == m_wordStudyPage)
            wordStudy()->showReference(book, chapter);
        else if (current == m_commentaryPage)
            commentary()->showReference(book, chapter);
    } else {
        m_notesEditor->hide();
    }
    BoundedHtml::show(m_chapterView, html, BoundedHtml::OwnMarkup);
    m_rendering = false;
    return true;
}

void BibleReader::loadChapterNote(const QString& bookName, int chapter, const QString& note)
{
    const bool sameChapter = m_notesBook == bookName && m_notesChapter == chapter;
    m_notesBook = bookName;
    m_notesChapter = chapter;
    m_notesBaseline = note;
    // Leaves the cursor and undo history alone when nothing changed.
    if (sameChapter && FieldEditors::text(m_notesEditor) == note)
        return;
    const QSignalBlocker noSave(m_notesEditor);
    // A note past the editor's limit shows cut and read-only (Qt lays out a
    // paragraph whole on this thread); the editor keeps it whole.
    FieldEditors::setText(m_notesEditor, note);
}

void BibleReader::onNotesChanged()
{
    if (m_notesBook.isEmpty())
        return;
    // Another reader (or a sync) changed this chapter's note. Typing here
    // that could not be saved is never replaced.
    if (FieldEditors::text(m_notesEditor) != m_notesBaseline)
        return;
    const QString stored = NoteManager::instance()->getNote(m_notesBook, m_notesChapter, 0);
    if (stored == m_notesBaseline)
        return;
    m_notesBaseline = stored;
    const int position = m_notesEditor->textCursor().position();
    const QSignalBlocker noSave(m_notesEditor);
    FieldEditors::setText(m_notesEditor, stored);
    QTextCursor cursor = m_notesEditor->textCursor();
    // Within the text shown, which may be the note cut.
    cursor.setPosition(std::min(position, m_notesEditor->document()->characterCount() - 1));
    m_notesEditor->setTextCursor(cursor);
}

void BibleReader::rerender()
{
    if (m_translation.isEmpty())
        return;
    if (BibleTranslation* bible = BibleManager::instance()->getTranslation(m_translation))
        renderPage(*bible, m_book, m_chapter, QString());
}

void BibleReader::refreshAnnotations()
{
    if (m_translation.isEmpty() || m_notesEditor->hasFocus())
        return;
    const int scroll = m_chapterView->verticalScrollBar()->value();
    rerender();
    m_chapterView->verticalScrollBar()->setValue(scroll);
}

QString BibleReader::currentText() const
{
    // From the heading to the footer's table: the link row above and the
    // navigation links below are the page's controls, not the chapter.
    const QTextDocument* document = m_chapterView->document();
    QTextBlock heading = document->begin();
    while (heading.isValid() && heading.blockFormat().headingLevel() != 1)
        heading = heading.next();
    if (!heading.isValid())
        return QString();
    QTextCursor cursor(heading);
    QTextBlock block = heading;
    while (block.next().isValid() && !QTextCursor(block.next()).currentTable())
        block = block.next();
    cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
    return cursor.selection().toPlainText().trimmed();
}
