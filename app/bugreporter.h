#pragma once

#include "core/requestgate.h"

#include <QDialog>
#include <QPixmap>
#include <QUrl>

#include <functional>

class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class QTextEdit;

// "Report a Bug": a title, a description and an optional screenshot, filed as
// an issue on the tracker configured for this computer (the keys
// "BugReports/server", "BugReports/owner" and "BugReports/token" of
// "this-computer.ini"), with the end of the log attached. Not modal.
class BugReporter : public QDialog
{
    Q_OBJECT
public:
    explicit BugReporter(QWidget* parent = nullptr);

    // 2 light, anything else dark.
    void applyTheme(int theme);

    // Why reports cannot be sent from here (empty when they can).
    static QString setupProblem(const QString& server, const QString& owner, const QString& token);
    // The address that creates an issue.
    static QUrl issuesUrl(const QUrl& server, const QString& owner);
    // The log as the report carries it: at most its last maxBytes, starting
    // at a line, with the home folder shown as "~" and the user name hidden;
    // "Could not read debug.log" when it cannot be read.
    static QString logForReport(const QString& logPath, const QString& homePath,
                                qint64 maxBytes = MaxLogBytes);
    static QString scrubLog(const QString& text, const QString& homePath);
    // The issue's "body".
    static QString issueBody(const QString& description, const QString& logText);

    static constexpr qint64 MaxLogBytes = 1024 * 1024;
    static constexpr int RequestTimeoutMs = 30000;
    // The tracker's answer to a new issue repeats the report, log included.
    static constexpr qint64 MaxAnswerBytes = 8 * 1024 * 1024;

    // The window's reporters go away once closed and no reply is awaited.
    void setDeleteWhenDone(bool on) { m_deleteWhenDone = on; }

    // Seams for tests: how the screen is taken, and after what pause; how
    // long a request may go without data (which also sets its deadline).
    void setScreenGrabber(std::function<QPixmap()> grabber) { m_grabber = std::move(grabber); }
    void setCaptureDelayMs(int ms) { m_captureDelayMs = ms; }
    void setRequestTimeoutMs(int ms) { m_requestTimeoutMs = ms; }

    QLineEdit* titleEdit() const { return m_titleEdit; }
    QTextEdit* descriptionEdit() const { return m_descriptionEdit; }
    QPushButton* submitButton() const { return m_submitButton; }
    QPushButton* screenshotButton() const { return m_screenshotButton; }
    QLabel* screenshotLabel() const { return m_screenshotLabel; }
    QPixmap screenshot() const { return m_screenshot; }

public slots:
    void onCaptureScreenshot();
    void onSubmit();
    void uploadScreenshot(int issueNumber, const QString& token);

private:
    RequestGate::Request trackerRequest(const QUrl& url, const QString& token) const;
    void onIssueReply(QNetworkReply* reply, const QString& token);
    void onUploadReply(QNetworkReply* reply, int issueNumber);
    void enableSubmit();
    // Grey while no screenshot is attached, green once one is.
    void styleScreenshotLabel();
    void releaseIfDone();

    QLineEdit* m_titleEdit = nullptr;
    QTextEdit* m_descriptionEdit = nullptr;
    QPushButton* m_submitButton = nullptr;
    QPushButton* m_screenshotButton = nullptr;
    QLabel* m_screenshotLabel = nullptr;
    QPixmap m_screenshot;
    QNetworkAccessManager* m_network = nullptr;
    int m_requestTimeoutMs = RequestTimeoutMs;

    QUrl m_server;
    QString m_owner;
    QString m_token;
    QString m_setupProblem;
    std::function<QPixmap()> m_grabber;
    int m_theme = 1;
    int m_captureDelayMs = 500;
    int m_pendingReplies = 0;
    bool m_capturing = false;
    bool m_deleteWhenDone = false;
};
