/*
 * Drives the AI chat panel: it builds and themes the sidebar widgets, keeps the conversation as a
 * JSON history that starts with the system prompt, and sends each question either to the local
 * server or to an online provider. sendMessage shows the question and a marked thinking line,
 * builds the request through ChatRequests and hands it to post, which files it in m_pending under
 * its reply. onReplyFinished takes that entry back, removes the thinking line, and turns the
 * outcome into an error line, a busy retry or a parsed answer. The answer's sermon, prep and slide
 * parts go out as signals. resetChat bumps m_generation and aborts pending replies, so nothing
 * from an older conversation reaches the new one.
 */
#include "ai/aihelper.h"

#include "ai/aifolders.h"
#include "ai/assistantinstructions.h"
#include "ai/chatbrowser.h"
#include "ai/chathtml.h"
#include "ai/elidinglabel.h"
#include "ai/modeladvice.h"
#include "ai/provideraddresses.h"
#include "ai/replyparser.h"
#include "ai/strongscontext.h"
#include "core/boundedhtml.h"
#include "core/logger.h"
#include "core/requestgate.h"
#include "core/palette.h"
#include "core/theme.h"
#include "platform/systemprobe.h"
#include "scripture/biblemanager.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDebug>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextEdit>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Marks the chat blocks that are thinking lines, so a stale position can never
// remove anything else.
constexpr int kThinkingLineProperty = QTextFormat::UserProperty + 1;

// Shown in place of an answer when the extracted text is empty; it still goes through
// ReplyParser::parse like any answer.
const QString kEmptyResponse = QStringLiteral("Error: Received empty response from AI server.");

// Seconds with up to six significant digits and no trailing zeros: 90000 ms gives "90", 1500 ms
// gives "1.5".
QString deadlineMessage(int ms)
{
    return QStringLiteral("No complete answer from the AI within %1 seconds. Please try again.")
        .arg(QString::number(ms / 1000.0, 'g', 6));
}

// Put before the manuscript by generateSlidesFromText, so the slide request goes through the
// normal send path.
const QString kSlidesRequest = QStringLiteral(
    "Please break down the following sermon manuscript into presentation slides. You MUST use "
    "the exact <Slides> XML format specified in your instructions.\n\nManuscript:\n");

// Colours come from ChatHtml's current theme, so applyTheme must call ChatHtml::setTheme before a
// state change restyles the button.
QString statusButtonSheet(ColorRole background, ColorRole text)
{
    // Filled like every sheet, so the button shows its focus.
    return Palette::fill(QStringLiteral("QPushButton { background-color: ")
                             + ChatHtml::colour(background) + QStringLiteral("; color: ")
                             + ChatHtml::colour(text)
                             + QStringLiteral("; border-radius: 4px; font-weight: bold; }"),
                         ChatHtml::theme());
}

} // namespace

AiHelper::AiHelper(QWidget* parent)
    : QWidget(parent)
{
    // Read once here; resetChat puts it at the head of every new history, so it must be set before
    // the resetChat call below.
    m_systemPrompt = AssistantInstructions::systemPrompt();
    buildLayout();

    Logger::setMilestone(QStringLiteral("AiHelper: Detecting Hardware"));
    // Only the memory size matters here; the graphics cards (an lspci run)
    // are looked up when a warning or the model advice needs them.
    const int ramGB = ModelAdvice::roundedGB(SystemProbe::instance()->physicalMemoryBytes());
    Logger::setMilestone(QStringLiteral("AiHelper: Hardware Detected"));
    // The check box is hidden; its state is only read through lowRamMode and written through
    // setLowRamMode.
    m_lowRamCheck->setChecked(ramGB <= 16);

    // Started only through ChildProcess::start (aihelper_server.cpp), so the
    // server ends with the program.
    m_serverProcess = new QProcess(this);
    m_network = new QNetworkAccessManager(this);
    m_memoryTimer = new QTimer(this);
    // Memory figures refresh once a second; the direct call below fills the label at once instead
    // of leaving "--/--" for the first second.
    m_memoryTimer->setInterval(1000);

    connect(m_serverProcess, &QProcess::readyReadStandardOutput, this, &AiHelper::onProcessOutput);
    connect(m_serverProcess, &QProcess::readyReadStandardError, this, &AiHelper::onProcessOutput);
    connect(m_serverProcess, &QProcess::started, this, &AiHelper::onProcessStarted);
    connect(m_serverProcess, &QProcess::errorOccurred, this, &AiHelper::onProcessError);
    connect(m_serverProcess, &QProcess::finished, this, &AiHelper::onProcessFinished);

    connect(m_statusButton, &QPushButton::clicked, this, &AiHelper::toggleServer);
    connect(m_sendButton, &QPushButton::clicked, this, &AiHelper::sendMessage);
    connect(m_copyButton, &QPushButton::clicked, this, &AiHelper::copyToClipboard);
    connect(m_copyToSermonButton, &QPushButton::clicked, this, &AiHelper::copyToSermon);
    connect(m_clearButton, &QPushButton::clicked, this, &AiHelper::resetChat);
    connect(m_network, &QNetworkAccessManager::finished, this, &AiHelper::onReplyFinished);
    connect(m_chatView, &QTextBrowser::anchorClicked, this, &AiHelper::onAnchorClicked);
    connect(m_memoryTimer, &QTimer::timeout, this, &AiHelper::updateMemoryStats);

    m_memoryTimer->start();
    updateMemoryStats();

    // Without mouse tracking the viewport reports moves only while a button is held, and the verse
    // tool tips in eventFilter would not appear.
    m_chatView->viewport()->setMouseTracking(true);
    m_chatView->viewport()->installEventFilter(this);
    // Lets eventFilter take Enter in the input box as Send.
    m_inputEdit->installEventFilter(this);

    // Fills the chat with its first notice and the history with the system prompt. This also needs
    // the widgets from buildLayout.
    resetChat();
    updateState(Stopped);
    // Before the first applyTheme m_themed is not yet set, so this call always runs the full
    // styling: chat views, buttons and labels.
    applyTheme(1);
}

AiHelper::~AiHelper()
{
    // Runs before the disconnects, so anything the process reports while stopping can still reach
    // this panel.
    stopServer();
    // The process object outlives this class's part of the panel: nothing it
    // reports from here on may reach it.
    disconnect(m_serverProcess, nullptr, this, nullptr);
    // Replies still in flight are aborted here, while the panel is whole, and
    // never reach it.
    disconnect(m_network, nullptr, this, nullptr);
    // Deleted here rather than as a child later, so its replies end while the rest of the panel
    // still exists.
    delete m_network;
    m_network = nullptr;
}

void AiHelper::buildLayout()
{
    // Its text and colours are replaced by updateState; this text only shows until then.
    m_statusButton = new QPushButton(QStringLiteral("Stopped"), this);
    m_statusButton->setFixedWidth(120);
    m_lowRamCheck = new QCheckBox(QStringLiteral("Low RAM Mode"), this);
    m_lowRamCheck->hide();
    m_statusLabel = new ElidingLabel(QStringLiteral("Server is offline"), this);
    m_ramLabel = new ElidingLabel(QStringLiteral("RAM: --/-- GB"), this);
    m_ramLabel->setStyleSheet(QStringLiteral("color: ") + ChatHtml::colour(ColorRole::AiRamText)
                              + QStringLiteral("; font-family: monospace; font-size: 11px;"));

    m_chatView = new ChatBrowser(this);
    m_chatView->setReadOnly(true);
    m_chatView->setPlaceholderText(QStringLiteral("AI Chat History will appear here..."));
    m_chatView->setAlignment(Qt::AlignLeft);
    m_chatView->setLayoutDirection(Qt::LeftToRight);
    // Every appendHtml, recolourChat and removeThinkingLine edits the document; with undo on,
    // those edits would pile up history that is never used.
    m_chatView->document()->setUndoRedoEnabled(false);

    m_contextLabel = new ElidingLabel(QStringLiteral("No active tab context"), this);
    m_contextLabel->setStyleSheet(QStringLiteral("color: ")
                                  + ChatHtml::colour(ColorRole::AiContextIdle)
                                  + QStringLiteral("; font-size: 10px; font-style: italic; "
                                                   "margin-left: 5px;"));

    m_inputEdit = new WholeTextEdit(this);
    m_inputEdit->setAcceptRichText(false);
    m_inputEdit->setFixedHeight(60);
    m_inputEdit->setPlaceholderText(QStringLiteral("Ask a question or paste text here..."));
    m_inputEdit->setLayoutDirection(Qt::LeftToRight);

    m_sendButton = new QPushButton(QStringLiteral("Send"), this);
    // The same 60 px height as the input box, so the two sit level in their row.
    m_sendButton->setFixedSize(80, 60);
    m_copyButton = new QPushButton(QStringLiteral("Copy to Clipboard"), this);
    m_copyToSermonButton = new QPushButton(QStringLiteral("Copy to Sermon"), this);
    m_clearButton = new QPushButton(QStringLiteral("Clear Chat"), this);

    // The panel lives in the narrow sidebar. The labels give way with "…"
    // (the whole text in their tool tips); the buttons keep room for their
    // whole texts, as push buttons do by default.

    // The header: the state button and the memory figures on one line, the
    // state in words on a line of its own under them, so each has the
    // panel's width and the panel asks for no more than its other rows.
    auto* layout = new QVBoxLayout(this);
    auto* header = new QVBoxLayout;
    header->setSpacing(2);
    m_topRow = new QHBoxLayout;
    m_topRow->addWidget(m_statusButton);
    m_topRow->addStretch();
    m_topRow->addWidget(m_ramLabel);
    header->addLayout(m_topRow);
    header->addWidget(m_statusLabel);
    layout->addLayout(header);
    layout->addWidget(m_chatView);
    layout->addWidget(m_contextLabel);
    m_inputRow = new QHBoxLayout;
    m_inputRow->addWidget(m_inputEdit);
    m_inputRow->addWidget(m_sendButton);
    layout->addLayout(m_inputRow);
    m_bottomRow = new QHBoxLayout;
    m_bottomRow->addWidget(m_copyButton);
    m_bottomRow->addWidget(m_copyToSermonButton);
    // Kept as a member so arrangeBottomRow can switch its size policy when the buttons stack.
    m_bottomGap = new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
    m_bottomRow->addSpacerItem(m_bottomGap);
    m_bottomRow->addWidget(m_clearButton);
    layout->addLayout(m_bottomRow);
}

QSize AiHelper::minimumSizeHint() const
{
    // The base hint would count the bottom row at its full side-by-side width; only the width is
    // replaced.
    QSize size = QWidget::minimumSizeHint();
    if (!layout())
        return size;
    // The bottom row counts only by its widest button, because arrangeBottomRow stacks the three
    // buttons when they do not fit side by side.
    int widest = 0;
    for (const QPushButton* button : {m_copyButton, m_copyToSermonButton, m_clearButton})
        widest = qMax(widest, button->sizeHint().width());
    const QMargins margins = layout()->contentsMargins();
    // For example, rows of 180, 150, 100 and 120 px with a widest button of 130 and margins of 9
    // and 9 give a width of 198.
    const int width = std::max({m_topRow->minimumSize().width(), m_inputRow->minimumSize().width(),
                                m_chatView->minimumSizeHint().width(),
                                m_contextLabel->minimumSizeHint().width(), widest});
    size.setWidth(width + margins.left() + margins.right());
    return size;
}

void AiHelper::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrangeBottomRow(width());
}

void AiHelper::arrangeBottomRow(int width)
{
    // Two gaps between three buttons. With spacing 6 and button widths 120, 110 and 80, needed is
    // 322, so with margins of 9 and 9 the buttons stay in a line at 340 px or more.
    int needed = 2 * m_bottomRow->spacing();
    for (const QPushButton* button : {m_copyButton, m_copyToSermonButton, m_clearButton})
        needed += button->sizeHint().width();
    const QMargins margins = layout()->contentsMargins();
    const bool fits = width - margins.left() - margins.right() >= needed;
    const QBoxLayout::Direction direction =
        fits ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // Leaves the layout alone when the direction is already right, since each resize calls this.
    if (m_bottomRow->direction() == direction)
        return;
    // The gap that puts Clear Chat at the right end must not take the chat's
    // height once the buttons stack.
    m_bottomGap->changeSize(0, 0, fits ? QSizePolicy::Expanding : QSizePolicy::Minimum,
                            QSizePolicy::Minimum);
    // Invalidating makes the parent layout recompute at once with the new direction.
    m_bottomRow->setDirection(direction);
    m_bottomRow->invalidate();
}

// ---- settings ------------------------------------------------------------

void AiHelper::setFontSize(int px)
{
    // Restyling the chat re-lays out what it shows: only for a new size.
    if (m_themed && px == m_fontSize)
        return;
    // A value of zero or less means no font-size rule, so the views keep the size their style
    // gives them.
    m_fontSize = px;
    styleChat();
}

void AiHelper::styleChat()
{
    // The chosen size, if any, in the theme in effect.
    const QString size = m_fontSize > 0
        ? QStringLiteral(" font-size: ") + QString::number(m_fontSize) + QStringLiteral("px;")
        : QString();
    // Whole rules, so that the views show their focus.
    m_chatView->setStyleSheet(
        Palette::fill(QStringLiteral("QTextBrowser { background-color: {AiChatBackground}; color: "
                                     "{AiChatText}; border: 1px solid {AiChatBorder}; padding: "
                                     "15px;")
                          + size + QStringLiteral(" }"),
                      m_theme));
    // The input box gets the same size rule as the chat, so what is typed matches what is shown.
    m_inputEdit->setStyleSheet(
        Palette::fill(QStringLiteral("QTextEdit { background-color: {AiInputBackground}; color: "
                                     "{AiInputText}; border: 1px solid {AiInputBorder};")
                          + size + QStringLiteral(" }"),
                      m_theme));
}

// The texts already shown take the colours of the new theme, role by role.
void AiHelper::recolourChat(int from, int to)
{
    // Maps each role's old RGB to its new colour, leaving out roles that look the same in both
    // themes. For example, if AiChatText is one grey in theme 1 and another in theme 2, every text
    // in the first grey becomes the second.
    QHash<QRgb, QColor> map;
    for (ColorRole role : ChatHtml::roles()) {
        const QColor before(Palette::color(role, from));
        const QColor after(Palette::color(role, to));
        if (before != after)
            map.insert(before.rgb(), after);
    }
    // No role changes colour between the two themes, so the chat document is not touched.
    if (map.isEmpty())
        return;
    // Matches by rgb(), which drops alpha, so a colour written with another alpha still maps.
    const auto mapped = [&map](const QBrush& brush, QColor* out) {
        if (brush.style() == Qt::NoBrush)
            return false;
        const auto it = map.constFind(brush.color().rgb());
        if (it == map.constEnd())
            return false;
        *out = *it;
        return true;
    };
    QTextDocument* doc = m_chatView->document();
    QTextCursor cursor(doc);
    // All the merges below form one edit, ended at endEditBlock.
    cursor.beginEditBlock();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        QColor colour;
        if (mapped(block.blockFormat().background(), &colour)) {
            // A fresh format with only the background, so merging keeps the block's other
            // properties, such as the thinking-line mark.
            QTextBlockFormat format;
            format.setBackground(colour);
            cursor.setPosition(block.position());
            cursor.mergeBlockFormat(format);
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat old = fragment.charFormat();
            QTextCharFormat format;
            if (mapped(old.foreground(), &colour))
                format.setForeground(colour);
            if (mapped(old.background(), &colour))
                format.setBackground(colour);
            // Fragments with no mapped colour are skipped, so their formats stay exactly as they
            // were.
            if (format.properties().isEmpty())
                continue;
            // Selects just this fragment, so the merge cannot spread to the text beside it.
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(format);
        }
    }
    // Boxes (tables and frames) keep their background and border in the frame format.
    const QList<QTextFrame*> frames = [doc] {
        // Walks the frame tree from the root with a work list, collecting every nested frame and
        // table once.
        QList<QTextFrame*> all;
        QList<QTextFrame*> todo{doc->rootFrame()};
        while (!todo.isEmpty()) {
            QTextFrame* frame = todo.takeLast();
            all.append(frame);
            todo.append(frame->childFrames());
        }
        return all;
    }();
    for (QTextFrame* frame : frames) {
        QTextFrameFormat format = frame->frameFormat();
        QColor colour;
        bool changed = false;
        if (mapped(format.background(), &colour)) {
            format.setBackground(colour);
            changed = true;
        }
        if (mapped(format.borderBrush(), &colour)) {
            format.setBorderBrush(colour);
            changed = true;
        }
        // Written back only when a colour changed, to avoid needless relayouts.
        if (changed)
            frame->setFrameFormat(format);
    }
    cursor.endEditBlock();
}

void AiHelper::applyTheme(int code)
{
    // Read before setTheme, because recolourChat must know which theme's colours the chat holds
    // now.
    const int before = ChatHtml::theme();
    // The same theme again changes nothing; restyling costs a layout of the
    // chat and of every button.
    if (m_themed && code == m_theme && before == code)
        return;
    // Set before styleChat so later setFontSize calls compare against a styled chat.
    m_themed = true;
    m_theme = code;
    ChatHtml::setTheme(code);
    styleChat();
    recolourChat(before, code);
    // Runs the context label through ChatHtml again so it takes the new theme's idle or active
    // colour.
    setContextText(m_contextText);
    // The memory display keeps its level's colour, in the new theme.
    QString ramSheet = m_ramLabel->styleSheet();
    // The sheet holds colour text from the previous theme for whichever level is shown; each
    // role's old text is swapped for its new one, so the warning level survives.
    for (ColorRole role :
         {ColorRole::AiRamText, ColorRole::AiMemoryWarning, ColorRole::AiMemoryCritical})
        ramSheet.replace(Palette::color(role, before), Palette::color(role, code));
    m_ramLabel->setStyleSheet(ramSheet);
    m_sendButton->setStyleSheet(Palette::fill(
        QStringLiteral("QPushButton { background-color: {AiSendButton}; color: {AiSendButtonText}; "
                       "border: none; padding: 10px; font-weight: bold; } QPushButton:hover { "
                       "background-color: {AiSendButtonHover}; } QPushButton:disabled { "
                       "background-color: {AiSendButtonDisabled}; color: "
                       "{AiSendButtonDisabledText}; }"),
        code));
    // Copy to Clipboard and Copy to Sermon share one sheet.
    const QString copySheet = Palette::fill(
        QStringLiteral("QPushButton { background-color: {AiCopyButtonBackground}; color: "
                       "{AiCopyButtonText}; border: 1px solid {AiCopyButtonBorder}; padding: 5px; "
                       "font-size: 11px; } QPushButton:hover { background-color: "
                       "{AiCopyButtonHover}; }"),
        code);
    m_copyButton->setStyleSheet(copySheet);
    m_copyToSermonButton->setStyleSheet(copySheet);
    m_clearButton->setStyleSheet(Palette::fill(
        QStringLiteral("QPushButton { background-color: {AiClearButtonBackground}; color: "
                       "{AiClearButtonText}; border: 1px solid {AiClearButtonBorder}; padding: "
                       "5px; font-size: 11px; } QPushButton:hover { background-color: "
                       "{AiClearButtonHover}; }"),
        code));
    // The status label's colour comes straight from this theme code, not from ChatHtml.
    m_statusLabel->setStyleSheet(QStringLiteral("color: ")
                                 + Palette::color(ColorRole::AiStatusLabelText, code)
                                 + QStringLiteral(";"));
}

void AiHelper::setContextText(const QString& text)
{
    // Trimmed first, so text made only of whitespace counts as no context.
    m_contextText = text.trimmed();
    if (m_contextText.isEmpty()) {
        m_contextLabel->setText(QStringLiteral("No active tab context"));
        m_contextLabel->setStyleSheet(QStringLiteral("color: ")
                                      + ChatHtml::colour(ColorRole::AiContextIdle)
                                      + QStringLiteral("; font-size: 10px; font-style: italic;"));
        return;
    }
    // Only the first 40 characters are shown. "\r\n" becomes one space before single "\n" and "\r"
    // are replaced, so "John 3:16\r\nFor God" shows as "Context: John 3:16 For God...". The "..."
    // is added even when nothing was cut.
    QString shown = m_contextText.left(40);
    shown.replace(QLatin1String("\r\n"), QLatin1String(" "));
    shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    shown.replace(QLatin1Char('\r'), QLatin1Char(' '));
    m_contextLabel->setText(QStringLiteral("Context: ") + shown + QStringLiteral("..."));
    m_contextLabel->setStyleSheet(QStringLiteral("color: ")
                                  + ChatHtml::colour(ColorRole::AiContextActive)
                                  + QStringLiteral("; font-size: 10px; font-weight: bold;"));
}

// Stored for getStrongsContextForQuery, which passes the book and chapter to the lexicon lookup.
void AiHelper::setActiveCoordinate(const QString& bookName, int chapter)
{
    m_activeBook = bookName;
    m_activeChapter = chapter;
}

void AiHelper::setCurrentTranslation(const QString& name)
{
    // Read by eventFilter for the verse previews in tool tips.
    m_currentTranslation = name;
}

void AiHelper::setApiKey(const QString& key)
{
    // Stored as given; sendMessage refuses to send online when it is empty.
    m_apiKey = key;
}

void AiHelper::setOnlineProvider(const QString& provider)
{
    m_onlineProvider = provider;
}

void AiHelper::setOnlineModel(const QString& model)
{
    m_onlineModel = model;
}

void AiHelper::setLocalModel(const QString& fileName)
{
    m_localModel = fileName;
}

void AiHelper::setAiMaxTokens(int tokens)
{
    m_aiMaxTokens = tokens;
}

void AiHelper::setAiMode(int mode)
{
    // Counted so the number of mode switches can be read back; the reset follows on every call,
    // even when the mode is unchanged.
    ++m_aiModeCalls;
    m_aiMode = mode;
    // A new mode starts a new conversation: pending replies are aborted and the greeting for the
    // new mode is shown.
    resetChat();
}

void AiHelper::setLowRamMode(bool on)
{
    m_lowRamCheck->setChecked(on);
}

bool AiHelper::lowRamMode() const
{
    // Guards against a call before buildLayout has created the check box.
    return m_lowRamCheck && m_lowRamCheck->isChecked();
}

// ---- state and conversation ---------------------------------------------

void AiHelper::applyOnlineRow()
{
    // Online mode does not depend on the local server, so Send stays enabled whatever m_state
    // holds.
    m_statusButton->setText(QStringLiteral("Online Active"));
    m_statusButton->setStyleSheet(statusButtonSheet(ColorRole::AiStatusOnline, ColorRole::AiStatusText));
    m_statusLabel->setText(QStringLiteral("Using Cloud AI Engine"));
    m_sendButton->setEnabled(true);
}

void AiHelper::updateState(AiHelper::State s)
{
    // Stored even in online mode, so switching back to the local mode shows the server's real
    // state.
    m_state = s;
    if (m_aiMode == 1) {
        applyOnlineRow();
        return;
    }
    switch (s) {
    case Stopped:
        m_statusButton->setText(QStringLiteral("Stopped"));
        m_statusButton->setStyleSheet(statusButtonSheet(ColorRole::AiStatusStopped, ColorRole::AiStatusText));
        m_statusLabel->setText(QStringLiteral("AI Helper Offline"));
        m_sendButton->setEnabled(false);
        break;
    case Starting:
        m_statusButton->setText(QStringLiteral("Starting..."));
        m_statusButton->setStyleSheet(
            statusButtonSheet(ColorRole::AiStatusStarting, ColorRole::AiStatusStartingText));
        m_statusLabel->setText(QStringLiteral("Initializing AI Model..."));
        m_sendButton->setEnabled(false);
        break;
    case Running:
        m_statusButton->setText(QStringLiteral("Running"));
        m_statusButton->setStyleSheet(statusButtonSheet(ColorRole::AiStatusRunning, ColorRole::AiStatusText));
        m_statusLabel->setText(QStringLiteral("AI Helper Ready"));
        m_sendButton->setEnabled(true);
        break;
    }
}

void AiHelper::resetChat()
{
    // Index 0 is always the system prompt; dropUserTurn never removes it.
    m_history = QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("system")},
                                       {QStringLiteral("content"), m_systemPrompt}}};
    // A new conversation: questions still in flight belong to the old one.
    // Their replies would land in the new chat and history, so they end here;
    // retries waiting on a timer see the new generation and post nothing.
    ++m_generation;
    // The map is emptied before the aborts: abort may report finished at once, and onReplyFinished
    // then finds no entry and only deletes the reply.
    const QList<QNetworkReply*> inFlight = m_pending.keys();
    m_pending.clear();
    for (QNetworkReply* reply : inFlight) {
        reply->abort();
        reply->deleteLater();
    }
    m_chatView->clear();
    // The chat was just cleared, so the status display is applied again before the greeting is
    // chosen.
    updateState(m_state);
    if (m_aiMode == 1) {
        appendHtml(ChatHtml::cloudReady());
        showExamples();
    } else if (m_state == Running) {
        appendHtml(ChatHtml::serverReady());
        showExamples();
    } else {
        appendHtml(ChatHtml::stoppedNotice());
    }
}

void AiHelper::showExamples()
{
    appendHtml(ChatHtml::examples());
}

void AiHelper::appendHtml(const QString& html)
{
    // Like QTextEdit::append, but every paragraph starts from plain formats,
    // so no paragraph inherits the mark of a thinking line.
    QTextDocument* doc = m_chatView->document();
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::End);
    // No empty first paragraph: the first insert goes into the document's only block.
    if (!doc->isEmpty())
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    // OwnMarkup, because every caller passes HTML built by ChatHtml.
    BoundedHtml::insert(cursor, html, BoundedHtml::OwnMarkup);
}

void AiHelper::scrollToBottom()
{
    // Jumps straight to the end; onReplyFinished scrolls its own way instead.
    QScrollBar* bar = m_chatView->verticalScrollBar();
    bar->setValue(bar->maximum());
}

QTextCursor AiHelper::appendThinkingLine()
{
    // Appended in its own block, so the mark below touches only this line.
    appendHtml(ChatHtml::thinkingLine());
    QTextCursor cursor(m_chatView->document());
    cursor.movePosition(QTextCursor::End);
    QTextBlockFormat mark;
    mark.setProperty(kThinkingLineProperty, true);
    // The cursor stays at End, so the merge reaches only the last block, which is the thinking
    // line.
    cursor.mergeBlockFormat(mark);
    // A QTextCursor follows later edits, so this position still points at the line after more text
    // has been appended below it.
    cursor.movePosition(QTextCursor::StartOfBlock);
    return cursor;
}

void AiHelper::removeThinkingLine(QTextCursor& thinking)
{
    // A pending request whose line was already removed holds a null cursor, so a second call does
    // nothing.
    if (thinking.isNull())
        return;
    const QTextBlock block = thinking.block();
    // Cleared before the checks, so a stale cursor is given up even when nothing is removed.
    thinking = QTextCursor();
    if (!block.isValid() || !block.blockFormat().boolProperty(kThinkingLineProperty))
        return;
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    // Three cases: a block before this one takes the emptied line; the first block swallows the
    // next line and takes its format; a sole block just loses the mark.
    if (block.previous().isValid()) {
        // Join the emptied line to the one before it, which keeps its format.
        cursor.deletePreviousChar();
    } else if (block.next().isValid()) {
        const QTextBlockFormat nextFormat = block.next().blockFormat();
        cursor.deleteChar();
        cursor.setBlockFormat(nextFormat);
    } else {
        cursor.setBlockFormat(QTextBlockFormat());
    }
}

QString AiHelper::getStrongsContextForQuery(const QString& question)
{
    // The lexicon is looked up from AiFolders::current() at each question, so a folder override
    // from tests takes effect at once.
    StrongsContext lookup(StrongsContext::locateDatabase(AiFolders::current().applicationDir));
    return lookup.blockFor(question, m_contextText, m_activeBook, m_activeChapter);
}

// ---- sending ---------------------------------------------------------------

void AiHelper::sendMessage()
{
    // Emitted before m_contextText is read below, so a receiver that answers during the emit
    // through setContextText feeds this question.
    emit aiRequestingContext();

    const QString question = m_inputEdit->toPlainText().trimmed();
    const ChatRequests::Engine engine = ChatRequests::engineFor(m_aiMode, m_onlineProvider);
    const bool online = ChatRequests::isOnline(engine);
    // An empty question, or a local question with no running server, does nothing and leaves the
    // typed text in place.
    if (question.isEmpty() || (!online && m_state != Running))
        return;

    if (!online)
        maybeShowHardwareWarning();

    // The question shows and the input clears before any request is built; every later failure
    // removes the thinking line and writes an error below the question.
    appendHtml(ChatHtml::questionBlock(question));
    QTextCursor thinking = appendThinkingLine();
    scrollToBottom();
    m_inputEdit->clear();
    m_sendButton->setEnabled(false);

    // m_history keeps the bare question, which is what dropUserTurn matches on. The Strong's and
    // context prefix is passed only to outgoingMessages for this send.
    m_history = ChatRequests::appendUserTurn(m_history, question);
    const QString context = ChatRequests::contextBlock(
        m_contextText, online ? ChatRequests::OnlineContextLimit : ChatRequests::LocalContextLimit);
    const QString prefix =
        ChatRequests::questionPrefix(getStrongsContextForQuery(question), context);
    const QJsonArray messages = ChatRequests::outgoingMessages(m_history, prefix, question);

    // Checked after the question is shown, so the user sees it and the missing-key error together.
    // The turn is dropped so the next question does not repeat it.
    if (online && m_apiKey.isEmpty()) {
        removeThinkingLine(thinking);
        dropUserTurn(question);
        appendHtml(ChatHtml::missingKeyError());
        // Re-applies the display (Send enabled again) without claiming that a
        // running local server has stopped.
        updateState(m_state);
        return;
    }

    ChatRequests::Settings settings;
    settings.engine = engine;
    settings.model = ChatRequests::modelFor(engine, m_onlineModel);
    settings.maxTokens = m_aiMaxTokens;
    settings.apiKey = m_apiKey;
    switch (engine) {
    case ChatRequests::Engine::Anthropic:
        settings.baseUrl = ProviderAddresses::baseUrl(ProviderAddresses::Anthropic);
        break;
    case ChatRequests::Engine::Gemini:
        settings.baseUrl = ProviderAddresses::baseUrl(ProviderAddresses::Gemini);
        break;
    case ChatRequests::Engine::OpenAI:
        settings.baseUrl = ProviderAddresses::baseUrl(ProviderAddresses::OpenAI);
        break;
    case ChatRequests::Engine::Local:
        // The local server is reached on the loopback address at the port it was started on.
        settings.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:") + QString::number(m_localServerPort));
        break;
    }

    const ChatRequests::Built built = ChatRequests::build(settings, messages);
    // A copy of the last request body is kept on the panel after each build.
    m_lastRequestBody = built.body;

    PendingRequest pending;
    pending.request = built;
    pending.engine = engine;
    pending.thinking = thinking;
    pending.question = question;
    // The generation lets a delayed retry see that resetChat has started a new conversation.
    pending.generation = m_generation;
    pending.deadlineMs = online ? m_onlineDeadlineMs : m_localDeadlineMs;
    // The deadline starts at the first send, so busy retries share one overall time limit rather
    // than getting new ones.
    pending.deadline = QDeadlineTimer(pending.deadlineMs, Qt::PreciseTimer);
    post(pending);
}

void AiHelper::post(const PendingRequest& pending)
{
    // The key and the question go nowhere else: a redirect is refused. The
    // transfer time-out counts silence (every byte starts it again); the
    // question's deadline does not, and a busy retry keeps it.
    const bool online = ChatRequests::isOnline(pending.engine);
    // The transfer time-out and the overall deadline differ between online and local engines.
    RequestGate::Request request(pending.request.url, RequestGate::Redirects::Refuse,
                                 online ? m_onlineTransferTimeoutMs : m_localTransferTimeoutMs,
                                 RequestGate::Deadline::until(pending.deadline));
    request.method = QByteArrayLiteral("POST");
    request.headers = pending.request.headers;
    request.body = pending.request.body;
    // Replies larger than this budget end as Outcome::TooLarge in onReplyFinished.
    request.replyBudget = ChatRequests::MaxReplyBytes;
    QNetworkReply* reply = RequestGate::send(*m_network, request);
    // Keyed by the reply, so onReplyFinished can find the question, its thinking line and its
    // retry count.
    m_pending.insert(reply, pending);
}

void AiHelper::failQuestion(const PendingRequest& pending, const QString& errorHtml)
{
    // The question leaves the history, so a later question does not send it again unanswered.
    dropUserTurn(pending.question);
    appendHtml(errorHtml);
}

void AiHelper::dropUserTurn(const QString& question)
{
    // The newest user turn holding the question: a question asked twice
    // keeps its earlier, answered turn.
    for (qsizetype i = m_history.size() - 1; i > 0; --i) {
        const QJsonObject message = m_history.at(i).toObject();
        if (message.value(QStringLiteral("role")).toString() == QLatin1String("user")
            && message.value(QStringLiteral("content")).toString() == question) {
            m_history.removeAt(i);
            return;
        }
    }
}

void AiHelper::generateSlidesFromText(const QString& manuscript)
{
    // Sets the text as a whole, so sendMessage reads the request and the manuscript as one
    // question.
    m_inputEdit->setWholeText(kSlidesRequest + manuscript);
    sendMessage();
}

// ---- replies ---------------------------------------------------------------

void AiHelper::onReplyFinished(QNetworkReply* reply)
{
    // Every reply of m_network was posted through post(); one that is no
    // longer pending was dropped by resetChat and shows nothing.
    if (!m_pending.contains(reply)) {
        reply->deleteLater();
        return;
    }
    // Taken out of the map, so a later finished signal for the same reply cannot be handled twice.
    PendingRequest pending = m_pending.take(reply);
    const bool online = ChatRequests::isOnline(pending.engine);

    // Send comes back for every outcome below, except that a busy retry disables it again.
    if (m_aiMode == 1 || m_state == Running)
        m_sendButton->setEnabled(true);
    QScrollBar* bar = m_chatView->verticalScrollBar();
    // Taken before the thinking line goes, so the scroll can land at the start of what is added
    // next.
    const int oldMaximum = bar->maximum();
    removeThinkingLine(pending.thinking);

    const RequestGate::Outcome outcome = RequestGate::outcome(reply);
    // The outcome checks run before reading the body, so a refused or timed-out reply never
    // reaches the parser.
    if (outcome == RequestGate::Outcome::TooLarge) {
        failQuestion(
            pending,
            ChatHtml::errorLine(QStringLiteral("The answer was larger than 1 MB and was refused."),
                                QByteArray()));
        // For example, an old maximum of 500 scrolls to 600, near the top of the new lines; the
        // scroll bar clamps the value when less was added.
        bar->setValue(oldMaximum + 100);
        reply->deleteLater();
        return;
    }
    if (outcome == RequestGate::Outcome::DeadlinePassed) {
        failQuestion(pending,
                     ChatHtml::errorLine(deadlineMessage(pending.deadlineMs), QByteArray()));
        bar->setValue(oldMaximum + 100);
        reply->deleteLater();
        return;
    }
    if (outcome == RequestGate::Outcome::RedirectRefused
        || outcome == RequestGate::Outcome::AddressRefused) {
        // Only the refused target is logged; the request, with its key, was not sent there.
        qWarning() << "AI request refused: redirected to" << RequestGate::refusedTarget(reply);
        failQuestion(pending,
                     ChatHtml::errorLine(
                         QStringLiteral("The AI provider redirected this request to %1. Requests "
                                        "that carry your API key are not sent on, so nothing was "
                                        "sent there.")
                             .arg(RequestGate::refusedTarget(reply)),
                         QByteArray()));
        bar->setValue(oldMaximum + 100);
        reply->deleteLater();
        return;
    }
    // The transfer time-out is the only abort that is not ours.
    if (reply->error() == QNetworkReply::OperationCanceledError
        || reply->error() == QNetworkReply::TimeoutError) {
        // The message names the transfer time-out of this engine, not the overall deadline.
        const int ms = online ? m_onlineTransferTimeoutMs : m_localTransferTimeoutMs;
        failQuestion(
            pending,
            ChatHtml::errorLine(
                QStringLiteral("No answer from the AI within %1 seconds. Please try again.")
                    .arg(QString::number(ms / 1000.0, 'g', 6)),
                QByteArray()));
        bar->setValue(oldMaximum + 100);
        reply->deleteLater();
        return;
    }

    // Reads at most the reply budget, even from a reply larger than that.
    const QByteArray body = reply->read(ChatRequests::MaxReplyBytes);
    if (reply->error() != QNetworkReply::NoError) {
        // The HTTP status is 0 when no HTTP answer came, such as on a connection error.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Two retries at most: retryCount goes from 0 to 1 and from 1 to 2, and a third busy
        // answer falls through to the error line. Local replies are never retried.
        if (online && ReplyParser::isBusy(status, body) && pending.retryCount <= 1) {
            pending.retryCount += 1;
            // Shows the attempt number against the limit of 2.
            appendHtml(ChatHtml::busyLine(pending.retryCount, 2));
            scrollToBottom();
            // Send stays disabled during the wait; the deadline path in the timer and the next
            // reply enable it again.
            m_sendButton->setEnabled(false);
            reply->deleteLater();
            // The same request again, after the wait; a coarse timer may fire
            // early, so the wait is measured precisely.
            auto* timer = new QTimer(this);
            timer->setSingleShot(true);
            timer->setTimerType(Qt::PreciseTimer);
            // Captures pending by value, so the retry keeps its retry count, generation and
            // deadline after this reply is gone.
            connect(timer, &QTimer::timeout, this, [this, timer, pending] {
                timer->deleteLater();
                // A conversation reset during the wait drops the retry without any output.
                if (pending.generation != m_generation)
                    return;
                if (pending.deadline.hasExpired()) {
                    // Out of time while waiting: the question ends here.
                    if (m_aiMode == 1 || m_state == Running)
                        m_sendButton->setEnabled(true);
                    failQuestion(
                        pending,
                        ChatHtml::errorLine(deadlineMessage(pending.deadlineMs), QByteArray()));
                    scrollToBottom();
                    return;
                }
                // Posts the same built request again under a new reply; it keeps the question's
                // original deadline.
                post(pending);
            });
            timer->start(m_busyRetryDelayMs);
            return;
        }
        // URLs are redacted from the logged error text; the chat line gets the full error string
        // and the body.
        qWarning() << "AI request failed:" << ReplyParser::redactUrls(reply->errorString())
                   << "HTTP status" << status;
        // The body goes with the error line for display.
        failQuestion(pending, ChatHtml::errorLine(reply->errorString(), body));
    } else if (QString text = ReplyParser::extractText(pending.engine, body);
               text.size() > ChatRequests::MaxAnswerChars) {
        failQuestion(pending,
                     ChatHtml::errorLine(
                         QStringLiteral("The answer was longer than %1 characters "
                                        "and was refused.")
                             .arg(QLocale(QLocale::English).toString(ChatRequests::MaxAnswerChars)),
                         QByteArray()));
    } else {
        // Only a non-empty answer enters the history, as the assistant turn after the question.
        if (!text.isEmpty()) {
            m_history.append(QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")},
                                         {QStringLiteral("content"), text}});
        } else {
            // Shown like an answer, but none to keep: the question goes too.
            dropUserTurn(pending.question);
            text = kEmptyResponse;
        }

        // The question is passed along so the parser can tell what the user asked for, such as
        // sermon prep.
        const ParsedReply parsed = ReplyParser::parse(text, pending.question);
        if (!parsed.prepFields.isEmpty())
            emit requestUpdateSermonPrep(parsed.prepFields, parsed.userAskedForPrep);
        // The notes say what the receivers did with each result.
        bool manuscriptApplied = false;
        bool slidesApplied = false;
        if (!parsed.manuscript.isEmpty())
            emit requestAppendToSermon(parsed.manuscript, &manuscriptApplied);
        if (!parsed.slides.isEmpty())
            emit requestUpdateSlides(parsed.slides, &slidesApplied);

        const QString engineLabel = online ? QStringLiteral("Online AI") : QStringLiteral("Local AI");
        // The model named in the reply body is passed in along with the configured online and
        // local models.
        const QString model = ReplyParser::modelLabel(ReplyParser::answerModel(body), online,
                                                      m_onlineModel, m_localModel);
        appendHtml(ChatHtml::reply(
            engineLabel, model,
            ReplyParser::displayHtml(parsed, manuscriptApplied, slidesApplied)));
    }

    bar->setValue(oldMaximum + 100);
    reply->deleteLater();
}

// ---- copy ------------------------------------------------------------------

QString AiHelper::lastAssistantText() const
{
    // Walks from the newest entry, so the most recent answer wins; an empty string means there is
    // no answer yet.
    for (qsizetype i = m_history.size() - 1; i >= 0; --i) {
        const QJsonObject message = m_history.at(i).toObject();
        if (message.value(QStringLiteral("role")).toString() == QLatin1String("assistant"))
            return message.value(QStringLiteral("content")).toString();
    }
    return QString();
}

void AiHelper::copyToClipboard()
{
    QString text = lastAssistantText();
    if (text.isEmpty())
        text = m_chatView->toPlainText();
    if (text.isEmpty())
        return;
    QApplication::clipboard()->setText(text);
    // The notice is appended after copying, so it is not part of the copied text.
    appendHtml(ChatHtml::copiedNotice());
}

void AiHelper::copyToSermon()
{
    QString text = lastAssistantText();
    if (text.isEmpty())
        text = m_chatView->toPlainText();
    if (text.isEmpty())
        return;
    // Sent without the applied flag, so the notice below shows whatever the receiver did.
    emit requestAppendToSermon(text);
    appendHtml(ChatHtml::sentNotice());
}

// ---- links -----------------------------------------------------------------

void AiHelper::onAnchorClicked(const QUrl& url)
{
    // A null string means the link is no Bible reference; this check runs before example links.
    const QString reference = ReplyParser::referenceFromLink(url.toString(QUrl::FullyEncoded));
    if (!reference.isNull()) {
        emit bibleReferenceClicked(reference);
        return;
    }
    const QString text = url.toString();
    if (text.startsWith(QLatin1String("example://"))) {
        m_inputEdit->setWholeText(QUrl::fromPercentEncoding(text.mid(10).toUtf8()));
        m_inputEdit->setFocus();
        m_inputEdit->moveCursor(QTextCursor::End);
    }
}

bool AiHelper::eventFilter(QObject* object, QEvent* event)
{
    if (object == m_inputEdit && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Shift+Enter falls through and inserts a line break; plain Enter sends and is consumed.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && !(key->modifiers() & Qt::ShiftModifier)) {
            sendMessage();
            return true;
        }
    } else if (object == m_chatView->viewport() && event->type() == QEvent::MouseMove) {
        auto* move = static_cast<QMouseEvent*>(event);
        const QString reference =
            ReplyParser::referenceFromLink(m_chatView->anchorAt(move->position().toPoint()));
        if (reference.isNull()) {
            QToolTip::hideText();
        } else {
            const QString preview =
                BibleManager::instance()->getVersePreview(m_currentTranslation, reference);
            // The two strings are the lookup's failure texts; on either one no tool tip shows and
            // the move passes on.
            if (preview != QLatin1String("Reference not found.")
                && preview != QLatin1String("Translation not found.")) {
                QToolTip::showText(move->globalPosition().toPoint(),
                                   ChatHtml::verseToolTip(reference, m_currentTranslation, preview),
                                   m_chatView);
                // A shown preview consumes the move, so the chat view does not handle it too.
                return true;
            }
        }
    }
    return QWidget::eventFilter(object, event);
}
