/*
 * Builds the bug-report dialog and files a report as an issue on the tracker set up for this
 * computer. The title, the trimmed description and the scrubbed end of the log go in one JSON
 * POST; only when the answer names the new issue's number is a captured screenshot sent as a
 * second, multipart POST to that issue's assets address. Setup is checked once in the constructor,
 * and a problem found there disables sending and capturing for the dialog's life. Both requests
 * are built by trackerRequest, and the reply handlers, the capture timer and releaseIfDone share
 * m_pendingReplies and m_capturing to decide when the dialog may delete itself.
 */
#include "bugreporter.h"

#include "ai/provideraddresses.h"
#include "core/appsettings.h"
#include "core/formkeys.h"
#include "core/logger.h"
#include "core/palette.h"
#include "core/preferences.h"
#include "core/prompts.h"
#include "core/requestgate.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <climits>

namespace {

const char* const kNotSetUp = "Bug reports are not set up on this computer.";
const char* const kNoScreenshotLabel = "No screenshot attached.";

// Fills the brace-named colour slots of a style template with the given theme's colours through
// Palette::fill.
QString themed(const char* styleTemplate, int theme)
{
    return Palette::fill(QString::fromLatin1(styleTemplate), theme);
}

// A reply that finished without a network or HTTP error and with a 2xx status.
bool succeeded(const QNetworkReply* reply)
{
    // A network error fails the reply even when a status code was received.
    if (reply->error() != QNetworkReply::NoError)
        return false;
    // When no HTTP status is recorded, as for a connection that never reached the server, toInt
    // gives 0, which falls outside 200..299.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status >= 200 && status < 300;
}

// Picks the reason in a fixed order: an oversized answer first, then a refused redirect by its 3xx
// status rather than its error string, then a cancelled request reported as a timeout, then any
// other network error, and last a non-2xx status.
QString failureText(const QNetworkReply* reply)
{
    if (replyTooLarge(reply))
        return QStringLiteral("the server's answer was too large to read.");
    // A redirect is refused at its headers; it is reported by its status,
    // as any other answer that is not a success.
    if (RequestGate::outcome(reply) == RequestGate::Outcome::RedirectRefused) {
        return QStringLiteral("the server answered with status %1.")
            .arg(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
    }
    if (reply->error() == QNetworkReply::OperationCanceledError)
        return QStringLiteral("the server did not answer in time.");
    if (reply->error() != QNetworkReply::NoError)
        return reply->errorString();
    return QStringLiteral("the server answered with status %1.")
        .arg(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
}

} // namespace

BugReporter::BugReporter(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Report a Bug"));
    setMinimumSize(500, 400);

    auto* layout = new QVBoxLayout(this);
    auto* titleLabel = new QLabel(QStringLiteral("Bug Title:"), this);
    layout->addWidget(titleLabel);
    m_titleEdit = new QLineEdit(this);
    m_titleEdit->setPlaceholderText(QStringLiteral("Brief summary of the issue"));
    titleLabel->setBuddy(m_titleEdit);
    layout->addWidget(m_titleEdit);
    auto* descriptionLabel = new QLabel(QStringLiteral("Description:"), this);
    layout->addWidget(descriptionLabel);
    m_descriptionEdit = new QTextEdit(this);
    m_descriptionEdit->setAcceptRichText(false);
    m_descriptionEdit->setPlaceholderText(
        QStringLiteral("Please describe what happened and how to reproduce it."));
    descriptionLabel->setBuddy(m_descriptionEdit);
    FormKeys::formField(m_descriptionEdit);
    layout->addWidget(m_descriptionEdit);
    layout->addWidget(new QLabel(
        QStringLiteral("Note: The contents of debug.log will be automatically attached."), this));

    auto* row = new QHBoxLayout;
    m_screenshotButton = new QPushButton(QStringLiteral("📸 Attach Screenshot"), this);
    row->addWidget(m_screenshotButton);
    m_screenshotLabel = new QLabel(QString::fromLatin1(kNoScreenshotLabel), this);
    m_screenshotLabel->setTextFormat(Qt::PlainText);
    row->addWidget(m_screenshotLabel);
    row->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    row->addWidget(cancel);
    m_submitButton = new QPushButton(QStringLiteral("Submit Report"), this);
    row->addWidget(m_submitButton);
    layout->addLayout(row);

    connect(m_screenshotButton, &QPushButton::clicked, this, &BugReporter::onCaptureScreenshot);
    connect(m_submitButton, &QPushButton::clicked, this, &BugReporter::onSubmit);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Closing with nothing pending deletes the dialog at once when m_deleteWhenDone is set;
    // closing while a reply is awaited leaves the deletion to that reply's handler.
    connect(this, &QDialog::finished, this, &BugReporter::releaseIfDone);
    // Only while it may be sent: the shortcut clicks it when enabled.
    FormKeys::acceptOnCtrlReturn(this, m_submitButton);

    // Owned by the dialog, so it is destroyed with it; releaseIfDone holds the deletion back while
    // replies are outstanding.
    m_network = new QNetworkAccessManager(this);

    // The tracker belongs to this computer: its settings never travel with sync.
    {
        const AppSettings::BugReportAccount account = AppSettings::bugReportAccount();
        const QString server = account.server;
        m_owner = account.owner;
        m_token = account.token;
        // m_server stays an empty QUrl unless every check passes, and onSubmit returns before
        // using it whenever a problem was found.
        m_setupProblem = setupProblem(server, m_owner, m_token);
        if (m_setupProblem.isEmpty())
            m_server = QUrl(server);
    }

    // The theme is applied before the disabled state is set, so the disabled style is already in
    // place.
    const int theme = Preferences::load().theme;
    applyTheme(theme);

    if (!m_setupProblem.isEmpty()) {
        // Nothing could be sent, so there is nothing to attach either.
        m_submitButton->setEnabled(false);
        m_submitButton->setToolTip(m_setupProblem);
        m_screenshotButton->setEnabled(false);
        m_screenshotLabel->setText(m_setupProblem);
    }
}

void BugReporter::applyTheme(int theme)
{
    // Kept so that styleScreenshotLabel, called again after each capture, uses the same theme.
    m_theme = theme;
    setStyleSheet(
        themed("QDialog { background-color: {BugReporterBackground}; color: {BugReporterText}; } "
               "QLabel { color: {BugReporterText}; } "
               "QLineEdit, QTextEdit { background-color: {BugReporterFieldBackground}; "
               "color: {BugReporterFieldText}; border: 1px solid {BugReporterFieldBorder}; }"
               "QPushButton { background-color: {ButtonBackground}; color: {ButtonText}; "
               "border: 1px solid {ButtonBorder}; padding: 5px 15px; }"
               "QPushButton:hover { background-color: {ButtonHover}; }",
               theme));
    // A disabled button must look it: not set up, or a report being sent.
    m_screenshotButton->setStyleSheet(
        themed("QPushButton { background-color: {BugReporterScreenshotButton}; "
               "color: {BugReporterScreenshotButtonText}; padding: 10px; }"
               "QPushButton:disabled { background-color: {BugReporterDisabledButton}; "
               "color: {BugReporterDisabledButtonText}; }",
               theme));
    styleScreenshotLabel();
    m_submitButton->setStyleSheet(themed(
        "QPushButton { background-color: {BugReporterSubmit}; color: {BugReporterSubmitText}; "
        "padding: 10px; font-weight: bold; }"
        "QPushButton:disabled { background-color: {BugReporterDisabledButton}; "
        "color: {BugReporterDisabledButtonText}; }",
        theme));
}

// Returns the first failing check in order: all three values present after trimming, a strictly
// parsed server with a host, an address RequestGate allows, an owner that starts with a letter or
// digit and then has only letters, digits, '.', '_' or '-' ("my.repo" passes, "-x" and "../x"
// fail), and a token of printable ASCII without blanks.
QString BugReporter::setupProblem(const QString& server, const QString& owner, const QString& token)
{
    if (server.trimmed().isEmpty() || owner.trimmed().isEmpty() || token.trimmed().isEmpty())
        return QString::fromLatin1(kNotSetUp);
    const QUrl url(server.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("The bug-report server address is not valid.");
    // The token goes with every request: never in the clear to another machine.
    if (!RequestGate::addressAllowed(url))
        return QStringLiteral("The bug-report server address is not secure (https).");
    // The account name becomes part of the request path.
    static const QRegularExpression account(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]*$"));
    if (!account.match(owner.trimmed()).hasMatch())
        return QStringLiteral("The bug-report account name is not valid.");
    static const QRegularExpression printable(QStringLiteral("^[\\x21-\\x7e]+$"));
    if (!printable.match(token.trimmed()).hasMatch())
        return QStringLiteral("The bug-report access token is not valid.");
    return QString();
}

QUrl BugReporter::issuesUrl(const QUrl& server, const QString& owner)
{
    // The owner is inserted unescaped; the constructor only sets m_server once the owner has
    // passed setupProblem's pattern.
    return ProviderAddresses::endpoint(server,
                                       QStringLiteral("/api/v1/repos/") + owner
                                           + QStringLiteral("/Quillory-Bug-Reports/issues"));
}

// First hides every "Username:" value, a double-quoted string with backslash escapes or a run of
// non-blank characters, as "(user)". Then the cleaned home path becomes "~" only where a
// separator, quote, blank, ')', ':', ';', ',' or the end follows, so with home "/home/me" the text
// "/home/me/log" becomes "~/log" while "/home/mel" is left as it is.
QString BugReporter::scrubLog(const QString& text, const QString& homePath)
{
    QString out = text;
    static const QRegularExpression user(
        QStringLiteral("Username:[ \\t]*(\"(?:[^\"\\\\\\n]|\\\\.)*\"|[^ \\t\\n]+)"));
    out.replace(user, QStringLiteral("Username: (user)"));
    QString home = QDir::cleanPath(homePath);
    // An empty or root home is skipped: replacing "/" would turn every slash into "~".
    if (!home.isEmpty() && home != QLatin1String("/")) {
        const QRegularExpression homeRule(QRegularExpression::escape(home)
                                          + QStringLiteral("(?=[/\\\\\"'\\s):;,]|$)"));
        out.replace(homeRule, QStringLiteral("~"));
    }
    return out;
}

QString BugReporter::logForReport(const QString& logPath, const QString& homePath, qint64 maxBytes)
{
    QFile file(logPath);
    if (logPath.isEmpty() || !file.open(QIODevice::ReadOnly))
        return QStringLiteral("Could not read debug.log");
    const qint64 size = file.size();
    QByteArray data;
    if (size <= maxBytes) {
        data = file.readAll();
    } else {
        // One byte more than the limit tells whether the cut falls on a line start.
        file.seek(size - maxBytes - 1);
        data = file.read(maxBytes + 1);
        const qsizetype newline = data.indexOf('\n');
        data = newline >= 0 ? data.mid(newline + 1) : QByteArray();
    }
    // Because the cut falls just after a newline, no UTF-8 character is split at the front of the
    // text.
    return scrubLog(QString::fromUtf8(data), homePath);
}

QString BugReporter::issueBody(const QString& description, const QString& logText)
{
    // Joined, not formatted: "%1" in either part stays as it is.
    return description + QStringLiteral("\n\n--- DEBUG LOG ---\n\n") + logText;
}

// Each request is a POST carrying "token <token>"; setupProblem limits the token to printable
// ASCII, so toLatin1 loses nothing. m_requestTimeoutMs is read at each call, so
// setRequestTimeoutMs affects later requests, and replyBudget caps the answer at MaxAnswerBytes.
RequestGate::Request BugReporter::trackerRequest(const QUrl& url, const QString& token) const
{
    // The token is never carried to wherever a redirect points; a request
    // that only trickles ends like a silent one.
    RequestGate::Request request(url, RequestGate::Redirects::Refuse, m_requestTimeoutMs,
                                 RequestGate::Deadline::rate());
    request.method = QByteArrayLiteral("POST");
    request.headers.emplaceBack("Authorization", "token " + token.toLatin1());
    request.replyBudget = MaxAnswerBytes;
    return request;
}

// Hides the dialog so it is not in the picture and grabs only after m_captureDelayMs; m_capturing
// keeps releaseIfDone from deleting the hidden dialog during that wait, and a test grabber
// replaces the screen grab.
void BugReporter::onCaptureScreenshot()
{
    m_capturing = true;
    hide();
    QTimer::singleShot(m_captureDelayMs, this, [this] {
        QPixmap shot;
        if (m_grabber) {
            shot = m_grabber();
        } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
            // Window id 0 grabs the whole primary screen.
            shot = screen->grabWindow(0);
        }
        // A failed capture stores a null pixmap, which drops any earlier screenshot from the
        // report.
        m_screenshot = shot;
        // Some displays (Wayland) do not let programs read the screen.
        m_screenshotLabel->setText(shot.isNull()
                                       ? QStringLiteral("Screenshot not available on this display.")
                                       : QStringLiteral("✅ Screenshot captured!"));
        styleScreenshotLabel();
        m_capturing = false;
        show();
    });
}

void BugReporter::styleScreenshotLabel()
{
    m_screenshotLabel->setStyleSheet(
        m_screenshot.isNull() ? themed("font-size: 10px; color: {BugReporterNoteText};", m_theme)
                              : themed("font-size: 10px; color: {BugReporterCaptured};", m_theme));
}

void BugReporter::onSubmit()
{
    const QString title = m_titleEdit->text().trimmed();
    const QString description = m_descriptionEdit->toPlainText().trimmed();
    // The fields are checked before the setup problem, so empty fields always get the warning.
    if (title.isEmpty() || description.isEmpty()) {
        Prompts::warning(this, QStringLiteral("Missing Information"),
                         QStringLiteral("Please provide both a title and a description."));
        return;
    }
    if (!m_setupProblem.isEmpty())
        return;

    // The button stays disabled until a failed reply re-enables it, so a second click cannot file
    // the report twice while the first is in flight.
    m_submitButton->setEnabled(false);
    m_submitButton->setText(QStringLiteral("Sending..."));

    // Read at each submit, so a retry after a failure carries the latest log.
    const QString log = logForReport(Logger::getLogPath(), QDir::homePath());
    QJsonObject issue;
    issue.insert(QStringLiteral("title"), title);
    issue.insert(QStringLiteral("body"), issueBody(description, log));

    RequestGate::Request request = trackerRequest(issuesUrl(m_server, m_owner), m_token);
    request.headers.emplaceBack("Content-Type", "application/json");
    request.body = QJsonDocument(issue).toJson(QJsonDocument::Indented);
    QNetworkReply* reply = RequestGate::send(*m_network, request);
    // Counted before the reply can finish; each handler decrements it exactly once.
    ++m_pendingReplies;
    // Copied into the closure and passed on to the upload, so the screenshot goes with the token
    // the issue was filed with.
    const QString token = m_token;
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, token] { onIssueReply(reply, token); });
}

void BugReporter::onIssueReply(QNetworkReply* reply, const QString& token)
{
    // deleteLater, not delete: the reply is still emitting finished.
    reply->deleteLater();
    --m_pendingReplies;

    // A refused redirect is an answer that names no new issue.
    if (reply->error() != QNetworkReply::NoError
        && RequestGate::outcome(reply) != RequestGate::Outcome::RedirectRefused) {
        Prompts::critical(this, QStringLiteral("Error"),
                          QStringLiteral("Failed to submit bug report: ") + failureText(reply));
        enableSubmit();
        releaseIfDone();
        return;
    }
    // Only an answer that names the new issue counts as filed.
    const QJsonDocument answer = QJsonDocument::fromJson(reply->readAll());
    // A missing or non-numeric "number" reads as 0; values outside 1..INT_MAX are refused because
    // the number is narrowed to int for the assets path. Example: {"number": 42} leads to an
    // upload to ".../issues/42/assets".
    const qint64 number =
        answer.isObject() ? answer.object().value(QStringLiteral("number")).toInteger(0) : 0;
    // A refused redirect, let through above, fails here because its status is 3xx.
    if (!succeeded(reply) || number < 1 || number > INT_MAX) {
        Prompts::critical(this, QStringLiteral("Error"),
                          QStringLiteral("Failed to submit bug report: the server's answer did "
                                         "not confirm a new issue."));
        enableSubmit();
        releaseIfDone();
        return;
    }

    if (!m_screenshot.isNull()) {
        uploadScreenshot(static_cast<int>(number), token);
        // No releaseIfDone here: uploadScreenshot has already counted its own reply, and
        // onUploadReply releases the dialog.
        return;
    }
    Prompts::information(this, QStringLiteral("Success"),
                         QStringLiteral("Bug report submitted successfully!"));
    accept();
    releaseIfDone();
}

void BugReporter::uploadScreenshot(int issueNumber, const QString& token)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The screenshot is encoded as PNG in memory; nothing is written to disk.
    m_screenshot.save(&buffer, "PNG");

    auto* multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"attachment\"; filename=\"screenshot.png\""));
    part.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("image/png"));
    part.setBody(png);
    multiPart->append(part);

    const QUrl issues = issuesUrl(m_server, m_owner);
    QUrl assets = issues;
    // Appends "/<number>/assets" to the issues path, so issue 42 gives ".../issues/42/assets".
    assets.setPath(issues.path() + QLatin1Char('/') + QString::number(issueNumber)
                   + QStringLiteral("/assets"));
    RequestGate::Request request = trackerRequest(assets, token);
    request.multiPart = multiPart;
    QNetworkReply* reply = RequestGate::send(*m_network, request);
    // The multipart must stay alive until the upload ends; parented to the reply, it is freed when
    // the reply is deleted.
    multiPart->setParent(reply);
    ++m_pendingReplies;
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, issueNumber] { onUploadReply(reply, issueNumber); });
}

void BugReporter::onUploadReply(QNetworkReply* reply, int issueNumber)
{
    reply->deleteLater();
    --m_pendingReplies;
    if (succeeded(reply)) {
        Prompts::information(this, QStringLiteral("Success"),
                             QStringLiteral("Bug report and screenshot submitted successfully!"));
    } else {
        // The issue exists: sending the form again would file it twice.
        Prompts::warning(this, QStringLiteral("Screenshot Not Attached"),
                         QStringLiteral("Issue #%1 was created, but the screenshot could not be "
                                        "attached: %2")
                             .arg(QString::number(issueNumber), failureText(reply)));
    }
    // The dialog closes whether or not the screenshot was attached.
    accept();
    releaseIfDone();
}

void BugReporter::enableSubmit()
{
    // Restores the label and the button after a failed reply so the report can be sent again.
    m_submitButton->setText(QStringLiteral("Submit Report"));
    m_submitButton->setEnabled(true);
}

void BugReporter::releaseIfDone()
{
    // Deletes only when all four conditions hold; it is called on close and at the end of every
    // reply path, so whichever of these comes last does the deletion.
    if (m_deleteWhenDone && !isVisible() && !m_capturing && m_pendingReplies == 0)
        deleteLater();
}
