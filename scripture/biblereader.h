#pragma once

#include "core/tabmenus.h"
#include "core/tabpage.h"
#include "scripture/bibletypes.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class ChapterView;
class CommentaryPanel;
class DictionaryPanel;
class QLabel;
class QMenu;
class QPoint;
class QSplitter;
class QTabWidget;
class QTextEdit;
class WholeTextEdit;
class QUrl;
class WordStudyPanel;

// One chapter of one translation shown as a styled page, with the user's
// highlights, a side panel (chapter notes, word study, commentary,
// dictionary) and the "Bible" menu. The reader never moves by itself: it asks
// its owner through navigateRequested and waits for displayChapter.
class BibleReader : public QWidget, public TabMenus, public TabPage
{
    Q_OBJECT
public:
    explicit BibleReader(QWidget* parent = nullptr);
    ~BibleReader() override;

    // Shows a chapter and returns true. A chapter that cannot be shown (an
    // unknown translation, a book or chapter the translation lacks) changes
    // nothing, the reported position included, and returns false; a
    // translation that could not be read is said so on the reader.
    bool displayChapter(const QString& translation, int book, int chapter,
                        const QString& highlightText = QString());
    void applyTheme(int theme) override;
    void setFontSize(int px);
    void toggleAnnotations(bool show);
    void openWordStudy();
    void openCommentary();
    void openDictionary(const QString& term);
    // Re-reads highlights and notes (after they changed elsewhere), keeping
    // a chapter note the user is typing.
    void refreshAnnotations();
    // Starts read-aloud of the chapter, or stops whatever is being read.
    void toggleListen();

    // The page on screen (an empty translation, book 1 and chapter 1 until a
    // chapter was shown).
    QString translation() const { return m_translation; }
    int book() const { return m_book; }
    int chapter() const { return m_chapter; }
    // The chapter as read: its heading and verses, without the link row
    // above and the navigation links below (the AI's context, and the
    // side-by-side view's).
    QString currentText() const;
    // Texts of the verses on the page, in file order.
    QStringList verseTexts() const { return m_verseTexts; }

    // A saved workspace entry this reader was restored from but could not
    // show: it is saved unchanged until the reader shows a chapter.
    void keepWorkspaceEntry(const QString& entry) { m_keptEntry = entry; }
    QString workspaceEntry() const override;

    // The warning shown above the page (notes that could not be saved, a
    // translation that could not be read); empty when none.
    QString warningText() const;

    QList<QMenu*> menus() override;

    // The verse context menu for a point of the chapter view's viewport. The
    // menu belongs to the reader; the caller shows and deletes it.
    QMenu* buildContextMenu(const QPoint& viewportPos);

signals:
    void verseSelected(const QString& quotationHtml);
    void navigateRequested(int delta);
    void searchRequested(const QString& text);
    void moreOptionsRequested(QMenu* menu);

public slots:
    void onAnchorClicked(const QUrl& url);
    void onHovered(const QUrl& url);
    void onTtsError(const QString& message);

private:
    void buildLayout();
    void buildBibleMenu();
    void connectReadAloud();
    void connectNotes();
    void showStatus(const QString& text);
    void onSideTabChanged();
    // The chapter view's and the side panel's widths as the panel opens.
    QList<int> openingSizes() const;
    // The study panels are built in their tab pages the first time they are
    // needed; until then the pages stay empty.
    WordStudyPanel* wordStudy();
    CommentaryPanel* commentary();
    DictionaryPanel* dictionary();
    void updateWarning();

    bool renderPage(const BibleTranslation& translation, int book, int chapter,
                    const QString& highlightText);
    void rerender();
    void loadChapterNote(const QString& bookName, int chapter, const QString& note);
    void onNotesChanged();

    void showContextMenu(const QPoint& viewportPos);
    int verseAt(const QPoint& viewportPos) const;
    void setVerseHighlight(int verse, const QString& color);
    void addMarginNote(const QPoint& viewportPos);
    void selectVerse(const QString& target);
    void saveChapterNote();
    // Writes one record; a failure stays on the warning strip.
    void saveRecord(const QString& book, int chapter, int verse, const QString& text,
                    const QString& color);

    QWidget* m_statusStrip = nullptr;
    QLabel* m_statusLabel = nullptr;
    QLabel* m_warningLabel = nullptr;
    ChapterView* m_chapterView = nullptr;
    WholeTextEdit* m_notesEditor = nullptr;
    QTabWidget* m_sideTabs = nullptr;
    QWidget* m_wordStudyPage = nullptr;
    QWidget* m_commentaryPage = nullptr;
    QWidget* m_dictionaryPage = nullptr;
    WordStudyPanel* m_wordStudy = nullptr;
    CommentaryPanel* m_commentary = nullptr;
    DictionaryPanel* m_dictionary = nullptr;
    QWidget* m_sidePanel = nullptr;
    QSplitter* m_splitter = nullptr;

    // The page on screen. Every action on the page (notes, highlights,
    // quotations, read-aloud) and every report of the position refers to it.
    QString m_translation;
    int m_book = 1;
    int m_chapter = 1;
    QString m_bookName;
    QStringList m_verseTexts;
    QString m_keptEntry;
    QString m_unreadableTranslation;

    // The chapter whose note the notes editor holds; edits are saved there.
    QString m_notesBook;
    int m_notesChapter = 0;
    // The note as last loaded or saved: typing since then is unsaved.
    QString m_notesBaseline;
    bool m_rendering = false;
    // The chapter was shown before the notes were read.
    bool m_marksWaiting = false;

    int m_fontSize = 18;
    int m_theme = 1;
    bool m_themed = false; // applyTheme has run
    bool m_annotations = true;
    QMenu* m_bibleMenu = nullptr;
};
