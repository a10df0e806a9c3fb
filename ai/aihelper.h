#pragma once

#include "ai/chatrequests.h"
#include "ai/memorycheck.h"
#include "scripture/wholetextedit.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QTextCursor>
#include <QWidget>

#include <utility>

class ChatBrowser;
class QBoxLayout;
class QSpacerItem;
class QCheckBox;
class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class QTextEdit;
class QTimer;
class QUrl;

// The AI study assistant's panel on the library sidebar's AI page: the state
// of the local model server, the conversation, the current tab's context, the
// question input and its buttons. Questions go to the local model server or to
// the chosen cloud provider; replies come back into the chat, and their tagged
// blocks leave it as signals for the sermon editor.
//
// Request and reply text work lives in ChatRequests, ReplyParser and ChatHtml;
// this class keeps the conversation and drives the view and the network.
class AiHelper : public QWidget
{
    Q_OBJECT
public:
    enum State {
        Stopped = 0,
        Starting = 1,
        Running = 2,
    };
    Q_ENUM(State)

    // What the local server's command line is sized for.
    using HardwareInfo = ::HardwareInfo;

    explicit AiHelper(QWidget* parent = nullptr);
    ~AiHelper() override;

    void setFontSize(int px);
    void setContextText(const QString& text);
    void setActiveCoordinate(const QString& bookName, int chapter);
    void setApiKey(const QString& key);
    void setOnlineProvider(const QString& provider);
    void setOnlineModel(const QString& model);
    void setLocalModel(const QString& fileName);
    void setAiMaxTokens(int tokens);
    // Clears the conversation every time, also when the mode is unchanged.
    void setAiMode(int mode);
    // How often setAiMode ran, so tests can tell when a conversation was
    // started afresh.
    int aiModeCalls() const { return m_aiModeCalls; }
    void setLowRamMode(bool on);
    bool lowRamMode() const;
    // 2 is light, any other code dark.
    void applyTheme(int code);

    // Ends the local model server (and a leftover of an earlier run) and
    // closes its log.
    void stopServer();

    // The computer as measured now: memory from the system probe, logical
    // processors, the graphics card from its names.
    HardwareInfo detectHardware();
    // The installed model files, absolute paths.
    QStringList localModelPaths() const;
    // Whether a start with this model may go on, asking the user when it may
    // not fit in memory; the answer may replace modelPath (and localModel)
    // with a smaller installed model.
    bool confirmModelFitsMemory(QString& modelPath, int ctxSize);
    // The low-memory notice while the server runs.
    void warnIfMemoryLowWhileRunning(double availableGB);
    bool lowMemoryWarned() const { return m_lowMemoryWarned; }
    // The once-per-run warning about too little memory for local AI shows
    // again (tests).
    static void resetHardwareWarning();
    void generateSlidesFromText(const QString& manuscript);
    void updateState(AiHelper::State s);
    void showExamples();

    // The verified original-language block for a question from the Strong's
    // lexicon beside the program (AiFolders), or "" when the question calls
    // for none or the lexicon cannot be read.
    QString getStrongsContextForQuery(const QString& question);

    // Read back what was pushed in.
    int fontSize() const { return m_fontSize; }
    QString contextText() const { return m_contextText; }
    QString activeBook() const { return m_activeBook; }
    int activeChapter() const { return m_activeChapter; }
    QString currentTranslation() const { return m_currentTranslation; }
    bool hasApiKey() const { return !m_apiKey.isEmpty(); }
    QString onlineProvider() const { return m_onlineProvider; }
    QString onlineModel() const { return m_onlineModel; }
    QString localModel() const { return m_localModel; }
    int aiMaxTokens() const { return m_aiMaxTokens; }
    int aiMode() const { return m_aiMode; }
    State state() const { return m_state; }
    QJsonArray history() const { return m_history; }
    QByteArray lastRequestBody() const { return m_lastRequestBody; }
    QString systemPrompt() const { return m_systemPrompt; }

    // The local model server's port (ChatRequests::LocalServerPort unless a
    // test moves it).
    int localServerPort() const { return m_localServerPort; }
    void setLocalServerPort(int port) { m_localServerPort = port; }
    // Wait before a busy provider is asked again (2000 ms unless a test
    // shortens it).
    void setBusyRetryDelayMs(int ms) { m_busyRetryDelayMs = ms; }
    // Silence after which a chat request is given up, for cloud providers
    // and the local server (ChatRequests' defaults unless a test shortens
    // them).
    void setTransferTimeouts(int onlineMs, int localMs)
    {
        m_onlineTransferTimeoutMs = onlineMs;
        m_localTransferTimeoutMs = localMs;
    }
    // Whole time a question may take from its first post, for cloud
    // providers and the local server (ChatRequests' defaults unless a test
    // shortens them).
    void setRequestDeadlines(int onlineMs, int localMs)
    {
        m_onlineDeadlineMs = onlineMs;
        m_localDeadlineMs = localMs;
    }

    // Widgets, for the sidebar's layout and for tests.
    ChatBrowser* chatView() const { return m_chatView; }
    QTextEdit* inputEdit() const { return m_inputEdit; }
    QPushButton* statusButton() const { return m_statusButton; }
    QLabel* statusLabel() const { return m_statusLabel; }
    QLabel* ramLabel() const { return m_ramLabel; }
    QLabel* contextLabel() const { return m_contextLabel; }
    QPushButton* sendButton() const { return m_sendButton; }
    QPushButton* copyButton() const { return m_copyButton; }
    QPushButton* copyToSermonButton() const { return m_copyToSermonButton; }
    QPushButton* clearButton() const { return m_clearButton; }
    QProcess* serverProcess() const { return m_serverProcess; }
    QTimer* memoryTimer() const { return m_memoryTimer; }

public slots:
    void setCurrentTranslation(const QString& name);
    void toggleServer();
    void sendMessage();
    void onProcessOutput();
    void onProcessError(QProcess::ProcessError error);
    void onProcessFinished(int exitCode, QProcess::ExitStatus status);
    void onReplyFinished(QNetworkReply* reply);
    void updateMemoryStats();
    void copyToClipboard();
    void copyToSermon();
    void resetChat();
    void onAnchorClicked(const QUrl& url);

    // As narrow as the widest button lets it be: the bottom buttons stack
    // when they do not fit side by side.
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

signals:
    // Receivers must be connected directly: the panel reads the context they
    // push as soon as this emission returns.
    void aiRequestingContext();
    // The two routed results: a receiver (connected directly) that took the
    // result sets *applied, so the chat says where it went; left false, the
    // chat keeps the result readable and says it was not added. "Copy to
    // Sermon" passes no flag.
    void requestAppendToSermon(const QString& text, bool* applied = nullptr);
    void bibleReferenceClicked(const QString& reference);
    void requestUpdateSermonPrep(const QMap<QString, QString>& fields, bool userAskedForPrep);
    void requestUpdateSlides(const QList<std::pair<QString, QList<QString> > >& slides,
                             bool* applied = nullptr);
    void localModelSwitched(const QString& fileName);

private:
    void styleChat();
    void recolourChat(int from, int to);
    // One request in flight: what was posted (a busy retry posts exactly
    // this again), how often it was retried, which engine answers, and the
    // chat's thinking line that stands for it.
    struct PendingRequest {
        ChatRequests::Built request;
        int retryCount = 0;
        ChatRequests::Engine engine = ChatRequests::Engine::Local;
        QTextCursor thinking;   // at the start of its line; null when none is shown
        QString question;       // the question as typed, for the reply's routing
        int generation = 0;     // the conversation it belongs to
        QDeadlineTimer deadline;     // from the first post; retries keep it
        int deadlineMs = 0;          // the deadline's length, for the message
    };

    void buildLayout();
    // Side by side when the bottom buttons fit whole, else one under another.
    void arrangeBottomRow(int width);
    void appendHtml(const QString& html);
    void scrollToBottom();
    QTextCursor appendThinkingLine();
    void removeThinkingLine(QTextCursor& thinking);
    void post(const PendingRequest& pending);
    // A question that ends without an answer: the error line, and its user
    // turn leaves the history so it is not sent again with the next one.
    void failQuestion(const PendingRequest& pending, const QString& errorHtml);
    void dropUserTurn(const QString& question);
    void applyOnlineRow();
    QString lastAssistantText() const;
    void startServer();
    void onProcessStarted();
    // Ends the server process, if any, with a grace period before the kill.
    void endServerProcess();
    // Opens the server log for this start through AppendFile.
    void openLog(const QString& logPath);
    void writeLog(const QByteArray& text);
    void closeLog();
    void maybeShowHardwareWarning();

    bool m_lowMemoryWarned = false;
    QPushButton* m_statusButton = nullptr;
    QCheckBox* m_lowRamCheck = nullptr;
    QLabel* m_statusLabel = nullptr;
    QLabel* m_ramLabel = nullptr;
    ChatBrowser* m_chatView = nullptr;
    // Wraps anywhere while it holds a run with no break point.
    WholeTextEdit* m_inputEdit = nullptr;
    QPushButton* m_sendButton = nullptr;
    QPushButton* m_copyButton = nullptr;
    QPushButton* m_copyToSermonButton = nullptr;
    QPushButton* m_clearButton = nullptr;
    QBoxLayout* m_topRow = nullptr;
    QBoxLayout* m_inputRow = nullptr;
    QBoxLayout* m_bottomRow = nullptr;
    QSpacerItem* m_bottomGap = nullptr;
    QProcess* m_serverProcess = nullptr;
    QFile m_serverLog;
    QNetworkAccessManager* m_network = nullptr;
    State m_state = Stopped;
    QJsonArray m_history;
    QString m_systemPrompt;
    QTimer* m_memoryTimer = nullptr;
    int m_aiMaxTokens = 1024;
    QString m_contextText;
    QString m_localModel;
    QString m_apiKey;
    QLabel* m_contextLabel = nullptr;
    QString m_currentTranslation = QStringLiteral("ESV");
    QString m_activeBook;
    int m_activeChapter = 0;
    int m_aiMode = 0;
    int m_aiModeCalls = 0;
    QString m_onlineProvider = QStringLiteral("gemini");
    QString m_onlineModel = QStringLiteral("gemini-3.1-pro-preview");
    QByteArray m_lastRequestBody;

    QHash<QNetworkReply*, PendingRequest> m_pending;
    int m_fontSize = 0;
    int m_theme = 1; // the theme code last applied
    bool m_themed = false; // a theme has been applied
    int m_localServerPort = ChatRequests::LocalServerPort;
    int m_busyRetryDelayMs = 2000;
    int m_onlineTransferTimeoutMs = ChatRequests::OnlineTransferTimeoutMs;
    int m_localTransferTimeoutMs = ChatRequests::LocalTransferTimeoutMs;
    int m_onlineDeadlineMs = ChatRequests::OnlineDeadlineMs;
    int m_localDeadlineMs = ChatRequests::LocalDeadlineMs;
    // Grows with every resetChat; a reply or retry of an older conversation
    // is dropped unseen.
    int m_generation = 0;

    // The server run under way: set while stopServer ends it, so that the
    // end it causes is not reported as a failure; its process id while it
    // runs; decoders that keep characters split between reads whole.
    bool m_stopRequested = false;
    qint64 m_serverPid = 0;
    QStringDecoder m_stdoutDecoder{QStringDecoder::Utf8};
    QStringDecoder m_stderrDecoder{QStringDecoder::Utf8};
    // How much of this start's output the chat has shown, and whether the
    // log has reached its size limit.
    qsizetype m_serverOutputShown = 0;
    qsizetype m_serverOutputDebugged = 0;
    bool m_serverLogFull = false;
    // The log's path was refused (a link, a FIFO): its lines go to stdout,
    // counted against the log's limit.
    bool m_serverLogToStdout = false;
    qint64 m_serverLogStdoutBytes = 0;
};
