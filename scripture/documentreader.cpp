/*
 * A reader tab that shows one PDF or EPUB from disk, with a toolbar, a contents panel and zoom. A
 * PDF that Qt PDF can load is drawn page by page while pdftotext collects its text in the
 * background and pdftohtml reads its outline; a PDF Qt PDF cannot load is shown as pdftotext's
 * text instead. An EPUB goes through a chain of unzip runs: encryption.xml is checked first, then
 * the listing, then the pages, and the .ncx contents are read alongside. Each run is a
 * DocumentExtractor started by startTool, owned by the tab and tracked so the destructor can stop
 * it. Text pages are built on a worker thread, and a shared generation counter lets the tab
 * discard a result once a newer build or the tab's own end has made it stale.
 */
#include "documentreader.h"

#include "core/apppaths.h"
#include "core/boundedhtml.h"
#include "core/htmlmeasure.h"
#include "core/palette.h"
#include "core/viewbound.h"
#include "core/workspaceentry.h"
#include "platform/textextractor.h"
#include "scripture/documentextractor.h"
#include "scripture/documentpages.h"
#include "scripture/offlinetextbrowser.h"
#include "scripture/offlinetextdocument.h"
#include "scripture/wholetextedit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStringDecoder>
#include <QtConcurrent>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Each zoom step scales the page by 1.25. From a fit mode, 1.0 becomes 1.25, then 1.5625, up to
// the cap of 5.0; zooming out, 1.0 becomes 0.8, down to the floor of 0.25.
constexpr qreal kZoomStep = 1.25;
constexpr qreal kMaxZoom = 5.0;
constexpr qreal kMinZoom = 0.25;
// The text view's font grows or shrinks by two points a step, and it shrinks only while it is
// above kMinTextSize.
constexpr int kTextZoomStep = 2;
constexpr int kMinTextSize = 8;

// Appended to the partial text shown while pdftotext is still running, so the reader can see that
// more is coming.
const char* const kStillReading = "\n[Still reading the rest of the document...]";

QString buttonStyle()
{
    return Palette::fill(QStringLiteral("QPushButton { background-color: {DocumentButton}; "
                                        "color: {DocumentButtonText}; padding: 5px 10px; }"),
                         1);
}

QString zoomButtonStyle()
{
    return Palette::fill(
        QStringLiteral("QPushButton { background-color: {DocumentButton}; "
                       "color: {DocumentButtonText}; font-weight: bold; font-size: 18px; }"
                       "QPushButton:hover { background-color: {DocumentButtonHover}; }"),
        1);
}

// The reader's own pages (loading, errors): the program's markup.
void showPage(QTextEdit* view, const QString& html)
{
    BoundedHtml::show(view, html, BoundedHtml::OwnMarkup);
}

// A book's pages are drawn on the reader's always-dark page; its own colours
// that would not read there give way to the page's ink.
Surface bookSurface()
{
    return {QColor(Palette::color(ColorRole::DocumentTextBackground, 1)),
            QColor(Palette::color(ColorRole::DocumentText, 1))};
}

// A document built on a worker thread reaches the GUI thread through a
// future; if no one takes it from there (the tab closed meanwhile), it is
// deleted on its own thread, wherever the future is let go.
struct LaterDeleter {
    void operator()(QObject* object) const { object->deleteLater(); }
};

struct BuiltPages {
    std::unique_ptr<OfflineTextDocument, LaterDeleter> document;
    bool tooDeep = false;
    bool noText = false;     // a PDF's text without a visible character
    bool unreadable = false; // an EPUB none of whose pages is text
    bool longRun = false; // the document's text holds a run only wrapping anywhere lays out
};

// Runs on a worker thread and touches nothing of the tab: measures an
// EPUB's HTML (or makes a page of a PDF's text), lays it into a document,
// loads its pictures and looks for long runs in its text, then hands the
// document to `target`'s thread. Stops before each step once the build is
// no longer the current one.
BuiltPages buildPages(QByteArray bytes, QList<qint64> sizes, bool pdfText, QFont font,
                      QThread* target, std::shared_ptr<std::atomic<quint64>> generation,
                      quint64 current)
{
    BuiltPages built;
    // Each check compares the shared counter with this build's number. A newer build or the tab's
    // destructor raises the counter, and the work stops at the next check.
    if (generation->load() != current)
        return built;
    // pdftotext writes UTF-8; each page of a book is in the encoding it
    // declares, read on its own.
    QString html = pdfText ? QString::fromUtf8(bytes) : DocumentPages::decodePages(bytes, sizes);
    // Drops this function's hold on the raw bytes before the layout, which takes longer.
    bytes = QByteArray();
    if (pdfText) {
        // Text without a visible character is flagged instead of being built into a document, and
        // the tab then shows the scan page.
        if (!DocumentPages::hasVisibleText(html)) {
            built.noText = true;
            return built;
        }
        html = DocumentPages::pdfTextHtml(html);
    } else {
        // Empty when decodePages could decode no member at all.
        if (html.isEmpty()) {
            built.unreadable = true;
            return built;
        }
        // The pages as joined each begin with an XML declaration, which Qt
        // would keep open around every page after it: measured and shown
        // without.
        html = HtmlMeasure::shown(html);
    }
    // Only a book's HTML is measured for depth, because a PDF's text page is the program's own
    // flat markup.
    if (!pdfText && !HtmlMeasure::fitsView(html)) {
        built.tooDeep = true;
        return built;
    }
    if (generation->load() != current)
        return built;
    built.document.reset(new OfflineTextDocument);
    // The document is never edited, so there is nothing to record for undo.
    built.document->setUndoRedoEnabled(false);
    built.document->setDefaultFont(font);
    // The two kinds of page go in differently: the program's own markup for a PDF's text, and the
    // book surface for an EPUB's HTML.
    if (pdfText)
        BoundedHtml::setContent(built.document.get(), html, BoundedHtml::OwnMarkup);
    else
        BoundedHtml::setContent(built.document.get(), html, bookSurface());
    // Drops the HTML string before the steps that follow.
    html = QString();
    if (generation->load() != current)
        return built;
    built.document->loadPictures();
    // Measured here, off the GUI thread, so showBuiltDocument can choose the wrap mode before the
    // first layout.
    built.longRun = ViewBound::hasLongRun(built.document->toPlainText());
    // Only the thread that owns a QObject may move it, so the document is moved to the tab's
    // thread here, before the result leaves the worker. The GUI thread can then parent it to the
    // view.
    built.document->moveToThread(target);
    return built;
}

} // namespace

DocumentReader::DocumentReader(const QString& filePath, QWidget* parent)
    : QWidget(parent)
    , m_filePath(filePath)
    , m_buildGeneration(std::make_shared<std::atomic<quint64>>(0))
{
    // The menu's actions and the toolbar buttons call the same slots. When a PDF opens in the page
    // view, more actions are added to this menu.
    m_menu = new QMenu(QStringLiteral("Document"), this);
    QAction* zoomInAction =
        m_menu->addAction(QStringLiteral("Zoom In"), this, &DocumentReader::zoomIn);
    zoomInAction->setShortcut(QKeySequence::ZoomIn);
    QAction* zoomOutAction =
        m_menu->addAction(QStringLiteral("Zoom Out"), this, &DocumentReader::zoomOut);
    zoomOutAction->setShortcut(QKeySequence::ZoomOut);
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("Table of Contents"), this, &DocumentReader::toggleToc);

    m_outerLayout = new QVBoxLayout(this);
    m_outerLayout->setContentsMargins(0, 0, 0, 0);
    m_outerLayout->setSpacing(0);

    auto* toolbar = new QWidget(this);
    toolbar->setObjectName(QStringLiteral("documentToolbar"));
    // Without WA_StyledBackground, a plain QWidget would not paint the background colour its style
    // sheet sets.
    toolbar->setAttribute(Qt::WA_StyledBackground, true);
    toolbar->setStyleSheet(Palette::fill(
        QStringLiteral("#documentToolbar { background-color: {DocumentToolbarBackground}; "
                       "border-bottom: 1px solid {DocumentToolbarBorder}; }"),
        1));
    m_toolbarLayout = new QHBoxLayout(toolbar);
    m_toolbarLayout->setContentsMargins(10, 5, 10, 5);
    // A file name is data: shown as it is, never as markup.
    auto* nameLabel = new QLabel(QFileInfo(filePath).fileName(), toolbar);
    nameLabel->setObjectName(QStringLiteral("documentName"));
    nameLabel->setTextFormat(Qt::PlainText);
    nameLabel->setStyleSheet(Palette::fill(
        QStringLiteral("font-weight: bold; color: {DocumentTitleText}; background: transparent;"),
        1));
    m_toolbarLayout->addWidget(nameLabel);
    m_toolbarLayout->addStretch();
    // Each loading path later enables or disables this button, depending on whether contents were
    // found.
    m_tocButton = new QPushButton(QStringLiteral("Table of Contents"), toolbar);
    m_tocButton->setObjectName(QStringLiteral("tocButton"));
    m_tocButton->setStyleSheet(buttonStyle());
    m_toolbarLayout->addWidget(m_tocButton);
    // An em dash stands for minus on this button; the tool tip and the accessible name say what it
    // does.
    auto* zoomOutButton = new QPushButton(QString(QChar(0x2014)), toolbar);
    zoomOutButton->setObjectName(QStringLiteral("zoomOutButton"));
    zoomOutButton->setFixedSize(40, 30);
    zoomOutButton->setToolTip(QStringLiteral("Zoom Out"));
    zoomOutButton->setAccessibleName(QStringLiteral("Zoom Out"));
    zoomOutButton->setStyleSheet(zoomButtonStyle());
    m_toolbarLayout->addWidget(zoomOutButton);
    auto* zoomInButton = new QPushButton(QStringLiteral("+"), toolbar);
    zoomInButton->setObjectName(QStringLiteral("zoomInButton"));
    zoomInButton->setFixedSize(40, 30);
    zoomInButton->setToolTip(QStringLiteral("Zoom In"));
    zoomInButton->setAccessibleName(QStringLiteral("Zoom In"));
    zoomInButton->setStyleSheet(zoomButtonStyle());
    m_toolbarLayout->addWidget(zoomInButton);
    m_outerLayout->addWidget(toolbar);
    connect(m_tocButton, &QPushButton::clicked, this, &DocumentReader::toggleToc);
    connect(zoomOutButton, &QPushButton::clicked, this, &DocumentReader::zoomOut);
    connect(zoomInButton, &QPushButton::clicked, this, &DocumentReader::zoomIn);

    // Created here, but shown and placed in the toolbar only once a PDF opens in the page view.
    m_pageLabel = new QLabel(this);
    m_pageLabel->setObjectName(QStringLiteral("pageLabel"));
    m_pageLabel->setStyleSheet(Palette::fill(
        QStringLiteral("color: {DocumentPageLabel}; padding: 0 12px; background: transparent;"),
        1));
    m_pageLabel->hide();

    auto* content = new QHBoxLayout;
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);

    m_contentsPanel = new QWidget(this);
    m_contentsPanel->setObjectName(QStringLiteral("contentsPanel"));
    m_contentsPanel->setAttribute(Qt::WA_StyledBackground, true);
    m_contentsPanel->setFixedWidth(250);
    m_contentsPanel->setStyleSheet(Palette::fill(
        QStringLiteral("#contentsPanel { background-color: {DocumentContentsBackground}; "
                       "border-right: 1px solid {DocumentContentsBorder}; }"),
        1));
    auto* panelLayout = new QVBoxLayout(m_contentsPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);
    auto* heading = new QLabel(QStringLiteral("Contents"), m_contentsPanel);
    heading->setStyleSheet(Palette::fill(
        QStringLiteral("font-weight: bold; color: {DocumentContentsHeading}; padding: 10px; "
                       "background: transparent;"),
        1));
    panelLayout->addWidget(heading);
    m_contentsList = new QListWidget(m_contentsPanel);
    m_contentsList->setAccessibleName(QStringLiteral("Contents"));
    m_contentsList->setObjectName(QStringLiteral("contentsList"));
    m_contentsList->setStyleSheet(Palette::fill(
        QStringLiteral("QListWidget { background-color: {DocumentContentsBackground}; "
                       "color: {DocumentContentsText}; "
                       "border: none; }"
                       "QListWidget::item { padding: 8px; border-bottom: 1px solid "
                       "{DocumentContentsSeparator}; }"
                       "QListWidget::item:hover { background-color: {DocumentContentsHover}; }"),
        1));
    panelLayout->addWidget(m_contentsList, 1);
    // Hidden until toggled. Its rows come in once the contents have been read.
    m_contentsPanel->hide();
    content->addWidget(m_contentsPanel);
    connect(m_contentsList, &QListWidget::itemClicked, this, &DocumentReader::onTocItemClicked);

    // Document text comes from outside: the view loads nothing it names.
    m_textView = new OfflineTextBrowser(this);
    m_textView->setObjectName(QStringLiteral("documentText"));
    m_textView->setStyleSheet(
        Palette::fill(QStringLiteral("QTextBrowser { background-color: {DocumentTextBackground}; "
                                     "color: {DocumentText}; border: none; padding: 40px; }"),
                      1));
    m_textView->setFont(QFont(QStringLiteral("Georgia"), m_textSize));
    // Links inside an EPUB lead to its own anchors; nothing else is followed.
    connect(m_textView, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        // A link scrolls only when it has a fragment and no scheme: "#note3" and "ch2.xhtml#note3"
        // both go to note3 in the one joined document. A link with any scheme is ignored.
        if (url.hasFragment() && url.scheme().isEmpty())
            m_textView->scrollToAnchor(url.fragment());
    });
    content->addWidget(m_textView, 1);
    m_outerLayout->addLayout(content, 1);

    // The suffix, not the content, decides the kind. Any other suffix leaves the text view as it
    // was created, with nothing loaded.
    const QString suffix = QFileInfo(filePath).suffix().toLower();
    // A missing file is checked first, so no tool is started on a path that is not there.
    if (!QFileInfo::exists(filePath)) {
        showPage(m_textView,
                 DocumentPages::notFoundHtml(QFileInfo(filePath).fileName(),
                                             AppPaths::shownPath(filePath)));
    } else if (suffix == QLatin1String("pdf")) {
        // There are three outcomes. Either the page view opened, or the file needs a password, or
        // Qt PDF could not open it and pdftotext's text is shown instead; in that last case the
        // button's label says the full layout is in the system viewer.
        if (openPdfPages(content, m_tocButton)) {
            addSystemViewerButton(QStringLiteral("Open in System Viewer"));
        } else if (m_pdfLocked) {
            // pdftotext would fail on it just the same, as if it were damaged.
            m_tocButton->setEnabled(false);
            showPage(m_textView, DocumentPages::pdfPasswordHtml(QFileInfo(filePath).fileName()));
            addSystemViewerButton(QStringLiteral("Open in System Viewer"));
        } else {
            startPdfTextFallback();
            addSystemViewerButton(QStringLiteral("Open in System Viewer (Full Layout)"));
        }
    } else if (suffix == QLatin1String("epub")) {
        startEpubLoading();
        addSystemViewerButton(QStringLiteral("Open in System Viewer"));
    }
}

DocumentReader::~DocumentReader()
{
    // A build still running stops at its next step; its result goes unseen.
    ++*m_buildGeneration;
    // A program still running is ended here, while the tab is whole, so its
    // end reaches nothing of a tab half taken down.
    for (const QPointer<DocumentExtractor>& extractor : m_extractors) {
        // Null once an extractor has finished and deleted itself.
        if (!extractor)
            continue;
        disconnect(extractor, nullptr, this, nullptr);
        delete extractor.data();
    }
    // The page view goes before its document: closing the document moves
    // the view, which would report a page to a label already gone.
    if (m_pageView) {
        disconnect(m_pageView->pageNavigator(), nullptr, this, nullptr);
        delete m_pageView;
        m_pageView = nullptr;
    }
}

QString DocumentReader::workspaceEntry() const
{
    // An entry kept for this tab, when set, is returned instead of one made from the path.
    if (!m_keptEntry.isEmpty())
        return m_keptEntry;
    return WorkspaceEntry::document(m_filePath, QFileInfo(m_filePath).fileName()).toString();
}

QList<QMenu*> DocumentReader::menus() { return {m_menu}; }

QString DocumentReader::currentText() const
{
    // A scan's page says why there is no text; the AI gets none.
    if (m_noText)
        return QString();
    // With the page view, this returns pdftotext's text: partial while the tool runs, and empty
    // after a failure because endPdfText clears it. Otherwise it returns the text view's plain
    // text, whatever page the view shows.
    if (m_pageView)
        return m_collectedText;
    return m_textView->toPlainText();
}

QString DocumentReader::pageText(int page) const
{
    // Pages are (start, length) pairs into m_collectedText, counted from 0 like the navigator's
    // pages. A page whose form feed has not arrived yet gives an empty string.
    if (page < 0 || page >= m_pages.size())
        return QString();
    return m_collectedText.mid(m_pages.at(page).first, m_pages.at(page).second);
}

bool DocumentReader::isExtracting() const
{
    // A build on the worker thread counts as extracting, and so does any tool still running,
    // including the background pdftotext behind a page view.
    if (m_building)
        return true;
    for (const QPointer<DocumentExtractor>& extractor : m_extractors)
        if (extractor && extractor->isRunning())
            return true;
    return false;
}

void DocumentReader::addSystemViewerButton(const QString& text)
{
    m_viewerButton = new QPushButton(text, this);
    m_viewerButton->setObjectName(QStringLiteral("systemViewerButton"));
    m_viewerButton->setStyleSheet(Palette::fill(
        QStringLiteral("QPushButton { background-color: {DocumentBottomButton}; "
                       "color: {DocumentButtonText}; "
                       "padding: 10px; border: 1px solid {DocumentBottomButtonBorder}; }"),
        1));
    m_outerLayout->addWidget(m_viewerButton, 0, Qt::AlignHCenter);
    // The absolute path is captured by value, so the button opens this file with the system's
    // default program.
    const QString path = QFileInfo(m_filePath).absoluteFilePath();
    connect(m_viewerButton, &QPushButton::clicked, this,
            [path] { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); });
}

bool DocumentReader::openPdfPages(QHBoxLayout* contentLayout, QPushButton* tocButton)
{
    m_document = new QPdfDocument(this);
    // Qt PDF is tried first, and only a password error is told apart from the others.
    const QPdfDocument::Error error = m_document->load(m_filePath);
    if (error == QPdfDocument::Error::IncorrectPassword) {
        qWarning() << "DocumentReader: the PDF needs a password:" << m_filePath;
        m_pdfLocked = true;
        delete m_document;
        m_document = nullptr;
        // m_pdfLocked tells the constructor to show the password page instead of starting
        // pdftotext.
        return false;
    }
    if (error != QPdfDocument::Error::None) {
        qWarning() << "DocumentReader: Qt PDF couldn't open" << m_filePath
                   << "- showing extracted text instead";
        delete m_document;
        m_document = nullptr;
        // The caller falls back to pdftotext's text.
        return false;
    }

    m_pageView = new QPdfView(this);
    m_pageView->setAccessibleName(QStringLiteral("Document"));
    m_pageView->setObjectName(QStringLiteral("pageView"));
    m_pageView->setDocument(m_document);
    m_pageView->setPageMode(QPdfView::PageMode::MultiPage);
    m_pageView->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    m_pageView->setPageSpacing(12);
    m_pageView->setDocumentMargins(QMargins(16, 16, 16, 16));
    m_pageView->setStyleSheet(Palette::fill(
        QStringLiteral("QPdfView { background-color: {DocumentPageBackground}; border: none; }"),
        1));
    // The text view is kept for "Show as Text" and hidden while the pages show.
    m_textView->hide();
    contentLayout->addWidget(m_pageView, 1);

    // The navigator counts pages from 0, and pageLabel adds one for display.
    const auto updatePageLabel = [this] {
        m_pageLabel->setText(DocumentPages::pageLabel(m_pageView->pageNavigator()->currentPage(),
                                                      m_document->pageCount()));
    };
    connect(m_pageView->pageNavigator(), &QPdfPageNavigator::currentPageChanged, this,
            updatePageLabel);
    // Called once now, because currentPageChanged fires only on a change.
    updatePageLabel();
    m_pageLabel->show();
    // Placed just before the contents button in the toolbar.
    m_toolbarLayout->insertWidget(m_toolbarLayout->indexOf(tocButton), m_pageLabel);

    // Started before the text collection. The two tools then run at the same time, each with its
    // own budget and time limit.
    readPdfContents();

    m_menu->addSeparator();
    // Each fit mode also leaves "Show as Text", so the chosen mode can be seen at once.
    m_menu->addAction(QStringLiteral("Fit to Width"), this, [this] {
        showPdfAsText(false);
        m_pageView->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    });
    m_menu->addAction(QStringLiteral("Fit Whole Page"), this, [this] {
        showPdfAsText(false);
        m_pageView->setZoomMode(QPdfView::ZoomMode::FitInView);
    });
    m_menu->addSeparator();
    m_copyPageTextAction = m_menu->addAction(QStringLiteral("Copy Page Text"), this, [this] {
        const int page = m_pageView->pageNavigator()->currentPage();
        // Only a page whose text has arrived is copied; updateCopyPageText keeps the action
        // disabled until then.
        if (page < m_pages.size())
            QApplication::clipboard()->setText(pageText(page));
    });
    // Checked again on every page change and, through addPdfText and endPdfText, whenever more
    // text arrives.
    connect(m_pageView->pageNavigator(), &QPdfPageNavigator::currentPageChanged, this,
            &DocumentReader::updateCopyPageText);
    updateCopyPageText();
    m_showAsTextAction = m_menu->addAction(QStringLiteral("Show as Text"));
    m_showAsTextAction->setCheckable(true);
    m_showAsTextAction->setToolTip(
        QStringLiteral("Plain text of the whole document, to select and copy from"));
    connect(m_showAsTextAction, &QAction::toggled, this, &DocumentReader::showPdfAsText);

    // Text collection starts last, once the actions it updates exist.
    collectPdfText();
    return true;
}

namespace {

// These limits are at file scope, so every reader shares them. The setters change the limit for
// tools started afterwards, and the too-slow pages show the value current when they are built.
int contentsTimeLimitMs = kContentsTimeLimitMs;
int textTimeLimitMs = kTextTimeLimitMs;

} // namespace

// The page view only draws: the text of every page comes from pdftotext,
// in reading order, read as it arrives and bounded like any document's text.
void DocumentReader::collectPdfText()
{
    // A fresh stateful decoder for each run: a UTF-8 sequence split across two chunks is held back
    // and completed by the next chunk.
    m_pdfDecoder = std::make_unique<QStringDecoder>(QStringDecoder::Utf8);
    // Stays Running until endPdfText stores the real result; showPdfAsText reads it to decide what
    // the text view shows.
    m_pdfTextResult = int(DocumentExtractor::Result::Running);
    const QString program = locateTool(QStringLiteral("pdftotext"), QStringLiteral("PDF"));
    // "-" sends the text to standard output, where the extractor reads it in chunks. Unlike the
    // fallback, no -layout option is passed.
    auto* extractor =
        startTool(program, {QFileInfo(m_filePath).absoluteFilePath(), QStringLiteral("-")},
                  kMaxDocumentTextBytes, textTimeLimitMs,
                  [this](DocumentExtractor& ended) { endPdfText(ended); });
    // Each chunk is added as it arrives, so page texts can be copied before pdftotext ends.
    connect(extractor, &DocumentExtractor::outputArrived, this, &DocumentReader::addPdfText);
}

// pdftotext ends every page with a form feed: there a page's text is whole.
void DocumentReader::addPdfText(const QByteArray& chunk)
{
    const QString text = m_pdfDecoder->decode(chunk);
    // Worked example with m_pageStart 0 and the chunk "ab\fcd\f": pages (0, 2) and (4, 2) are
    // recorded, m_collectedText becomes "ab\n\ncd\n\n" and m_pageStart 8. Text after the last form
    // feed waits in m_collectedText for the next chunk.
    qsizetype from = 0;
    for (qsizetype feed = text.indexOf(QLatin1Char('\f')); feed >= 0;
         feed = text.indexOf(QLatin1Char('\f'), from)) {
        m_collectedText += QStringView(text).mid(from, feed - from);
        m_pages.append({m_pageStart, m_collectedText.size() - m_pageStart});
        // The form feed becomes a blank line outside the page's range, so a page's text never
        // holds the separator.
        m_collectedText += QLatin1String("\n\n");
        m_pageStart = m_collectedText.size();
        from = feed + 1;
    }
    m_collectedText += QStringView(text).mid(from);
    updateCopyPageText();
}

void DocumentReader::endPdfText(DocumentExtractor& extractor)
{
    using Result = DocumentExtractor::Result;
    // Stored as an int; showPdfAsText turns it back into a Result.
    m_pdfTextResult = int(extractor.result());
    if (extractor.result() == Result::ToolMissing) {
        qWarning() << "DocumentReader: the PDF tool could not be started:"
                   << QStringLiteral("pdftotext");
    } else {
        logToolEnd(QStringLiteral("PDF"), extractor);
    }
    if (extractor.result() == Result::Ok) {
        // Text after the last form feed is a page of its own.
        if (m_collectedText.size() > m_pageStart)
            m_pages.append({m_pageStart, m_collectedText.size() - m_pageStart});
        // A document with pages but no visible character is a scan. Without a document the flag
        // stays false.
        m_noText = m_document && m_document->pageCount() > 0
            && !DocumentPages::hasVisibleText(m_collectedText);
    } else {
        // Text past its budget is dropped whole, never cut to a part.
        if (extractor.result() == Result::TooLarge)
            qWarning() << "DocumentReader: extraction stopped at the size limit for:" << m_filePath;
        else if (extractor.result() == Result::TooSlow)
            qWarning() << "DocumentReader: extraction stopped at the time limit for:" << m_filePath;
        m_collectedText.clear();
        m_pages.clear();
    }
    // The decoder is not needed once the output has ended.
    m_pdfDecoder.reset();
    updateCopyPageText();
}

void DocumentReader::updateCopyPageText()
{
    // There is nothing to update before openPdfPages has made the action and the page view.
    if (!m_copyPageTextAction || !m_pageView)
        return;
    // Enabled once the current page's form feed has been read.
    m_copyPageTextAction->setEnabled(m_pageView->pageNavigator()->currentPage() < m_pages.size());
}

void DocumentReader::showPdfAsText(bool on)
{
    if (!m_pageView)
        return;
    if (on) {
        using Result = DocumentExtractor::Result;
        // Each way pdftotext ended gets its own page: too large, missing, too slow or empty each
        // say why, and a scan gets the scan page.
        switch (Result(m_pdfTextResult)) {
        case Result::TooLarge:
            showPage(m_textView,
                     DocumentPages::tooLargeHtml(DocumentPages::pdfHeading(),
                                                 QFileInfo(m_filePath).fileName(),
                                                 kMaxDocumentTextBytes));
            break;
        case Result::ToolMissing:
            showPage(m_textView, DocumentPages::pdfToolMissingHtml(QStringLiteral("pdftotext")));
            break;
        case Result::TooSlow:
            showPage(m_textView,
                     DocumentPages::tooSlowHtml(DocumentPages::pdfHeading(),
                                                QFileInfo(m_filePath).fileName(), textTimeLimitMs));
            break;
        case Result::Empty:
            showPage(m_textView, DocumentPages::pdfErrorHtml());
            break;
        case Result::Ok:
            if (m_noText) {
                showPage(m_textView,
                         DocumentPages::scannedPdfHtml(QFileInfo(m_filePath).fileName()));
                break;
            }
            Q_FALLTHROUGH();
        // Running takes a snapshot: text that arrives later shows only when "Show as Text" is
        // turned on again.
        case Result::Running: {
            // The text whole: wrapping anywhere when a run has no break point.
            const QString text = Result(m_pdfTextResult) == Result::Running
                ? m_collectedText + QLatin1String(kStillReading)
                : m_collectedText;
            TextWrap::fit(m_textView, text);
            m_textView->setPlainText(text);
            break;
        }
        }
    }
    // The page view and the text view are never shown together; zoomIn and zoomOut check which one
    // is visible.
    m_textView->setVisible(on);
    m_pageView->setVisible(!on);
    // The fit actions and the contents list turn text mode off through this slot. The blocker
    // stops setChecked from emitting toggled back into it.
    if (m_showAsTextAction && m_showAsTextAction->isChecked() != on) {
        const QSignalBlocker blocker(m_showAsTextAction);
        m_showAsTextAction->setChecked(on);
    }
}

void DocumentReader::setTextSize(int points)
{
    m_textSize = points;
    // Only the text view's font changes; the page view keeps its own zoom factor.
    m_textView->setFont(QFont(QStringLiteral("Arial"), m_textSize));
}

void DocumentReader::zoomIn()
{
    // isVisibleTo(this) is true only while the page view shows, not in "Show as Text".
    if (m_pageView && m_pageView->isVisibleTo(this)) {
        // Leaving a fit mode, zoom starts from 1.0 and not from the scale the fit had reached:
        // FitToWidth followed by Zoom In gives 1.25.
        const qreal base =
            m_pageView->zoomMode() == QPdfView::ZoomMode::Custom ? m_pageView->zoomFactor() : 1.0;
        m_pageView->setZoomMode(QPdfView::ZoomMode::Custom);
        m_pageView->setZoomFactor(qMin(base * kZoomStep, kMaxZoom));
        return;
    }
    setTextSize(m_textSize + kTextZoomStep);
}

void DocumentReader::zoomOut()
{
    if (m_pageView && m_pageView->isVisibleTo(this)) {
        const qreal base =
            m_pageView->zoomMode() == QPdfView::ZoomMode::Custom ? m_pageView->zoomFactor() : 1.0;
        m_pageView->setZoomMode(QPdfView::ZoomMode::Custom);
        m_pageView->setZoomFactor(qMax(base / kZoomStep, kMinZoom));
        return;
    }
    // The size shrinks only while it is above the minimum: 10 goes to 8, and 8 stays.
    if (m_textSize > kMinTextSize)
        setTextSize(m_textSize - kTextZoomStep);
}

// isHidden reads the panel's own hidden flag, so the toggle works even while the tab itself is not
// on screen.
void DocumentReader::toggleToc() { m_contentsPanel->setVisible(m_contentsPanel->isHidden()); }

void DocumentReader::onTocItemClicked(QListWidgetItem* item)
{
    if (!item)
        return;
    if (m_pageView) {
        // An entry opens its page at the top; one that names no page, or
        // the row that counts those left out, opens nothing.
        const QVariant page = item->data(PageRole);
        if (!page.isValid())
            return;
        // Goes back to the page view before the jump, so the jump can be seen.
        showPdfAsText(false);
        m_pageView->pageNavigator()->jump(page.toInt(), QPointF(), 0);
        return;
    }
    // In an EPUB the entries carry anchors into the joined document. An entry without an anchor,
    // or the row counting those left out, does nothing.
    const QString anchor = item->data(AnchorRole).toString();
    if (!anchor.isEmpty())
        m_textView->scrollToAnchor(anchor);
}

DocumentExtractor* DocumentReader::startTool(const QString& program, const QStringList& arguments,
                                             qint64 budget, int timeLimitMs,
                                             std::function<void(DocumentExtractor&)> done)
{
    // Parented to the tab, and tracked in the QPointer list so the destructor can stop extractors
    // that are still running.
    auto* extractor = new DocumentExtractor(budget, this);
    extractor->setTimeLimit(timeLimitMs);
    m_extractors.append(extractor);
    connect(extractor, &DocumentExtractor::finished, this, [extractor, done] {
        // deleteLater, not delete: the callback below still reads the extractor's result and
        // output, and the extractor is freed only once control returns to the event loop.
        extractor->deleteLater();
        done(*extractor);
    });
    extractor->start(program, arguments);
    return extractor;
}

void DocumentReader::setContentsTimeLimit(int ms) { contentsTimeLimitMs = ms; }

void DocumentReader::setTextTimeLimit(int ms) { textTimeLimitMs = ms; }

// pdftohtml writes the first page as XML and then the whole outline; it is
// the child that walks the outline, however deep, and what it writes is
// read under the contents' budget and time limit.
void DocumentReader::readPdfContents()
{
    // The contents button stays disabled until an outline has been read and shown, and its tool
    // tip says why meanwhile.
    m_tocButton->setEnabled(false);
    m_tocButton->setToolTip(QStringLiteral("Reading the table of contents..."));
    const QString program = TextExtractor::locate(QStringLiteral("pdftohtml"));
    // XML on standard output, for page 1 only (-f 1 -l 1), so the output is that one page followed
    // by the outline.
    startTool(program,
              {QStringLiteral("-xml"), QStringLiteral("-stdout"), QStringLiteral("-i"),
               QStringLiteral("-q"), QStringLiteral("-nodrm"), QStringLiteral("-f"),
               QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
               QFileInfo(m_filePath).absoluteFilePath()},
              kMaxContentsBytes, contentsTimeLimitMs,
              [this](DocumentExtractor& extractor) { showPdfContents(extractor); });
}

void DocumentReader::showPdfContents(const DocumentExtractor& extractor)
{
    // Any other result, or an unclean end, could hold only part of the outline. The button stays
    // disabled, and its tool tip says the contents could not be read.
    if (extractor.result() != DocumentExtractor::Result::Ok || !extractor.endedCleanly()) {
        qWarning() << "DocumentReader: the table of contents could not be read:" << m_filePath
                   << extractor.result();
        m_tocButton->setToolTip(
            QStringLiteral("The table of contents of this PDF could not be read."));
        return;
    }
    // Bounded before any row is made, so a huge outline adds no more than kMaxContentsEntries
    // rows.
    const DocumentPages::BoundedOutline outline = DocumentPages::boundOutline(
        DocumentPages::parsePdfOutline(extractor.output()), kMaxContentsEntries);
    if (outline.shown.isEmpty()) {
        m_tocButton->setToolTip(QStringLiteral("This PDF has no table of contents"));
        return;
    }
    // Updates are off while the rows go in, so the list repaints once.
    m_contentsList->setUpdatesEnabled(false);
    for (const DocumentPages::OutlineEntry& entry : outline.shown) {
        auto* item = new QListWidgetItem(DocumentPages::outlineRow(entry), m_contentsList);
        // pdftohtml counts pages from 1 and the navigator from 0. A page outside the document gets
        // no PageRole, so its row opens nothing.
        if (entry.page > 0 && entry.page <= m_document->pageCount())
            item->setData(PageRole, entry.page - 1);
    }
    if (outline.leftOut > 0)
        new QListWidgetItem(ViewBound::moreRows(outline.leftOut), m_contentsList);
    m_contentsList->setUpdatesEnabled(true);
    // Enabled only here, when at least one row was made.
    m_tocButton->setEnabled(true);
    m_tocButton->setToolTip(QString());
}

// Shared by the fallback PDF path and the EPUB path. The limit shown is the text limit in both.
void DocumentReader::showTooSlow(const QString& heading)
{
    qWarning() << "DocumentReader: extraction stopped at the time limit for:" << m_filePath;
    showPage(m_textView,
             DocumentPages::tooSlowHtml(heading, QFileInfo(m_filePath).fileName(), textTimeLimitMs));
}

void DocumentReader::showTooLarge(const QString& heading)
{
    qWarning() << "DocumentReader: extraction stopped at the size limit for:" << m_filePath;
    showPage(m_textView,
             DocumentPages::tooLargeHtml(heading, QFileInfo(m_filePath).fileName(),
                                         kMaxDocumentTextBytes));
}

namespace {

// A log line's fixed words with the kind of document put in ("PDF",
// "EPUB"); the values after them are logged as values.
QByteArray logWords(const char* words, const QString& kind)
{
    // Converted to bytes and logged as a const char*, so the words print without the quotes qDebug
    // puts around a QString.
    return QString::fromLatin1(words).arg(kind).toUtf8();
}

} // namespace

QString DocumentReader::locateTool(const QString& name, const QString& kind) const
{
    // The bundled path is logged even when the tool is then found elsewhere.
    const QString bundled = TextExtractor::bundledPath(name);
    bool isBundled = false;
    // isBundled tells whether locate chose the bundled copy, and the log says which one was used.
    const QString program = TextExtractor::locate(name, &isBundled);
    qInfo() << logWords("DocumentReader: Searching for %1 tool at:", kind).constData() << bundled;
    if (isBundled)
        qInfo() << logWords("DocumentReader: Using bundled %1 tool.", kind).constData();
    else
        qWarning() << logWords("DocumentReader: Bundled %1 tool NOT FOUND, falling back to system "
                               "path.",
                               kind)
                          .constData();
    qInfo() << logWords("DocumentReader: Starting %1 extraction for:", kind).constData()
            << m_filePath;
    return program;
}

void DocumentReader::logToolEnd(const QString& kind, const DocumentExtractor& extractor) const
{
    qInfo() << logWords("DocumentReader: %1 extraction finished. Bytes received:", kind).constData()
            << extractor.bytesReceived();
    // The tool's standard error is logged only when the tool wrote something there.
    if (!extractor.errors().isEmpty())
        qWarning() << logWords("DocumentReader: %1 extraction stderr:", kind).constData()
                   << QString::fromUtf8(extractor.errors());
}

void DocumentReader::startPdfTextFallback()
{
    // The loading page stays until the document built on the worker thread replaces it.
    showPage(m_textView, DocumentPages::extractingPdfHtml());
    // This path reads no outline, so the contents button stays disabled.
    m_tocButton->setEnabled(false);

    const QString program = locateTool(QStringLiteral("pdftotext"), QStringLiteral("PDF"));
    const QString path = QFileInfo(m_filePath).absoluteFilePath();
    // -layout keeps the physical arrangement of each page in the text.
    startTool(program, {QStringLiteral("-layout"), path, QStringLiteral("-")},
              kMaxDocumentTextBytes, textTimeLimitMs, [this](DocumentExtractor& extractor) {
                  using Result = DocumentExtractor::Result;
                  // A missing tool is handled first and does not log the end. Every other result
                  // does; any result not listed, success included, goes to the build on the worker
                  // thread.
                  if (extractor.result() == Result::ToolMissing) {
                      qWarning() << "DocumentReader: the PDF tool could not be started:"
                                 << QStringLiteral("pdftotext");
                      showPage(m_textView,
                               DocumentPages::pdfToolMissingHtml(QStringLiteral("pdftotext")));
                      return;
                  }
                  logToolEnd(QStringLiteral("PDF"), extractor);
                  if (extractor.result() == Result::TooLarge)
                      showTooLarge(DocumentPages::pdfHeading());
                  else if (extractor.result() == Result::TooSlow)
                      showTooSlow(DocumentPages::pdfHeading());
                  else if (extractor.result() == Result::Empty)
                      showPage(m_textView, DocumentPages::pdfErrorHtml());
                  else
                      buildPages(PagesKind::PdfText, extractor.output());
              });
}

QString DocumentReader::archivePathForUnzip()
{
    const QString path = QFileInfo(m_filePath).absoluteFilePath();
    // unzip reads wildcard characters in an archive name as a pattern; a path without them is
    // passed as it is.
    if (!TextExtractor::hasArchiveWildcards(path))
        return path;
    // The link is made once and reused by every later unzip run of this tab. The temporary folder
    // lives as long as the tab and is removed with it.
    if (!m_linkDir) {
        m_linkDir = std::make_unique<QTemporaryDir>();
        if (!m_linkDir->isValid()
            || !QFile::link(path, m_linkDir->filePath(QStringLiteral("document.epub")))) {
            qWarning() << "DocumentReader: could not prepare a plain name for" << path;
            // Without a link, unzip is given the real path.
            return path;
        }
    }
    return m_linkDir->filePath(QStringLiteral("document.epub"));
}

void DocumentReader::startEpubLoading()
{
    showPage(m_textView, DocumentPages::loadingEpubHtml());

    // The located program is passed down the chain, so the listing and the pages use the same
    // unzip.
    const QString program = locateTool(QStringLiteral("unzip"), QStringLiteral("EPUB"));
    // A book whose pages are encrypted shows only why: none of its bytes
    // are read, so none reach the view or the AI. No file, or none read
    // in time, protects nothing.
    startTool(
        program,
        {QStringLiteral("-p"), archivePathForUnzip(), QStringLiteral("META-INF/encryption.xml")},
        kMaxContentsBytes, contentsTimeLimitMs, [this, program](DocumentExtractor& extractor) {
            if (extractor.result() == DocumentExtractor::Result::Ok
                && DocumentPages::isCopyProtected(extractor.output())) {
                qWarning() << "DocumentReader: the book is copy-protected:" << m_filePath;
                m_tocButton->setEnabled(false);
                showPage(m_textView,
                         DocumentPages::protectedBookHtml(QFileInfo(m_filePath).fileName()));
                return;
            }
            // The listing and then the pages run one after the other, while the contents are read
            // at the same time.
            listEpubPages(program);
            extractToc();
        });
}

// The listing gives each page member's size, so that each page is decoded
// in the encoding it declares; without it the pages are decoded as one.
void DocumentReader::listEpubPages(const QString& program)
{
    startTool(program, {QStringLiteral("-l"), archivePathForUnzip()}, kMaxContentsBytes,
              contentsTimeLimitMs, [this, program](DocumentExtractor& extractor) {
                  // On any failure the sizes are emptied, and decodePages then decodes the pages
                  // as one.
                  QList<qint64> sizes;
                  if (extractor.result() != DocumentExtractor::Result::Ok
                      || !DocumentPages::pageMemberSizes(extractor.output(), &sizes)) {
                      qWarning() << "DocumentReader: the EPUB's listing could not be read:"
                                 << m_filePath << extractor.result();
                      sizes.clear();
                  }
                  // The pages are read whether or not the listing could be read.
                  readEpubPages(program, sizes);
              });
}

void DocumentReader::readEpubPages(const QString& program, const QList<qint64>& sizes)
{
    // unzip prints the matched members one after another in archive order, the same order in which
    // pageMemberSizes recorded their sizes, so those sizes can cut this output back into members.
    startTool(program,
              {QStringLiteral("-p"), archivePathForUnzip(), QStringLiteral("*.html"),
               QStringLiteral("*.xhtml")},
              kMaxDocumentTextBytes, textTimeLimitMs, [this, sizes](DocumentExtractor& extractor) {
                  using Result = DocumentExtractor::Result;
                  if (extractor.result() == Result::ToolMissing) {
                      qWarning() << "DocumentReader: the EPUB tool could not be started:"
                                 << QStringLiteral("unzip");
                      showPage(m_textView,
                               DocumentPages::epubToolMissingHtml(QStringLiteral("unzip")));
                      return;
                  }
                  logToolEnd(QStringLiteral("EPUB"), extractor);
                  if (extractor.result() == Result::TooLarge)
                      showTooLarge(DocumentPages::epubHeading());
                  else if (extractor.result() == Result::TooSlow)
                      showTooSlow(DocumentPages::epubHeading());
                  else if (extractor.result() == Result::Empty)
                      showPage(m_textView, DocumentPages::epubErrorHtml());
                  else
                      buildPages(PagesKind::EpubHtml, extractor.output(), sizes);
              });
}

// The measure, the decoding and the layout of the HTML into a document run
// on a worker thread, and so does the page of a PDF's text; the loading page
// stays until the document is whole and goes into the view in one step.
void DocumentReader::buildPages(PagesKind kind, const QByteArray& bytes, const QList<qint64>& sizes)
{
    // Raising the counter makes any build still running stale, and its result is dropped both in
    // the worker and in the handler below.
    m_building = true;
    const quint64 current = ++*m_buildGeneration;
    auto* watcher = new QFutureWatcher<BuiltPages>(this);
    // The watcher is parented to the tab, so if the tab goes first the watcher goes with it and
    // this handler never runs.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, current] {
        watcher->deleteLater();
        // A stale result stays in the future; its document is deleted through LaterDeleter when
        // the future lets it go.
        if (m_buildGeneration->load() != current)
            return;
        m_building = false;
        BuiltPages built = watcher->future().takeResult();
        if (built.tooDeep) {
            qWarning() << "DocumentReader: pages too complex to show:" << m_filePath;
            showPage(m_textView, DocumentPages::tooDeepHtml(QFileInfo(m_filePath).fileName()));
            return;
        }
        if (built.noText) {
            qWarning() << "DocumentReader: the PDF has no text (its pages are pictures):"
                       << m_filePath;
            m_noText = true;
            showPage(m_textView, DocumentPages::scannedPdfHtml(QFileInfo(m_filePath).fileName()));
            return;
        }
        if (built.unreadable) {
            showPage(m_textView, DocumentPages::epubErrorHtml());
            return;
        }
        // release hands ownership to showBuiltDocument, which parents the document to the view.
        if (built.document)
            showBuiltDocument(built.document.release(), built.longRun);
    });
    // ::buildPages names the free worker function, not this member of the same name. The font is
    // passed as a copy, and the tab's thread is passed as the document's destination.
    watcher->setFuture(QtConcurrent::run(::buildPages, bytes, sizes, kind == PagesKind::PdfText,
                                         m_textView->font(), thread(), m_buildGeneration, current));
}

void DocumentReader::showBuiltDocument(QTextDocument* document, bool longRun)
{
    // The view's font may have changed while the pages were built.
    if (document->defaultFont() != m_textView->font())
        document->setDefaultFont(m_textView->font());
    // A run with no break point lays out in reasonable time only when the
    // view may wrap anywhere: set before the view lays the document out.
    const QTextOption::WrapMode wrap = TextWrap::modeFor(longRun);
    // The wrap mode goes into the document's default option as well as into the view, before the
    // document is installed, so the first layout already uses it.
    QTextOption option = document->defaultTextOption();
    option.setWrapMode(wrap);
    document->setDefaultTextOption(option);
    m_textView->setWordWrapMode(wrap);
    // The view becomes the document's parent and owner.
    document->setParent(m_textView);
    const BoundedHtml::ScrollBarHeld heldBar(m_textView);
    m_textView->setDocument(document);
    // Set again if installing the document changed the view's mode.
    if (m_textView->wordWrapMode() != wrap)
        m_textView->setWordWrapMode(wrap);
}

void DocumentReader::extractToc()
{
    // Located without the log lines that locateTool writes for the pages run.
    const QString program = TextExtractor::locate(QStringLiteral("unzip"));
    // Contents past their budget are left out: the document itself may
    // still show.
    startTool(program, {QStringLiteral("-p"), archivePathForUnzip(), QStringLiteral("*.ncx")},
              kMaxContentsBytes, contentsTimeLimitMs, [this](DocumentExtractor& extractor) {
                  // Contents that failed for any reason are left out without a message, and the
                  // panel stays empty.
                  if (extractor.result() != DocumentExtractor::Result::Ok)
                      return;
                  // Each label is one bounded line; past kMaxContentsEntries
                  // a last row says how many more there are.
                  const QList<DocumentPages::ContentsEntry> entries =
                      DocumentPages::parseNcx(extractor.output());
                  // For example, with 620 entries and a limit of 500, 500 rows show and a last row
                  // counts the other 120.
                  const qsizetype shown = qMin<qsizetype>(entries.size(), kMaxContentsEntries);
                  m_contentsList->setUpdatesEnabled(false);
                  for (qsizetype i = 0; i < shown; ++i) {
                      const DocumentPages::ContentsEntry& entry = entries.at(i);
                      auto* item =
                          new QListWidgetItem(ViewBound::line(entry.label), m_contentsList);
                      if (entry.hasAnchor)
                          item->setData(AnchorRole, entry.anchor);
                  }
                  if (entries.size() > shown)
                      new QListWidgetItem(ViewBound::moreRows(entries.size() - shown),
                                          m_contentsList);
                  m_contentsList->setUpdatesEnabled(true);
              });
}
