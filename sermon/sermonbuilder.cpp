// Construction, edit tracking, the scripture auto-insert and the menus.
#include "sermonbuilder.h"

#include "core/palette.h"
#include "core/prompts.h"
#include "scripture/biblemanager.h"
#include "scripture/biblereader.h"
#include "sermon/manuscriptedit.h"
#include "sermon/prepmanuscript.h"
#include "sermon/sermondata.h"
#include "sermon/sermonprep.h"
#include "sermon/scriptureautoinsert.h"
#include "sermon/slidebuilder.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFontComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolBar>
#include <QUuid>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Proportions for the splitter before it has a width of its own.
constexpr int kSplitterUnit = 10000;

QLineEdit* metadataLine(QWidget* parent, const char* name, const QString& placeholder)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setPlaceholderText(placeholder);
    return edit;
}

// Holds an editor at least `lines` lines of its own font high (the sizes
// in the text do not count), with its frame, padding and document margins,
// as its font and style change.
class LeastLines : public QObject
{
public:
    LeastLines(QTextEdit* edit, int lines)
        : QObject(edit)
        , m_edit(edit)
        , m_lines(lines)
    {
        edit->installEventFilter(this);
        apply();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_edit
            && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange
                || event->type() == QEvent::Polish))
            apply();
        return false;
    }

private:
    void apply()
    {
        // The frame and the sheet's padding: a frame's contents margins hold
        // its frame width.
        const QMargins margins = m_edit->contentsMargins();
        const int chrome = std::max(margins.top() + margins.bottom(), 2 * m_edit->frameWidth());
        // The lines as the editor lays them out, in its font.
        QTextDocument lines;
        lines.setDefaultFont(m_edit->font());
        lines.setDocumentMargin(m_edit->document()->documentMargin());
        lines.setPlainText(QString(m_lines - 1, QLatin1Char('\n')));
        m_edit->setMinimumHeight(chrome + int(std::ceil(lines.size().height())));
    }

    QTextEdit* m_edit;
    int m_lines;
};

} // namespace

SermonBuilder::SermonBuilder(QWidget* parent)
    : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    buildFileActions();

    m_innerTabs = new QTabWidget(this);
    m_innerTabs->setObjectName(QStringLiteral("innerTabs"));
    m_innerTabs->setTabsClosable(true);
    connect(m_innerTabs, &QTabWidget::tabCloseRequested, this,
            &SermonBuilder::onInnerTabCloseRequested);

    QWidget* manuscriptPage = buildManuscriptPage();

    buildBiblePane();
    connectBiblePane();
    const QStringList names = BibleManager::instance()->getTranslationNames();
    const QString preferred = BibleManager::defaultTranslation();
    navigateBiblePane(names.contains(preferred) ? preferred : names.value(0), 1, 1);

    m_innerTabs->addTab(manuscriptPage, QStringLiteral("Manuscript"));
    m_slideEditor = new SlideBuilder(this);
    m_innerTabs->addTab(m_slideEditor, QStringLiteral("Slides"));
    connect(m_slideEditor, &SlideBuilder::requestAiSlideGeneration, this,
            &SermonBuilder::requestAiSlideGeneration);
    connect(m_innerTabs, &QTabWidget::currentChanged, this, &SermonBuilder::onInnerTabChanged);
    outer->addWidget(m_innerTabs);
    orderManuscriptFocus();

    // Every measure of the manuscript counts the fields it is saved with.
    m_manuscriptEdit->setFieldsSource([this] {
        SermonData data = metadata();
        data.prep = prepData();
        return data;
    });

    applyTheme(1);
    m_recoveryId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_clock = [] { return QDateTime::currentDateTime(); };

    // Last, so that building the editor counts as no edit.
    connectEditTracking();
}

void SermonBuilder::buildFileActions()
{
    auto* newAction = new QAction(QStringLiteral("New Sermon"), this);
    newAction->setShortcut(QKeySequence::New);
    connect(newAction, &QAction::triggered, this, &SermonBuilder::newSermonRequested);

    auto* openAction = new QAction(QStringLiteral("Open Sermon..."), this);
    openAction->setShortcut(QKeySequence::Open);
    connect(openAction, &QAction::triggered, this, &SermonBuilder::onLoadClicked);

    auto* browseAction = new QAction(QStringLiteral("Browse Sermon Library..."), this);
    connect(browseAction, &QAction::triggered, this, &SermonBuilder::browseSermonLibrary);

    m_recentMenu = new QMenu(QStringLiteral("Recent Sermons"), this);
    m_recentMenu->setObjectName(QStringLiteral("recentMenu"));
    updateRecentFiles();

    auto* separator1 = new QAction(this);
    separator1->setSeparator(true);

    auto* saveAction = new QAction(QStringLiteral("Save Sermon"), this);
    saveAction->setShortcut(QKeySequence::Save);
    connect(saveAction, &QAction::triggered, this, [this] { saveSermon(); });

    auto* saveAsAction = new QAction(QStringLiteral("Save Sermon As..."), this);
    saveAsAction->setShortcut(QKeySequence::SaveAs);
    connect(saveAsAction, &QAction::triggered, this, [this] { saveAsOdt(); });

    auto* exportAction = new QAction(QStringLiteral("Export to PDF..."), this);
    connect(exportAction, &QAction::triggered, this, &SermonBuilder::exportToPdf);

    auto* separator2 = new QAction(this);
    separator2->setSeparator(true);

    auto* calendarAction = new QAction(QStringLiteral("Preaching Calendar"), this);
    connect(calendarAction, &QAction::triggered, this,
            &SermonBuilder::openPreachingCalendarRequested);

    m_fileActionList = {newAction,    openAction,   browseAction,   m_recentMenu->menuAction(),
                        separator1,   saveAction,   saveAsAction,   exportAction,
                        separator2,   calendarAction};

    m_templatesMenu = new QMenu(QStringLiteral("Templates"), this);
    m_templatesMenu->addAction(QStringLiteral("Deductive / Expository Prep"), this,
                               &SermonBuilder::openExpositoryPrep);
    m_templatesMenu->addAction(QStringLiteral("Topical Prep"), this,
                               &SermonBuilder::openTopicalPrep);
    m_templatesMenu->addAction(QStringLiteral("Textual Prep"), this,
                               &SermonBuilder::openTextualPrep);
}

QWidget* SermonBuilder::buildManuscriptPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("manuscriptPage"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(5);

    m_manuscriptEdit = new ManuscriptEdit(page);
    m_manuscriptEdit->setObjectName(QStringLiteral("manuscriptEdit"));

    // The icons are painted when the constructor applies the first theme.
    buildToolBar();
    buildFormatMenu();
    // The two rows meet without a gap: wrapped, they are one bar.
    auto* toolBarRows = new QVBoxLayout;
    toolBarRows->setSpacing(0);
    toolBarRows->addWidget(m_formatToolBar);
    toolBarRows->addWidget(m_formatToolBarRow2);
    layout->addLayout(toolBarRows);
    m_toolBarSplit = int(m_toolBarGroups.size());
    m_manuscriptPage = page;
    page->installEventFilter(this);

    layout->addWidget(buildMetadataCard());

    m_manuscriptEdit->setPlaceholderText(QStringLiteral(
        "Start writing your sermon here...\n\nTIP: Type a Bible reference like [John 3:16] to "
        "auto-detect."));
    m_manuscriptEdit->setAccessibleName(QStringLiteral("Manuscript"));
    QTextOption option = m_manuscriptEdit->document()->defaultTextOption();
    option.setTextDirection(Qt::LeftToRight);
    m_manuscriptEdit->document()->setDefaultTextOption(option);

    m_contentSplitter = new QSplitter(Qt::Horizontal, page);
    m_contentSplitter->setObjectName(QStringLiteral("contentSplitter"));
    m_contentSplitter->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Five lines to write in; below that the window scrolls.
    new LeastLines(m_manuscriptEdit, kManuscriptLeastLines);
    m_contentSplitter->addWidget(m_manuscriptEdit);
    m_biblePane = new QWidget;
    m_biblePane->setObjectName(QStringLiteral("biblePane"));
    m_biblePane->setMinimumWidth(320);
    m_contentSplitter->addWidget(m_biblePane);
    // The manuscript is the work: two thirds of the width, the pane a third.
    m_contentSplitter->setStretchFactor(0, 2);
    m_contentSplitter->setStretchFactor(1, 1);
    m_contentSplitter->setSizes({2 * kSplitterUnit, kSplitterUnit});
    // The splitter takes the room the page has left.
    layout->addWidget(m_contentSplitter, 1);
    return page;
}

QWidget* SermonBuilder::buildMetadataCard()
{
    m_metadataCard = new QWidget(this);
    m_metadataCard->setObjectName(QStringLiteral("metadataCard"));
    m_metadataCard->setAttribute(Qt::WA_StyledBackground);
    auto* card = new QVBoxLayout(m_metadataCard);
    card->setContentsMargins(10, 10, 10, 10);

    m_titleEdit = metadataLine(m_metadataCard, "titleEdit", QStringLiteral("Sermon Title..."));
    m_titleEdit->setAccessibleName(QStringLiteral("Sermon Title"));
    card->addWidget(m_titleEdit);

    auto* grid = new QGridLayout;
    grid->setSpacing(10);
    m_subjectEdit = metadataLine(m_metadataCard, "subjectEdit", QStringLiteral("Subject"));
    m_passageEdit = metadataLine(m_metadataCard, "passageEdit", QStringLiteral("Main Passage"));
    m_seriesEdit = metadataLine(m_metadataCard, "seriesEdit",
                                QStringLiteral("e.g. Romans: Grace Upon Grace"));
    m_dateEdit = new QDateEdit(QDate::currentDate(), m_metadataCard);
    m_dateEdit->setObjectName(QStringLiteral("dateEdit"));
    m_dateEdit->setCalendarPopup(true);
    Palette::plainWeekends(m_dateEdit->calendarWidget());
    m_dateEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_partSpin = new QSpinBox(m_metadataCard);
    m_partSpin->setObjectName(QStringLiteral("partSpin"));
    m_partSpin->setRange(0, 999);
    m_partSpin->setSpecialValueText(QStringLiteral("\u2014"));

    // Each caption names its field.
    const auto caption = [this](const char* text, QWidget* field) {
        auto* label = new QLabel(QLatin1String(text), m_metadataCard);
        label->setBuddy(field);
        return label;
    };
    grid->addWidget(caption("SUBJECT", m_subjectEdit), 0, 0);
    grid->addWidget(m_subjectEdit, 0, 1);
    grid->addWidget(caption("PASSAGE", m_passageEdit), 0, 2);
    grid->addWidget(m_passageEdit, 0, 3);
    grid->addWidget(caption("DATE", m_dateEdit), 0, 4);
    grid->addWidget(m_dateEdit, 0, 5);
    grid->addWidget(caption("SERIES", m_seriesEdit), 1, 0);
    grid->addWidget(m_seriesEdit, 1, 1, 1, 3);
    grid->addWidget(caption("PART #", m_partSpin), 1, 4);
    grid->addWidget(m_partSpin, 1, 5);
    card->addLayout(grid);

    return m_metadataCard;
}

SermonPrep* SermonBuilder::sermonPrep()
{
    // The expository sheet is a large form that most sessions never open:
    // it is built the first time it is asked for.
    if (!m_primaryPrep) {
        m_primaryPrep = newPrepSheet(SermonPrep::Expository);
        m_primaryPrep->hide();
    }
    return m_primaryPrep;
}

void SermonBuilder::connectEditTracking()
{
    connect(m_titleEdit, &QLineEdit::textChanged, this, &SermonBuilder::onTitleTextChanged);
    for (QLineEdit* edit : {m_subjectEdit, m_passageEdit, m_seriesEdit})
        connect(edit, &QLineEdit::textChanged, this, &SermonBuilder::markEdited);
    connect(m_dateEdit, &QDateEdit::dateChanged, this, &SermonBuilder::markEdited);
    connect(m_partSpin, &QSpinBox::valueChanged, this, &SermonBuilder::markEdited);
    connect(m_manuscriptEdit, &QTextEdit::textChanged, this, [this] {
        markEdited();
        if (!m_filling)
            autoInsertScripture();
    });
    // Slide edits are sermon edits: the next snapshot and save carry them.
    connect(m_slideEditor, &SlideBuilder::slidesChanged, this, &SermonBuilder::markEdited);
    connect(m_manuscriptEdit, &QTextEdit::currentCharFormatChanged, this,
            &SermonBuilder::updateCharFormat);
    connect(m_manuscriptEdit, &QTextEdit::cursorPositionChanged, this,
            &SermonBuilder::updateAlignmentButtons);
}

void SermonBuilder::orderManuscriptFocus()
{
    // The page was built manuscript first (the text is wired to the tool
    // bar); the keyboard goes as the eye reads.
    const QList<QWidget*> chain = {
        m_innerTabs->tabBar(),  m_fontCombo,     m_fontSizeSpin,     m_titleEdit, m_subjectEdit,
        m_passageEdit,          m_dateEdit,      m_seriesEdit,       m_partSpin,  m_manuscriptEdit,
        m_paneTranslationCombo, m_paneBookCombo, m_paneChapterCombo, m_paneReader};
    for (int i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

bool SermonBuilder::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_manuscriptPage && event->type() == QEvent::Resize)
        wrapToolBar();
    return QWidget::eventFilter(watched, event);
}

void SermonBuilder::markEdited()
{
    m_modified = true;
    ++m_editRevision;
}

void SermonBuilder::onTitleTextChanged(const QString& text)
{
    // A pasted title of several lines becomes one line; the change that sets
    // the clean text runs this again and counts as the one edit.
    static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n\\t]+"));
    if (text.contains(lineBreaks)) {
        QString clean = text;
        clean.replace(lineBreaks, QStringLiteral(" "));
        m_titleEdit->setText(clean.trimmed());
        return;
    }
    emit titleChanged(text);
    markEdited();
}

void SermonBuilder::autoInsertScripture()
{
    QTextDocument* document = m_manuscriptEdit->document();
    // Undo and redo bring back text as it was; a reference they restore stays
    // as typed, or Undo could never take a quotation back out.
    if (document->availableRedoSteps() > 0)
        return;
    // Only a reference whose closing bracket was just typed is replaced: any
    // other keystroke is passed over before the whole text is searched.
    QTextCursor cursor = m_manuscriptEdit->textCursor();
    if (document->characterAt(cursor.position() - 1) != QLatin1Char(']'))
        return;
    const ScriptureAutoInsert::Match match =
        ScriptureAutoInsert::firstReference(m_manuscriptEdit->toPlainText());
    if (!match.found || cursor.position() != match.end)
        return;
    const QString verses = BibleManager::instance()->getVersePreview(
        ScriptureAutoInsert::translationName(), match.reference);
    if (verses == QLatin1String("Reference not found.")
        || verses == QLatin1String("Translation not found."))
        return;
    const QString quotation = ScriptureAutoInsert::quotationHtml(verses, match.reference);
    // The reference stays as typed when its quotation would not fit.
    const ManuscriptEdit::Arrival arrival =
        m_manuscriptEdit->prepare(quotation, true, BoundedHtml::OwnMarkup, cursor);
    if (!arrival.fits()) {
        m_manuscriptEdit->warnTooLarge(arrival.refusal);
        return;
    }

    // The keystroke that closed the bracket was the edit; the replacement
    // itself is one undo step and no further edit.
    const QSignalBlocker blocker(m_manuscriptEdit);
    cursor.beginEditBlock();
    cursor.setPosition(match.start);
    cursor.setPosition(match.end, QTextCursor::KeepAnchor);
    ManuscriptEdit::insert(cursor, arrival);
    cursor.endEditBlock();
    m_manuscriptEdit->setTextCursor(cursor);
}

bool SermonBuilder::insertText(const QString& text)
{
    return insertAtEnd(text, BoundedHtml::OwnMarkup);
}

bool SermonBuilder::insertReply(const QString& text)
{
    return insertAtEnd(text, m_manuscriptEdit->surface());
}

bool SermonBuilder::insertAtEnd(const QString& text, const BoundedHtml::Origin& origin)
{
    const bool isHtml = Qt::mightBeRichText(text);
    // A new last block of body text: appending to a heading would otherwise
    // carry its level and weight into the quotation or reply.
    QTextDocument* document = m_manuscriptEdit->document();
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    // Quotations and replies are counted like a paste: the manuscript must
    // stay one that opens again.
    const ManuscriptEdit::Arrival arrival = m_manuscriptEdit->prepare(text, isHtml, origin, cursor);
    if (!arrival.fits()) {
        m_manuscriptEdit->warnTooLarge(arrival.refusal);
        return false;
    }
    cursor.beginEditBlock();
    if (!document->isEmpty()) {
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    } else {
        cursor.setBlockFormat(QTextBlockFormat());
        cursor.setBlockCharFormat(QTextCharFormat());
        cursor.setCharFormat(QTextCharFormat());
    }
    const int start = cursor.position();
    ManuscriptEdit::insert(cursor, arrival);
    if (arrival.isHtml && !arrival.written && start > 0) {
        // Each quotation or reply in a paragraph of its own with its own
        // first paragraph's format (a quotation's indent): Qt's insertion
        // keeps the format of the paragraph it goes into, except at the
        // very start of the text.
        QTextCursor first(document);
        first.setPosition(start);
        first.setBlockFormat(arrival.firstBlock);
    }
    cursor.endEditBlock();
    m_manuscriptEdit->setTextCursor(cursor);
    m_manuscriptEdit->ensureCursorVisible();
    return true;
}

QString SermonBuilder::currentText() const
{
    return QStringLiteral("MANUSCRIPT:\n%1\n\nPREP SHEET:\n%2")
        .arg(m_manuscriptEdit->toPlainText(),
             // A sheet not built yet is an empty one.
             m_primaryPrep ? m_primaryPrep->currentText()
                           : PrepManuscript::summary(SermonPrep::Expository, {}));
}

bool SermonBuilder::isBlank() const
{
    return !m_modified && m_currentFile.isEmpty() && m_titleEdit->text().isEmpty()
        && m_manuscriptEdit->document()->isEmpty();
}

QList<QAction*> SermonBuilder::fileActions()
{
    return m_fileActionList;
}

QList<QAction*> SermonBuilder::viewActions()
{
    return {m_biblePaneAction};
}

QList<QMenu*> SermonBuilder::menus()
{
    return {m_formatMenu, m_templatesMenu};
}

bool SermonBuilder::confirmLeave(Leave leave, int tabNumber)
{
    if (leave == Leave::Switch || !isModified())
        return true;
    const QString text = leave == Leave::Quit
        ? QStringLiteral("Sermon in tab %1 has unsaved changes. Save before quitting?")
              .arg(tabNumber)
        : QStringLiteral("Do you want to save changes to this sermon before closing?");
    const auto answer =
        Prompts::question(this, QStringLiteral("Unsaved Changes"), text,
                          QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    if (answer == QMessageBox::Discard)
        return true;
    // A failed save counts as Cancel.
    return answer == QMessageBox::Save && saveSermon();
}
