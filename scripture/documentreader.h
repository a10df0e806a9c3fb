#pragma once

#include "core/tabmenus.h"
#include "core/tabpage.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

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
class QTemporaryDir;
class QVBoxLayout;

// A tab that shows one PDF or EPUB document, read only. A PDF goes into a
// page view with its bookmarks as contents, zoom and a text-only mode, while
// its page text is gathered 10 pages per turn of the event loop; a PDF the
// page view cannot open is shown as the text pdftotext gives; an EPUB is
// shown as the HTML of its pages, which unzip writes to standard output,
// with its contents read from the archive's ".ncx" file. What those
// programs write is read as it arrives, under a budget: a document whose
// text passes it gets a page saying so. The tab keeps one dark look in
// every theme.
class DocumentReader : public QWidget, public TabMenus, public TabPage
{
    Q_OBJECT
public:
    // Item data roles of a contents entry.
    enum Role {
        AnchorRole = Qt::UserRole,       // EPUB: fragment of the entry's target
        PageRole = Qt::UserRole + 1,     // PDF: the bookmark's page
        LocationRole = Qt::UserRole + 2, // PDF: its place on the page (QPointF)
    };

    explicit DocumentReader(const QString& filePath, QWidget* parent = nullptr);
    ~DocumentReader() override;

    // With a PDF in the page view the text collected so far; otherwise the
    // plain text of the text view.
    QString currentText() const;
    QString filePath() const { return m_filePath; }

    QList<QMenu*> menus() override;

    // TabPage: the colours stay as they are under every theme. Saved as
    // "D|path|title", the title being the file name the tab shows.
    void applyTheme(int) override {}
    QString workspaceEntry() const override;

    // For tests: the parts of the tab.
    QPdfDocument* document() const { return m_document; }
    QPdfView* pageView() const { return m_pageView; }
    OfflineTextBrowser* textView() const { return m_textView; }
    QListWidget* contentsList() const { return m_contentsList; }
    QWidget* contentsPanel() const { return m_contentsPanel; }
    QPushButton* contentsButton() const { return m_tocButton; }
    QLabel* pageLabel() const { return m_pageLabel; }
    QAction* showAsTextAction() const { return m_showAsTextAction; }
    QPushButton* systemViewerButton() const { return m_viewerButton; }
    int textSize() const { return m_textSize; }
    int pagesCollected() const { return m_pagesCollected; }
    // True while an outside program is reading the document.
    bool isExtracting() const;

public slots:
    void zoomIn();
    void zoomOut();
    void toggleToc();
    void onTocItemClicked(QListWidgetItem* item);

private:
    bool openPdfPages(QHBoxLayout* contentLayout, QPushButton* tocButton);
    void collectPdfText();
    void showPdfAsText(bool on);
    void extractToc();
    void startPdfTextFallback();
    void startEpubLoading();
    void addSystemViewerButton(const QString& text);
    void setTextSize(int points);
    // The path unzip is given: the document itself, or a link to it under a
    // plain name when its path holds characters unzip reads as wildcards.
    QString archivePathForUnzip();
    // Starts an outside program owned by the tab under a byte budget; done
    // gets the extractor once the program has ended or been ended.
    DocumentExtractor* startTool(const QString& program, const QStringList& arguments,
                                 qint64 budget, std::function<void(DocumentExtractor&)> done);
    // The feature's too-large page in the view, and the log line.
    void showTooLarge(const QString& heading);

    QPdfDocument* m_document = nullptr;
    QPdfView* m_pageView = nullptr;
    QLabel* m_pageLabel = nullptr;
    QString m_collectedText;
    int m_pagesCollected = 0;
    QString m_filePath;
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
    QList<QPointer<DocumentExtractor>> m_extractors;
    std::unique_ptr<QTemporaryDir> m_linkDir;
};
