/*
 * Builds the reader widget and keeps its chrome in step with the shared read-aloud engine and note
 * store. The constructor builds the strips, then the splitter with the chapter view and a tabbed
 * side panel, then the Bible menu. It then subscribes to the TtsManager and NoteManager singletons
 * and styles everything once. The word study, commentary and dictionary panels are created lazily
 * inside empty tab pages by builtIn, taking whatever theme is current then. Opening the side panel
 * sizes the splitter through openingSizes and renders the page again.
 */
#include "biblereader.h"

#include "core/palette.h"
#include "core/prompts.h"
#include "core/viewbound.h"
#include "core/workspaceentry.h"
#include "scripture/biblereader_chapterview.h"
#include "scripture/chapterpage.h"
#include "scripture/commentarypanel.h"
#include "scripture/dictionarypanel.h"
#include "scripture/notemanager.h"
#include "scripture/ttsmanager.h"
#include "scripture/wholetextedit.h"
#include "scripture/wordstudypanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A side tab's page, empty until its panel is built.
QWidget* emptyPage(QWidget* parent)
{
    // builtIn adds its panel through page->layout(), so every page handed to it needs a layout
    // like this one; the zero margins let the panel fill the tab.
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return page;
}

// The panel, built into its page in the reader's theme on first use.
template <typename Panel>
Panel* builtIn(Panel*& panel, QWidget* page, int theme)
{
    // The pointer is the reader's own member, taken by reference, so the panel is created once and
    // every later call returns the same object.
    if (!panel) {
        panel = new Panel(page);
        panel->applyTheme(theme);
        page->layout()->addWidget(panel);
        // Shown now, also when its page is on screen already.
        panel->show();
    }
    return panel;
}

// Side panel sizes when it opens: chapter view, side panel.
constexpr int kChapterViewWidth = 600;
// Only the ratio matters once the splitter has a real width: openingSizes gives the side panel
// 250/850 of the room.
constexpr int kSidePanelWidth = 250;

// Palette::fill replaces each {Name} with the theme's colour. The #names in the selectors must
// match the setObjectName calls in buildLayout, or the rule stops applying.
const char* const kStatusStripStyle =
    "QWidget#statusStrip { background-color: {ReaderStripBackground};"
    " border-bottom: 1px solid {ReaderStripBorder}; }";
const char* const kStatusLabelStyle = "color: {ReaderStripText}; font-size: 11px;";
const char* const kWarningStyle =
    "QLabel#warningLabel { background-color: {WarningStripBackground}; color: {WarningStripText};"
    " font-size: 11px; padding: 4px 10px; }";
const char* const kStopButtonStyle =
    "QPushButton { background-color: {StopButton}; color: white; border: none; border-radius: 3px;"
    " font-size: 10px; }"
    "QPushButton:hover { background-color: {StopButtonHover}; }";
const char* const kSideHeaderStyle =
    "QWidget#sideHeader { background-color: {ReaderSideTabBackground};"
    " border-bottom: 1px solid {ReaderSideHeaderBorder}; }";
const char* const kCloseButtonStyle =
    "QPushButton { background: {ReaderSideTabBackground}; color: {CloseButtonText}; border: none; font-size: 16px; }"
    "QPushButton:hover { background-color: {CloseButtonHover}; color: white; }";
const char* const kSideTabsStyle =
    "QTabWidget::pane { border: none; }"
    "QTabBar::tab { background: {ReaderSideTabBackground}; color: {ReaderSideTabText};"
    " padding: 6px 5px; border: none; }"
    "QTabBar::tab:selected { background: {ReaderSideTabSelected};"
    " color: {ReaderSideTabSelectedText}; }";

// Converts a template above into a finished style sheet for one theme.
QString styled(const char* styleTemplate, int theme)
{
    return Palette::fill(QLatin1String(styleTemplate), theme);
}

} // namespace

// The order is needed. applyTheme and updateWarning use widgets that buildLayout creates.
// applyTheme(1) still runs even though m_theme already starts at 1, because m_themed is false.
BibleReader::BibleReader(QWidget* parent)
    : QWidget(parent)
{
    // The theme's style sheets are set once, by applyTheme below: restyling a
    // built tree again is what costs.
    buildLayout();
    buildBibleMenu();
    connectReadAloud();
    connectNotes();
    applyTheme(1);
}

BibleReader::~BibleReader() = default;

void BibleReader::buildLayout()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Read-aloud strip.
    m_statusStrip = new QWidget(this);
    m_statusStrip->setObjectName(QStringLiteral("statusStrip"));
    m_statusStrip->setAttribute(Qt::WA_StyledBackground);
    m_statusStrip->setFixedHeight(24);
    auto* stripLayout = new QHBoxLayout(m_statusStrip);
    stripLayout->setContentsMargins(10, 0, 6, 0);
    m_statusLabel = new QLabel(QStringLiteral("Reading chapter…"), m_statusStrip);
    m_statusLabel->setTextFormat(Qt::PlainText);
    auto* stopButton = new QPushButton(QStringLiteral("⏹"), m_statusStrip);
    stopButton->setObjectName(QStringLiteral("stopButton"));
    stopButton->setFixedSize(18, 18);
    stopButton->setToolTip(QStringLiteral("Stop Reading Aloud"));
    stopButton->setAccessibleName(QStringLiteral("Stop Reading Aloud"));
    stopButton->setCursor(Qt::PointingHandCursor);
    // The stop and close buttons are styled here with theme 1 only; applyTheme does not restyle
    // them.
    stopButton->setStyleSheet(styled(kStopButtonStyle, 1));
    // Wired straight to the shared engine, so it stops any reading in progress, whichever reader
    // started it.
    connect(stopButton, &QPushButton::clicked, TtsManager::instance(), &TtsManager::stop);
    stripLayout->addWidget(m_statusLabel);
    stripLayout->addStretch();
    stripLayout->addWidget(stopButton);
    // Hidden until showStatus is first called from a read-aloud signal.
    m_statusStrip->hide();
    layout->addWidget(m_statusStrip);

    // Warnings stay until what they report is mended: nothing unsaved may
    // look kept.
    m_warningLabel = new QLabel(this);
    m_warningLabel->setObjectName(QStringLiteral("warningLabel"));
    m_warningLabel->setTextFormat(Qt::PlainText);
    m_warningLabel->setWordWrap(true);
    m_warningLabel->hide();
    layout->addWidget(m_warningLabel);

    m_splitter = new QSplitter(Qt::Horizontal, this);

    m_chapterView = new ChapterView(m_splitter);
    m_chapterView->setObjectName(QStringLiteral("chapterView"));
    // Every click goes to onAnchorClicked; the page itself never navigates.
    m_chapterView->setOpenLinks(false);
    m_chapterView->setOpenExternalLinks(false);
    // Right-clicks reach showContextMenu with a viewport position, which verseAt later uses to
    // find the verse.
    m_chapterView->setContextMenuPolicy(Qt::CustomContextMenu);
    // Lets the highlighted signal, and so the onHovered verse previews, follow a plain hover over
    // a link.
    m_chapterView->viewport()->setMouseTracking(true);
    connect(m_chapterView, &QTextBrowser::anchorClicked, this, &BibleReader::onAnchorClicked);
    connect(m_chapterView, &QTextBrowser::highlighted, this, &BibleReader::onHovered);
    connect(m_chapterView, &QWidget::customContextMenuRequested, this,
            &BibleReader::showContextMenu);

    // Side panel: header with its close button above the side tabs.
    m_sidePanel = new QWidget(m_splitter);
    m_sidePanel->setObjectName(QStringLiteral("sidePanel"));
    m_sidePanel->setAttribute(Qt::WA_StyledBackground);
    auto* sideLayout = new QVBoxLayout(m_sidePanel);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->setSpacing(0);

    auto* header = new QWidget(m_sidePanel);
    header->setObjectName(QStringLiteral("sideHeader"));
    header->setAttribute(Qt::WA_StyledBackground);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(10, 5, 5, 5);
    headerLayout->addStretch();
    auto* closeButton = new QPushButton(QStringLiteral("×"), header);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setFixedSize(24, 24);
    closeButton->setToolTip(QStringLiteral("Close Panel"));
    closeButton->setAccessibleName(QStringLiteral("Close Panel"));
    closeButton->setCursor(Qt::PointingHandCursor);
    closeButton->setStyleSheet(styled(kCloseButtonStyle, 1));
    // Closing goes through toggleAnnotations(false), so m_annotations is cleared and the page is
    // rendered again without the panel.
    connect(closeButton, &QPushButton::clicked, this, [this] { toggleAnnotations(false); });
    headerLayout->addWidget(closeButton);
    sideLayout->addWidget(header);

    m_sideTabs = new QTabWidget(m_sidePanel);
    m_sideTabs->setObjectName(QStringLiteral("sideTabs"));
    // A note is kept whole: one endless word wraps anywhere.
    m_notesEditor = new WholeTextEdit(m_sideTabs);
    m_notesEditor->setObjectName(QStringLiteral("notesEditor"));
    m_notesEditor->setAcceptRichText(false);
    m_notesEditor->setPlaceholderText(QStringLiteral("Write your chapter notes here..."));
    m_notesEditor->setAccessibleName(QStringLiteral("Note"));
    // The editor and its document are both forced left to right, whatever the application's
    // direction.
    m_notesEditor->setLayoutDirection(Qt::LeftToRight);
    QTextOption option = m_notesEditor->document()->defaultTextOption();
    option.setTextDirection(Qt::LeftToRight);
    m_notesEditor->document()->setDefaultTextOption(option);
    // Saves on every change. saveChapterNote itself ignores changes made while a render loads the
    // stored note, and changes made before any chapter's note is loaded.
    connect(m_notesEditor, &QTextEdit::textChanged, this, [this] { saveChapterNote(); });
    m_wordStudyPage = emptyPage(m_sideTabs);
    m_commentaryPage = emptyPage(m_sideTabs);
    m_dictionaryPage = emptyPage(m_sideTabs);
    m_sideTabs->addTab(m_notesEditor, QStringLiteral("Notes"));
    m_sideTabs->addTab(m_wordStudyPage, QStringLiteral("Word Study"));
    m_sideTabs->addTab(m_commentaryPage, QStringLiteral("Commentary"));
    m_sideTabs->addTab(m_dictionaryPage, QStringLiteral("Dictionary"));
    // Switching tabs is what builds a study panel the first time and points it at the current
    // chapter.
    connect(m_sideTabs, &QTabWidget::currentChanged, this, [this] { onSideTabChanged(); });
    sideLayout->addWidget(m_sideTabs);
    // Starts hidden even though m_annotations starts true; only toggleAnnotations shows it.
    m_sidePanel->hide();

    m_splitter->addWidget(m_chapterView);
    m_splitter->addWidget(m_sidePanel);
    // On later resizes the chapter view gets three parts of any extra width for each part the side
    // panel gets.
    m_splitter->setStretchFactor(0, 3);
    m_splitter->setStretchFactor(1, 1);
    layout->addWidget(m_splitter);
}

void BibleReader::buildBibleMenu()
{
    m_bibleMenu = new QMenu(QStringLiteral("Bible"), this);
    // The menu only asks the owner to move; the page changes when the owner calls displayChapter.
    m_bibleMenu->addAction(QStringLiteral("Previous Chapter"), this,
                           [this] { emit navigateRequested(-1); });
    m_bibleMenu->addAction(QStringLiteral("Next Chapter"), this,
                           [this] { emit navigateRequested(1); });
    m_bibleMenu->addSeparator();
    m_bibleMenu->addAction(QStringLiteral("Listen to Chapter"), this, [this] { toggleListen(); });
    m_bibleMenu->addSeparator();
    m_bibleMenu->addAction(QStringLiteral("Chapter Notes"), this,
                           [this] { toggleAnnotations(true); });
    m_bibleMenu->addAction(QStringLiteral("Word Study"), this, [this] { openWordStudy(); });
    m_bibleMenu->addAction(QStringLiteral("Commentary"), this, [this] { openCommentary(); });
    m_bibleMenu->addAction(QStringLiteral("Dictionary"), this,
                           [this] { openDictionary(QString()); });
}

QList<QMenu*> BibleReader::menus()
{
    return {m_bibleMenu};
}

void BibleReader::applyTheme(int theme)
{
    // A repeated theme is skipped, since restyling the built tree costs. For example, the
    // constructor's applyTheme(1) runs, but a later applyTheme(1) returns here.
    if (m_themed && theme == m_theme)
        return;
    m_themed = true;
    m_theme = theme;
    m_chapterView->setStyleSheet(Palette::fill(
        QStringLiteral("QTextBrowser { background-color: {PageBackground}; color: {PageText};"
                       " border: none; font-size: 16px; padding: 20px; }"),
        theme));
    m_sidePanel->setStyleSheet(Palette::fill(
        QStringLiteral("QWidget#sidePanel { background-color: {ReaderPanelBackground};"
                       " border-left: 1px solid {ReaderPanelBorder}; }"),
        theme));
    m_notesEditor->setStyleSheet(Palette::fill(
        QStringLiteral("QTextEdit { background-color: {ReaderPanelBackground}; color: {PageText};"
                       " border: none; font-size: 16px; padding: 10px; }"),
        theme));
    m_warningLabel->setStyleSheet(styled(kWarningStyle, theme));
    m_statusStrip->setStyleSheet(styled(kStatusStripStyle, theme));
    m_statusLabel->setStyleSheet(styled(kStatusLabelStyle, theme));
    // The header has no member pointer, so it is found by the object name set in buildLayout.
    if (auto* header = m_sidePanel->findChild<QWidget*>(QStringLiteral("sideHeader")))
        header->setStyleSheet(styled(kSideHeaderStyle, theme));
    m_sideTabs->setStyleSheet(styled(kSideTabsStyle, theme));

    // Panels not built yet take the theme when they are.
    if (m_wordStudy)
        m_wordStudy->applyTheme(theme);
    if (m_commentary)
        m_commentary->applyTheme(theme);
    if (m_dictionary)
        m_dictionary->applyTheme(theme);
    rerender();
}

void BibleReader::setFontSize(int px)
{
    // The size is not checked or clamped; rerender uses it.
    m_fontSize = px;
    rerender();
}

QList<int> BibleReader::openingSizes() const
{
    // The side panel opens wide enough for its tabs to read whole (at most
    // half the page), else at its usual share of the page.
    const int room = m_splitter->width() - m_splitter->handleWidth();
    // Before the splitter is on screen its width means nothing, so the fixed 600/250 pair is used
    // instead.
    if (!m_splitter->isVisible() || room <= 0)
        return {kChapterViewWidth, kSidePanelWidth};
    // Polishing first makes the tab bar's size hint include the padding from its style sheet.
    m_sideTabs->ensurePolished();
    const int tabs = m_sideTabs->tabBar()->sizeHint().width();
    // An example with 1000 px of room: share = 1000*250/850 = 294. If the tabs need 380, side =
    // max(294, min(380, 500)) = 380 and the view gets 620. If the tabs need 200, side stays 294.
    const int share = room * kSidePanelWidth / (kChapterViewWidth + kSidePanelWidth);
    const int side = std::max(share, std::min(tabs, room / 2));
    return {room - side, side};
}

void BibleReader::toggleAnnotations(bool show)
{
    // Kept so that rerender knows whether the panel is open.
    m_annotations = show;
    if (show) {
        m_sidePanel->show();
        // The widths are worked out again on every opening, so a width the user dragged to is not
        // kept once the panel is closed and reopened.
        m_splitter->setSizes(openingSizes());
    } else {
        m_sidePanel->hide();
    }
    rerender();
}

WordStudyPanel* BibleReader::wordStudy()
{
    return builtIn(m_wordStudy, m_wordStudyPage, m_theme);
}

CommentaryPanel* BibleReader::commentary()
{
    return builtIn(m_commentary, m_commentaryPage, m_theme);
}

DictionaryPanel* BibleReader::dictionary()
{
    return builtIn(m_dictionary, m_dictionaryPage, m_theme);
}

void BibleReader::openWordStudy()
{
    // Showing the tab emits currentChanged only when the tab actually changes, and
    // onSideTabChanged then builds the panel and loads the reference. The explicit call below
    // covers the case where the tab was already current.
    toggleAnnotations(true);
    m_sideTabs->setCurrentWidget(m_wordStudyPage);
    wordStudy()->showReference(m_book, m_chapter);
}

void BibleReader::openCommentary()
{
    toggleAnnotations(true);
    m_sideTabs->setCurrentWidget(m_commentaryPage);
    commentary()->showReference(m_book, m_chapter);
}

void BibleReader::openDictionary(const QString& term)
{
    toggleAnnotations(true);
    m_sideTabs->setCurrentWidget(m_dictionaryPage);
    // With an empty term the panel may stay unbuilt; it is built only when the tab becomes
    // current.
    if (!term.isEmpty())
        dictionary()->lookup(term);
}

void BibleReader::onSideTabChanged()
{
    QWidget* current = m_sideTabs->currentWidget();
    // The dictionary has no chapter reference to load, so it is only built.
    if (current == m_wordStudyPage)
        wordStudy()->showReference(m_book, m_chapter);
    else if (current == m_commentaryPage)
        commentary()->showReference(m_book, m_chapter);
    else if (current == m_dictionaryPage)
        dictionary();
}

// Read-aloud -----------------------------------------------------------------

void BibleReader::connectReadAloud()
{
    // One engine serves all readers, so each signal below reaches every reader.
    TtsManager* tts = TtsManager::instance();
    // Every reader listens to the one engine; only those on screen show it.
    connect(tts, &TtsManager::generationStarted, this, [this] {
        if (isVisible())
            showStatus(QStringLiteral("Generating audio… 0%"));
    });
    connect(tts, &TtsManager::generationProgress, this, [this](int percent) {
        if (isVisible())
            showStatus(QStringLiteral("Generating audio… %1%").arg(percent));
    });
    connect(tts, &TtsManager::speakingStarted, this, [this] {
        if (isVisible())
            showStatus(QStringLiteral("🔊 Reading chapter…"));
    });
    // Unlike the other signals, the end of speech hides the strip in every reader, visible or not.
    connect(tts, &TtsManager::speakingFinished, m_statusStrip, &QWidget::hide);
    // The error prompt appears only in visible readers, so hidden readers stay silent.
    connect(tts, &TtsManager::speakingError, this, &BibleReader::onTtsError);
}

void BibleReader::showStatus(const QString& text)
{
    m_statusLabel->setText(text);
    m_statusStrip->show();
}

void BibleReader::onTtsError(const QString& message)
{
    if (isVisible())
        Prompts::warning(this, QStringLiteral("Listen"), message);
}

void BibleReader::toggleListen()
{
    TtsManager* tts = TtsManager::instance();
    // Acts as a toggle: while anything is being generated or spoken, whichever reader started it,
    // this only stops it.
    if (tts->isBusy()) {
        tts->stop();
        return;
    }
    // The key names the page being read, so the cache never files one
    // chapter's audio under another's name.
    const QString key = ChapterPages::listenCacheKey(m_translation, m_book, m_chapter);
    // A chapter read before is played from the cache instead of being generated again.
    if (tts->hasCachedAudio(key)) {
        tts->playCached(key, this);
        return;
    }
    tts->speak(ChapterPages::listenText(m_verseTexts), key, this);
}

// Notes and warnings ----------------------------------------------------------

void BibleReader::connectNotes()
{
    NoteManager* notes = NoteManager::instance();
    // Qt calls slots in connection order, so onNotesChanged always runs before the lambda below.
    connect(notes, &NoteManager::notesChanged, this, &BibleReader::onNotesChanged);
    connect(notes, &NoteManager::notesChanged, this, [this] {
        // Acts only when a chapter was rendered before the store finished reading
        // (m_marksWaiting), the store is now read, and some chapter is on screen.
        if (!m_marksWaiting || !NoteManager::instance()->isRead() || m_translation.isEmpty())
            return;
        // The notes editor is unlocked for editing now that the notes have been read.
        m_notesEditor->setReadOnly(false);
        // The scroll position is saved because rerender replaces the page, which would otherwise
        // jump back to the top.
        const int scroll = m_chapterView->verticalScrollBar()->value();
        rerender();
        m_chapterView->verticalScrollBar()->setValue(scroll);
    });
    connect(notes, &NoteManager::saveStateChanged, this, &BibleReader::updateWarning);
    // The first call shows a save failure that happened before this reader existed.
    updateWarning();
}

QString BibleReader::warningText() const
{
    QStringList lines;
    const NoteManager* notes = NoteManager::instance();
    // The strip has up to two lines, joined by newlines. An empty result hides the label in
    // updateWarning.
    if (notes->hasUnsavedChanges())
        lines.append(
            QStringLiteral("Your notes could not be saved: %1").arg(notes->lastSaveError()));
    if (!m_unreadableTranslation.isEmpty())
        lines.append(QStringLiteral("The translation \"%1\" could not be read completely.")
                         .arg(ViewBound::line(m_unreadableTranslation)));
    return lines.join(QLatin1Char('\n'));
}

void BibleReader::updateWarning()
{
    const QString text = warningText();
    m_warningLabel->setText(text);
    m_warningLabel->setVisible(!text.isEmpty());
}

QString BibleReader::workspaceEntry() const
{
    // While a kept entry is set, it is returned verbatim instead of the position on screen.
    if (!m_keptEntry.isEmpty())
        return m_keptEntry;
    return WorkspaceEntry::bible(m_translation, m_book, m_chapter).toString();
}
