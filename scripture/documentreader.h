#pragma once

#include "core/tabmenus.h"
#include "core/tabpage.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

class DocumentExtractor;
class OfflineTextBrowser;
class QAction;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPdfDocument;
class QPdfView;
class QPushButton;
class QStringDecoder;
class QTextDocument;
class QTemporaryDir;
class QVBoxLayout;

// A tab that shows one PDF or EPUB document, read only. A PDF goes into a
// page view with zoom and a text-only mode, while pdftotext gathers its text
// page by page in a child process (the page view only draws) and pdftohtml
// reads its outline as the contents, under a byte and a time budget (the PDF
// engine's bookmark model, which recurses once per level, is never built);
// a PDF the page view cannot open is shown as the text
// pdftotext gives; an EPUB is shown as the HTML of its pages, which unzip
// writes to standard output, with its contents read from the archive's
// ".ncx" file. What those programs write is read as it arrives, under a
// budget: a document whose text passes it gets a page saying so. An EPUB's
// HTML is measured and laid into a document on a worker thread, so even a
// book of tens of MiB never holds the window; HTML nested deeper than a
// view can lay out is refused. The tab keeps one dark look in every theme.
class DocumentReader : public QWidget, public TabMenus, public TabPage
{
    Q_OBJECT
public:
    // Item data roles of a contents entry.
    enum Role {
        AnchorRole = Qt::UserRole,       // EPUB: fragment of the entry's target
        PageRole = Qt::UserRole + 1,     // PDF: the entry's page, counted from 0; absent
                                         // when it names none (a click opens nothing)
    };

    // The most entries the contents list shows; a last row counts the rest.
    static constexpr int kMaxContentsEntries = 5000;

    // How long pdftohtml may read a PDF's contents (tests shorten it);
    // kContentsTimeLimitMs by default.
    static void setContentsTimeLimit(int ms);
    // How long pdftotext and unzip may read a document's text (tests
    // shorten it); kTextTimeLimitMs by default.
    static void setTextTimeLimit(int ms);

    explicit DocumentReader(const QString& filePath, QWidget* parent = nullptr);
    ~DocumentReader() override;

    // With a PDF in the page view the text pdftotext gave so far, each page
    // followed by "\n\n" (empty when the text passed its budget); otherwise
    // the plain text of the text view.
    QString currentText() const;
    QString filePath() const { return m_filePath; }

    QList<QMenu*> menus() override;

    // TabPage: the colours stay as they are under every theme. Saved as
    // "D|path|title", the title being the file name the tab shows, or as the
    // entry kept.
    void applyTheme(int) override {}
    QString workspaceEntry() const override;
    // The entry saved for the tab in place of its own (a document that was
    // not found is saved as it was read).
    void keepWorkspaceEntry(const QString& entry) { m_keptEntry = entry; }

    // For tests: the parts of the tab.
    QPdfDocument* document() const { return m_document; }
    QPdfView* pageView() const { return m_pageView; }
    OfflineTextBrowser* textView() const { return m_textView; }
    QListWidget* contentsList() const { return m_contentsList; }
    QWidget* contentsPanel() const { return m_contentsPanel; }
    QPushButton* contentsButton() const { return m_tocButton; }
    QLabel* pageLabel() const { return m_pageLabel; }
    QAction* showAsTextAction() const { return m_showAsTextAction; }
    QAction* copyPageTextAction() const { return m_copyPageTextAction; }
    QPushButton* systemViewerButton() const { return m_viewerButton; }
    int textSize() const { return m_textSize; }
    // PDF pages whose text has arrived.
    int pagesCollected() const { return int(m_pages.size()); }
    // The text of one PDF page, empty until it has arrived.
    QString pageText(int page) const;
    // True while an outside program is reading the document or its pages
    // are being built.
    bool isExtracting() const;
    // True while an EPUB's pages, or a PDF's text page, are being built on
    // a worker thread.
    bool isBuildingPages() const { return m_building; }

public slots:
    void zoomIn();
    void zoomOut();
    void toggleToc();
    void onTocItemClicked(QListWidgetItem* item);

private:
    bool openPdfPages(QHBoxLayout* contentLayout, QPushButton* tocButton);
    void collectPdfText();
    void addPdfText(const QByteArray& chunk);
    void endPdfText(DocumentExtractor& extractor);
    void updateCopyPageText();
    void showPdfAsText(bool on);
    void extractToc();
    // The contents of a PDF in the page view, from pdftohtml's outline.
    void readPdfContents();
    void showPdfContents(const DocumentExtractor& extractor);
    void startPdfTextFallback();
    // An EPUB: its encryption.xml first (a copy-protected book shows why and
    // nothing more), then the archive's listing, then its pages and contents.
    void startEpubLoading();
    void listEpubPages(const QString& program);
    void readEpubPages(const QString& program, const QList<qint64>& sizes);
    // What the worker lays into a document: an EPUB's HTML, or the text
    // pdftotext gave as a page.
    enum class PagesKind { EpubHtml, PdfText };
    // `sizes`: an EPUB's page members, as listed, to decode each on its own.
    void buildPages(PagesKind kind, const QByteArray& bytes, const QList<qint64>& sizes = {});
    void showBuiltDocument(QTextDocument* document, bool longRun);
    void addSystemViewerButton(const QString& text);
    void setTextSize(int points);
    // The path unzip is given: the document itself, or a link to it under a
    // plain name when its path holds characters unzip reads as wildcards.
    QString archivePathForUnzip();
    // Starts an outside program owned by the tab under a byte budget and a
    // time limit; done gets the extractor once the program has ended or been
    // ended.
    DocumentExtractor* startTool(const QString& program, const QStringList& arguments,
                                 qint64 budget, int timeLimitMs,
                                 std::function<void(DocumentExtractor&)> done);
    // The feature's out-of-time page in the view, and the log line.
    void showTooSlow(const QString& heading);
    // The feature's too-large page in the view, and the log line.
    void showTooLarge(const QString& heading);
    // Where the outside program is found, with the log lines that say so;
    // `kind` is "PDF" or "EPUB".
    QString locateTool(const QString& name, const QString& kind) const;
    // The log lines of a program that has ended.
    void logToolEnd(const QString& kind, const DocumentExtractor& extractor) const;

    QPdfDocument* m_document = nullptr;
    QPdfView* m_pageView = nullptr;
    QLabel* m_pageLabel = nullptr;
    QString m_collectedText;
    // Where each page's text lies in the collected text (start, length).
    QList<std::pair<qsizetype, qsizetype>> m_pages;
    qsizetype m_pageStart = 0;
    std::unique_ptr<QStringDecoder> m_pdfDecoder;
    int m_pdfTextResult = 0; // a DocumentExtractor::Result
    // The PDF engine asked for a password: nothing reads the file here.
    bool m_pdfLocked = false;
    // A PDF of pages without a visible character (a scan): no text to give.
    bool m_noText = false;
    QString m_filePath;
    QString m_keptEntry;
    OfflineTextBrowser* m_textView = nullptr;
    QWidget* m_contentsPanel = nullptr;
    QListWidget* m_contentsList = nullptr;
    int m_textSize = 14;
    QMenu* m_menu = nullptr;

    QVBoxLayout* m_outerLayout = nullptr;
    QHBoxLayout* m_toolbarLayout = nullptr;
    QPushButton* m_tocButton = nullptr;
    QPushButton* m_viewerButton = nullptr;
    QAction* m_showAsTextAction = nullptr;
    QAction* m_copyPageTextAction = nullptr;
    QList<QPointer<DocumentExtractor>> m_extractors;
    std::unique_ptr<QTemporaryDir> m_linkDir;
    // Counts the EPUB builds started; a build whose number is no longer the
    // current one (the tab closed) stops before its next step, and its
    // result is thrown away.
    std::shared_ptr<std::atomic<quint64>> m_buildGeneration;
    bool m_building = false;
};
