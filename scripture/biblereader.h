#pragma once

#include "app/tabmenus.h"
#include "scripture/bibletypes.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class ChapterView;
class CommentaryPanel;
class DictionaryPanel;
class QLabel;
class QMenu;
class QPoint;
class QSplitter;
class QTabWidget;
class QTextEdit;
class QUrl;
class WordStudyPanel;

// One chapter of one translation shown as a styled page, with the user's
// highlights, a side panel (chapter notes, word study, commentary,
// dictionary) and the "Bible" menu. The reader never moves by itself: it asks
// its owner through navigateRequested and waits for displayChapter.
class BibleReader : public QWidget, public TabMenus
{
    Q_OBJECT
public:
    // Everything the chapter page is made of, so the page can be built (and
    // checked) without a widget.
    struct ChapterPage {
        QString bookName;          // canonical name, shown in the heading
        int chapter = 0;
        int chapterCount = 0;      // chapters of the book: decides the next link
        QList<Verse> verses;       // file order; texts go in as stored
        QString chapterNote;       // decides the notes link's text
        std::function<QString(int verse)> highlightOf;  // CSS colour or empty
        int fontSize = 18;
        int theme = 1;             // 2 light, anything else dark
        QString searchText;        // marked wherever it occurs; empty for none
    };

    explicit BibleReader(QWidget* parent = nullptr);
    ~BibleReader() override;

    // Shows a chapter. An unknown translation changes nothing; a book or
    // chapter the translation lacks is remembered but the page stays as it was.
    void displayChapter(const QString& translation, int book, int chapter,
                        const QString& highlightText = QString());
    void applyTheme(int theme);
    void setFontSize(int px);
    void toggleAnnotations(bool show);
    void openWordStudy();
    void openCommentary();
    void openDictionary(const QString& term);
    // Re-reads highlights and notes (after sync replaced the notes file),
    // unless the user is typing a chapter note.
    void refreshAnnotations();
    // Starts read-aloud of the chapter, or stops whatever is being read.
    void toggleListen();

    QString translation() const { return m_translation; }
    int book() const { return m_book; }
    int chapter() const { return m_chapter; }
    QString currentText() const;
    // Texts of the verses on the page, in file order.
    QStringList verseTexts() const { return m_verseTexts; }

    QList<QMenu*> menus() override;

    // The verse context menu for a point of the chapter view's viewport. The
    // menu belongs to the reader; the caller shows and deletes it.
    QMenu* buildContextMenu(const QPoint& viewportPos);

    static QString chapterHtml(const ChapterPage& page);
    // The quotation "Copy to Sermon Builder" hands to the sermon editor.
    static QString quotationHtml(const QString& selection, const QString& bookName, int chapter,
                                 const QString& translation);
    // The text read aloud for a chapter: one sentence per verse, a line break
    // after every comma.
    static QString listenText(const QStringList& verseTexts);
    static QString listenCacheKey(const QString& translation, int book, int chapter);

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
    void showStatus(const QString& text);
    void onSideTabChanged();

    bool renderPage(const BibleTranslation& translation, int book, int chapter,
                    const QString& highlightText);
    void rerender();
    void loadChapterNote(const QString& bookName, int chapter, const QString& note);

    void showContextMenu(const QPoint& viewportPos);
    int verseAt(const QPoint& viewportPos) const;
    void setVerseHighlight(int verse, const QString& color);
    void addMarginNote(const QPoint& viewportPos);
    void selectVerse(const QString& target);
    void saveChapterNote();

    QWidget* m_statusStrip = nullptr;
    QLabel* m_statusLabel = nullptr;
    ChapterView* m_chapterView = nullptr;
    QTextEdit* m_notesEditor = nullptr;
    QTabWidget* m_sideTabs = nullptr;
    WordStudyPanel* m_wordStudy = nullptr;
    CommentaryPanel* m_commentary = nullptr;
    DictionaryPanel* m_dictionary = nullptr;
    QWidget* m_sidePanel = nullptr;
    QSplitter* m_splitter = nullptr;

    // The position requested last (kept even when the translation lacks it).
    QString m_translation;
    int m_book = 1;
    int m_chapter = 1;
    // The page actually on screen. Actions on the page (notes, highlights,
    // quotations, read-aloud) refer to it, never to a position that could not
    // be shown.
    QString m_bookName;
    QString m_shownTranslation;
    int m_shownBook = 0;
    int m_shownChapter = 0;
    QStringList m_verseTexts;

    // The chapter whose note the notes editor holds; edits are saved there.
    QString m_notesBook;
    int m_notesChapter = 0;
    bool m_rendering = false;

    int m_fontSize = 18;
    int m_theme = 1;
    bool m_annotations = true;
    QMenu* m_bibleMenu = nullptr;
};
