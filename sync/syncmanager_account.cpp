// The sync manager's account side: the requests to the sync server's account
// endpoints, the server address check, and the sign-up, sign-in, sign-out,
// usage and computer-list flows.

#include "syncmanager.h"

#include "core/logger.h"
#include "core/requestgate.h"
#include "platform/threadsignalstack.h"
#include "sync/synccrypto.h"
#include "sync/syncengine.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSysInfo>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {

// These texts go out through failed() when a key thread could not derive or assemble keys. No
// detail from the crypto layer is added to them.
const char* const SignUpKeysFailedText =
    "Couldn't set up encryption keys (not enough memory?). Please try again.";
const char* const SignInKeysFailedText =
    "Couldn't process your password (not enough memory?). Please try again.";
const char* const AccountSettingsText = "The sync server sent unexpected account settings.";
// Used when the server accepted the login but the key bundle it returned could not be opened with
// the password key. The new session is ended quietly before this is reported.
const char* const BundleLockedText =
    "Signed in, but your encryption keys couldn't be unlocked. Please contact support.";

// Standard base64 as Latin-1, since its output is plain ASCII. Every binary field of a request
// body goes through this.
QString b64(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); }

// Anything that is not a string of standard base64 decodes to nothing.
QByteArray unb64(const QJsonValue& value)
{
    // A missing key reads as undefined and yields empty, like any non-string. Callers treat empty
    // as invalid: prelogin checks the salt against SaltBytes, so an empty salt fails there.
    if (!value.isString())
        return QByteArray();
    // With AbortOnBase64DecodingErrors, malformed input gives a failed result instead of a partial
    // decode, and the result then tests false.
    auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(),
                                                  QByteArray::Base64Encoding
                                                      | QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

// Applied to the password copies the key threads own and to the recovery-key text once it has been
// emitted.
void wipeText(QString& text)
{
    // Overwrites this holder's characters (a copy shared with the caller
    // detaches first and keeps its own).
    if (!text.isEmpty())
        text.fill(QChar(0));
    text.clear();
}

// Used both for a non-2xx answer with nothing better to say and, with 200, for a success reply
// that lacks its token.
QString unexpectedResponseText(int status)
{
    return QStringLiteral("The sync server returned an unexpected response (HTTP %1).").arg(status);
}

// The network layer's description may quote the request address; it never
// shows user information or a query.
QString redactedErrorString(const QNetworkReply* reply)
{
    QString text = reply->errorString();
    const QUrl url = reply->url();
    const QString full = url.toString();
    const QString redacted = url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
    if (full != redacted)
        text.replace(full, redacted);
    // The percent-encoded spelling can differ from toString(), so both forms are replaced. Each
    // replace is skipped when redaction would change nothing.
    const QString encoded = QString::fromUtf8(url.toEncoded());
    if (encoded != redacted)
        text.replace(encoded, redacted);
    return text;
}

QString describeError(int status, const QJsonObject& body, const QNetworkReply* reply)
{
    // Checked first, because a cut-off reply was never parsed and may still carry a 2xx status.
    if (replyTooLarge(reply))
        return QStringLiteral(
            "The sync server sent an answer too large for this computer to read.");
    // Known server codes map to fixed sentences. An unknown code falls through to the server's own
    // non-empty "message", then to the transport text or the status text.
    const QString code = body.value(QStringLiteral("error")).toString();
    if (code == QLatin1String("invalid_credentials"))
        return QStringLiteral("Wrong email or password.");
    if (code == QLatin1String("email_taken"))
        return QStringLiteral("An account with this email already exists. Try signing in instead.");
    if (code == QLatin1String("account_disabled"))
        return QStringLiteral("This account has been disabled. Please contact support.");
    if (code == QLatin1String("signup_disabled"))
        return QStringLiteral("This server isn't accepting new accounts right now.");
    if (code == QLatin1String("too_many_requests"))
        return QStringLiteral("Too many attempts. Please wait a minute and try again.");
    const QJsonValue message = body.value(QStringLiteral("message"));
    if (message.isString() && !message.toString().isEmpty())
        return message.toString();
    // A redirect refused at its headers is judged by its status, as before.
    const bool refused = RequestGate::outcome(reply) == RequestGate::Outcome::RedirectRefused;
    // Status 0 means no HTTP answer at all. Any network error except a refused redirect counts as
    // unreachable. A refused redirect such as a 301 ends in the unexpected-response text with its
    // status.
    if (status == 0 || (reply->error() != QNetworkReply::NoError && !refused))
        return QStringLiteral("Couldn't reach the sync server. Check the server address and your "
                              "internet connection.\n(")
            + redactedErrorString(reply) + QLatin1Char(')');
    return unexpectedResponseText(status);
}

} // namespace

// What a sign-up derives on its key thread. The GUI thread reads it only once
// the thread has finished. Every secret is wiped when the sign-up is over,
// whichever way it ended.
struct SyncManager::Result {
    // Becomes true only once a non-empty key bundle was built on the key thread.
    bool ok = false;
    QByteArray salt;
    QByteArray dataKey;
    QByteArray recoveryKey;
    QByteArray keyBundle;
    // passwordKey goes into the key bundle with the data key and recovery key; authKey is what the
    // server receives as "auth_key".
    SyncCrypto::DerivedKeys keys;
    SyncCrypto::KdfParams params;

    // Runs several times on a sign-up: on failure, in onSuccess, in onDone and from the destructor
    // when the last shared owner lets go. It wipes the salt, the data key, the recovery key and
    // both derived keys.
    void wipe()
    {
        SyncCrypto::wipe(salt);
        SyncCrypto::wipe(dataKey);
        SyncCrypto::wipe(recoveryKey);
        SyncCrypto::wipe(keys.passwordKey);
        SyncCrypto::wipe(keys.authKey);
    }
    ~Result() { wipe(); }
};

// The keys a sign-in derives from the password, wiped on every path.
struct SyncManager::SignInKeys {
    // Written on the key thread and read by the done callback only after that thread has finished.
    bool ok = false;
    SyncCrypto::DerivedKeys keys;

    void wipe()
    {
        SyncCrypto::wipe(keys.passwordKey);
        SyncCrypto::wipe(keys.authKey);
    }
    ~SignInKeys() { wipe(); }
};

// ---------------------------------------------------------------- conventions

QString SyncManager::deviceName()
{
    // The result is sent as "device_name" at sign-up and at login.
    return deviceName(QSysInfo::machineHostName(), QSysInfo::prettyProductName());
}

// Examples: ("desk", "Linux") gives "desk (Linux)", ("", "Linux") gives "Linux", and two empty
// names give an empty string.
QString SyncManager::deviceName(const QString& hostName, const QString& osName)
{
    if (hostName.isEmpty())
        return osName;
    if (osName.isEmpty())
        return hostName;
    return QStringLiteral("%1 (%2)").arg(hostName, osName);
}

QString SyncManager::validatedServer(const QString& text, QString* error) const
{
    QString address = text.trimmed();
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);

    const QUrl url(address, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    const QString host = url.host(QUrl::FullyDecoded);
    if (!url.isValid() || host.isEmpty()
        || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        if (error)
            *error = QStringLiteral("Please enter a valid server address, like ") + defaultServer();
        return QString();
    }
    const bool local = host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
        || QHostAddress(host).isLoopback();
    if (scheme == QLatin1String("http") && !local) {
        if (error)
            *error = QStringLiteral(
                "The server address must start with https:// to keep your account secure.");
        return QString();
    }
    return address;
}

// ---------------------------------------------------------------- requests

void SyncManager::request(const QByteArray& method, const QString& path, const QJsonObject& body,
                          bool authed, std::function<void(const QJsonObject&)> onSuccess)
{
    // Builds from the stored account. When the stored address was judged unusable, failed() is
    // emitted and nothing is sent.
    if (!storedServerUsable())
        return;
    Request r;
    r.method = method;
    r.server = m_server;
    r.path = path;
    r.body = body;
    // Only authed requests carry the token, and only those turn a 401 into a sign-out in send().
    if (authed)
        r.token = m_token;
    r.onSuccess = std::move(onSuccess);
    send(r);
}

bool SyncManager::storedServerUsable()
{
    // Every blocked call emits failed() again, so each refused request is reported once.
    if (m_serverError.isEmpty())
        return true;
    emit failed(m_serverError);
    return false;
}

void SyncManager::send(const Request& r)
{
    // Without a network manager the request is dropped: busy is never set and no callback runs,
    // onDone included.
    if (!m_network)
        return;
    // A reply that trickles in ends like one that went silent.
    RequestGate::Request request(
        QUrl(r.server + r.path, QUrl::TolerantMode), RequestGate::Redirects::Refuse,
        m_intervals.accountRequestTimeoutMs, RequestGate::Deadline::rate());
    request.method = r.method;
    // The JSON content type is sent even on a GET or DELETE without a body.
    request.headers.emplaceBack("Content-Type", "application/json");
    if (!r.token.isEmpty())
        request.headers.emplaceBack("Authorization", "Bearer " + r.token.toUtf8());
    if (!r.body.isEmpty())
        request.body = QJsonDocument(r.body).toJson(QJsonDocument::Compact);
    // The budget cuts the reply off while it arrives. replyTooLarge() then tells the finished
    // handler that the body must not be read.
    request.replyBudget = MaxAccountReplyBytes;
    QNetworkReply* reply = RequestGate::send(*m_network, request);
    // Every request turns busy on here and off again when its reply finishes, stale or not.
    setBusy(true);

    // finishSignIn() increments m_generation, so replies to requests sent before a newer sign-in
    // are treated as stale.
    const int generation = m_generation;
    // The Request is captured by value. Its callbacks, and the shared key holders they capture,
    // therefore live until the reply finishes.
    connect(reply, &QNetworkReply::finished, this, [this, reply, r, generation] {
        // deleteLater, because the reply is still emitting finished at this point.
        reply->deleteLater();
        setBusy(false);
        // Sent for an account that has since been signed out or replaced:
        // nothing it says may act on the current one.
        if (generation != m_generation || m_shutDown) {
            if (r.onDone)
                r.onDone();
            return;
        }

        const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const int status = statusValue.isValid() ? statusValue.toInt() : 0;
        const bool tooLarge = replyTooLarge(reply);
        const QJsonDocument document =
            tooLarge ? QJsonDocument() : QJsonDocument::fromJson(reply->readAll());
        const QJsonObject object = document.isObject() ? document.object() : QJsonObject();

        // A 2xx whose transfer broke off is no answer.
        if (!tooLarge && status >= 200 && status <= 299
            && reply->error() == QNetworkReply::NoError) {
            if (r.onSuccess)
                r.onSuccess(object);
        } else if (!r.reportFailure
                   || (r.quietWhenUnreachable
                       && (status == 0 || (status >= 502 && status <= 504)))) {
            // Nothing to report.
        } else if (!r.token.isEmpty() && status == 401) {
            // Reached only when failures are reported. A 401 on a token request signs out instead
            // of emitting failed(). A 401 without a token, such as a wrong password at login, goes
            // to describeError().
            signOutAfterRejection();
        } else {
            const QString message = describeError(status, object, reply);
            // Only the method, path and status are logged, never the body, token or server.
            qWarning().noquote() << "Sync request" << r.method << r.path << "failed with HTTP"
                                 << status;
            emit failed(message);
        }
        // onDone runs after success and after every failure branch as well, so the holders'
        // secrets are wiped whatever the outcome.
        if (r.onDone)
            r.onDone();
    });
}

void SyncManager::sendLogout(const QString& server, const QString& token)
{
    if (!m_network || token.isEmpty())
        return;
    // The wait is capped at LogoutTimeoutMs: a 30000 ms account timeout gives 10000, while a
    // test's 2000 stays 2000.
    const int timeoutMs = qMin(int(LogoutTimeoutMs), m_intervals.accountRequestTimeoutMs);
    RequestGate::Request request(
        QUrl(server + QStringLiteral("/api/v1/logout"), QUrl::TolerantMode),
        RequestGate::Redirects::Refuse, timeoutMs, RequestGate::Deadline::rate());
    request.method = QByteArrayLiteral("POST");
    request.headers.emplaceBack("Authorization", "Bearer " + token.toUtf8());
    request.replyBudget = MaxAccountReplyBytes;
    // Sent outside send(): it does not touch busy, has no generation check and reports no failure.
    QNetworkReply* reply = RequestGate::send(*m_network, request);
    // Whatever the server says, this computer is signed out already.
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

void SyncManager::startDerivation(std::function<void()> work, std::function<void()> done)
{
    // A QPointer becomes null once its thread has been deleted, so this keeps only live
    // derivations for shutdown() to wait on.
    m_derivations.removeAll(QPointer<QThread>());
    QThread* thread = createThreadWithSignalStack(std::move(work));
    // The finished thread deletes itself; the QPointer kept in m_derivations notices that.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    m_derivations.append(thread);
    // The receiver lives on the GUI thread, so done runs there after the work has finished. After
    // shutdown() it is skipped, so no flow resumes during teardown.
    connect(thread, &QThread::finished, this, [this, done] {
        if (!m_shutDown)
            done();
    });
    thread->start();
}

// ---------------------------------------------------------------- flows

QString SyncManager::takeTypedServer(const QString& serverText)
{
    QString error;
    const QString server = validatedServer(serverText, &error);
    if (server.isEmpty()) {
        emit failed(error);
        return QString();
    }
    // The next form shows the address the user chose; a signed-in account
    // keeps talking to its own server until a new sign-in replaces it.
    if (!isSignedIn()) {
        // While signed out, the typed address is stored at once, before the flow succeeds, and any
        // earlier server error is forgotten.
        m_server = server;
        m_serverError.clear();
    }
    return server;
}

void SyncManager::createAccount(const QString& serverText, const QString& emailText,
                                const QString& password)
{
    const QString server = takeTypedServer(serverText);
    if (server.isEmpty())
        return;
    const QString email = emailText.trimmed();

    // The thread, the done callback, onSuccess and onDone all share the Result. Its destructor
    // wipes it when the last owner goes.
    auto result = std::make_shared<Result>();
    Logger::setMilestone(QStringLiteral("Sync create account: generating keys (background)"));
    setBusy(true);
    startDerivation(
        [result, password = QString(password)]() mutable {
            result->salt = SyncCrypto::randomBytes(SyncCrypto::SaltBytes);
            const bool derived =
                SyncCrypto::deriveKeys(password, result->salt, result->params, result->keys);
            wipeText(password);
            if (!derived)
                return;
            result->dataKey = SyncCrypto::randomBytes(SyncCrypto::KeyBytes);
            result->recoveryKey = SyncCrypto::randomBytes(SyncCrypto::KeyBytes);
            result->keyBundle = SyncCrypto::makeKeyBundle(result->dataKey, result->keys.passwordKey,
                                                          result->recoveryKey);
            result->ok = !result->keyBundle.isEmpty();
        },
        [this, result, server, email] {
            setBusy(false);
            // Nothing is sent after a failed derivation.
            if (!result->ok) {
                result->wipe();
                emit failed(QString::fromLatin1(SignUpKeysFailedText));
                return;
            }
            Request r;
            r.method = QByteArrayLiteral("POST");
            r.server = server;
            r.path = QStringLiteral("/api/v1/signup");
            // The password itself never leaves the computer. The server receives the auth key, the
            // salt, the KDF parameters and the key bundle.
            r.body = QJsonObject{
                {QStringLiteral("email"), email},
                {QStringLiteral("auth_key"), b64(result->keys.authKey)},
                {QStringLiteral("kdf_salt"), b64(result->salt)},
                {QStringLiteral("kdf_params"), SyncCrypto::kdfParamsToJson(result->params)},
                {QStringLiteral("key_bundle"), b64(result->keyBundle)},
                {QStringLiteral("device_name"), deviceName()},
            };
            r.onSuccess = [this, result, server, email](const QJsonObject& reply) {
                // A success reply without a token is treated as an unexpected HTTP 200, and no
                // account is stored.
                if (reply.value(QStringLiteral("token")).toString().isEmpty()) {
                    emit failed(unexpectedResponseText(200));
                    return;
                }
                // Formatted before the wipe clears recoveryKey. finishSignIn() emits signedIn(),
                // so accountCreated() comes after it.
                QString recoveryText = SyncCrypto::formatRecoveryKey(result->recoveryKey);
                finishSignIn(server, email, reply, result->dataKey);
                result->wipe();
                emit accountCreated(recoveryText);
                wipeText(recoveryText);
            };
            r.onDone = [result] { result->wipe(); };
            send(r);
        });
}

void SyncManager::signIn(const QString& serverText, const QString& emailText,
                         const QString& password)
{
    const QString server = takeTypedServer(serverText);
    if (server.isEmpty())
        return;
    const QString email = emailText.trimmed();

    // Sign-in takes three steps. Prelogin fetches the salt and KDF parameters, a key thread
    // derives the keys, and login sends the auth key and returns the key bundle to open.
    Logger::setMilestone(QStringLiteral("Sync sign-in: contacting server"));
    Request prelogin;
    prelogin.method = QByteArrayLiteral("POST");
    prelogin.server = server;
    prelogin.path = QStringLiteral("/api/v1/prelogin");
    prelogin.body = QJsonObject{{QStringLiteral("email"), email}};
    prelogin.onSuccess = [this, server, email, password](const QJsonObject& reply) {
        SyncCrypto::KdfParams params;
        const QByteArray salt = unb64(reply.value(QStringLiteral("kdf_salt")));
        QString parseError;
        const bool parsed = SyncCrypto::parseKdfParams(
            reply.value(QStringLiteral("kdf_params")).toObject(), params, &parseError);
        // The salt must decode to exactly SaltBytes. parseKdfParams()'s own reason is preferred
        // over the generic text.
        if (!parsed || salt.size() != SyncCrypto::SaltBytes) {
            emit failed(parseError.isEmpty() ? QString::fromLatin1(AccountSettingsText)
                                             : parseError);
            return;
        }

        auto keys = std::make_shared<SignInKeys>();
        Logger::setMilestone(
            QStringLiteral("Sync sign-in: deriving keys from password (background)"));
        setBusy(true);
        startDerivation(
            [keys, password = QString(password), salt, params]() mutable {
                keys->ok = SyncCrypto::deriveKeys(password, salt, params, keys->keys);
                wipeText(password);
            },
            [this, keys, server, email] {
                setBusy(false);
                if (!keys->ok) {
                    keys->wipe();
                    emit failed(QString::fromLatin1(SignInKeysFailedText));
                    return;
                }
                Logger::setMilestone(QStringLiteral("Sync sign-in: signing in"));
                Request login;
                login.method = QByteArrayLiteral("POST");
                login.server = server;
                login.path = QStringLiteral("/api/v1/login");
                login.body = QJsonObject{
                    {QStringLiteral("email"), email},
                    {QStringLiteral("auth_key"), b64(keys->keys.authKey)},
                    {QStringLiteral("device_name"), deviceName()},
                };
                // The auth key is wiped as soon as it is encoded into the body. The password key
                // stays until the bundle is opened.
                SyncCrypto::wipe(keys->keys.authKey);
                login.onSuccess = [this, keys, server, email](const QJsonObject& reply) {
                    Logger::setMilestone(QStringLiteral("Sync sign-in: unlocking keys"));
                    const QString token = reply.value(QStringLiteral("token")).toString();
                    if (token.isEmpty()) {
                        keys->wipe();
                        emit failed(unexpectedResponseText(200));
                        return;
                    }
                    QByteArray dataKey;
                    // A missing or malformed bundle decodes to empty, so unlocking fails and leads
                    // to BundleLockedText.
                    const bool opened = SyncCrypto::unlockKeyBundle(
                        unb64(reply.value(QStringLiteral("key_bundle"))), keys->keys.passwordKey,
                        dataKey);
                    keys->wipe();
                    if (!opened) {
                        // The server holds a session for a computer that
                        // cannot use it: end it, quietly.
                        Request logout;
                        logout.method = QByteArrayLiteral("POST");
                        logout.server = server;
                        logout.path = QStringLiteral("/api/v1/logout");
                        logout.token = token;
                        logout.reportFailure = false;
                        send(logout);
                        emit failed(QString::fromLatin1(BundleLockedText));
                        return;
                    }
                    // finishSignIn() keeps its own copy of the data key, so the local one can be
                    // wiped right after.
                    finishSignIn(server, email, reply, dataKey);
                    SyncCrypto::wipe(dataKey);
                };
                login.onDone = [keys] { keys->wipe(); };
                send(login);
            });
    };
    send(prelogin);
}

void SyncManager::finishSignIn(const QString& server, const QString& email,
                               const QJsonObject& reply, const QByteArray& dataKey)
{
    m_server = server;
    m_serverError.clear();
    // The email is stored in lower case; the flows pass it only trimmed.
    m_email = email.toLower();
    m_token = reply.value(QStringLiteral("token")).toString();
    m_deviceId = reply.value(QStringLiteral("device_id")).toInt();
    SyncCrypto::wipe(m_dataKey);
    // Built from constData() and size(), so m_dataKey is a separate buffer from the caller's,
    // which is wiped afterwards.
    m_dataKey = QByteArray(dataKey.constData(), dataKey.size());
    // What was known of an account signed in before belongs to that account.
    m_lastSync = QDateTime();
    m_lastError.clear();
    m_offline = false;
    // Replies still pending for the previous account become stale.
    ++m_generation;
    m_afterSignIn = true;
    // Only this account's state is kept: the others' deletions are theirs.
    const QString kept = QFileInfo(syncStatePath()).fileName();
    const QStringList states = QDir(m_accountDir)
                                   .entryList({QStringLiteral("sync-state-*.json")},
                                              QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& state : states) {
        if (state != kept)
            QFile::remove(m_accountDir + QLatin1Char('/') + state);
    }
    // Each state's kept texts go with it.
    const QString keptBases = QFileInfo(SyncEngine::basesFolder(syncStatePath())).fileName();
    const QStringList bases = QDir(m_accountDir).entryList(
        {QStringLiteral("sync-state-*.bases")},
        QDir::Dirs | QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& folder : bases) {
        if (folder != keptBases)
            SyncEngine::removeBasesFolder(m_accountDir + QLatin1Char('/') + folder);
    }
    Logger::setMilestone(QStringLiteral("Sync: signed in"));
    save();
    emit signedIn();
    emit syncStatusChanged();
    // With automatic sync on, the periodic timer starts and a first run begins at once. With it
    // off, nothing runs until syncNow().
    if (m_autoSync) {
        m_periodicTimer->start();
        syncNow();
    }
}

void SyncManager::signOut()
{
    if (!isSignedIn())
        return;
    // A hand-edited address that fails the check is never contacted.
    if (m_serverError.isEmpty())
        sendLogout(m_server, m_token);
    clearLocalAccount();
    Logger::setMilestone(QStringLiteral("Sync: signed out"));
    emit signedOut(QString());
    emit syncStatusChanged();
}

void SyncManager::refreshAccount()
{
    // Failures go through failed(), and a 401 signs out.
    if (!isSignedIn())
        return;
    request(QByteArrayLiteral("GET"), QStringLiteral("/api/v1/account"), QJsonObject(), true,
            [this](const QJsonObject& reply) {
                emit accountInfoChanged(reply.value(QStringLiteral("used_bytes")).toInteger(),
                                        reply.value(QStringLiteral("quota_bytes")).toInteger());
            });
}

void SyncManager::refreshAccountAfterRun()
{
    if (!isSignedIn() || !storedServerUsable())
        return;
    Request r;
    r.method = QByteArrayLiteral("GET");
    r.server = m_server;
    r.path = QStringLiteral("/api/v1/account");
    r.token = m_token;
    // Read when the request is sent. If the last run ended offline and this refresh gets no answer
    // or a 503, nothing is reported; a 401 or 500 is still handled.
    r.quietWhenUnreachable = m_offline;
    r.onSuccess = [this](const QJsonObject& reply) {
        emit accountInfoChanged(reply.value(QStringLiteral("used_bytes")).toInteger(),
                                reply.value(QStringLiteral("quota_bytes")).toInteger());
    };
    send(r);
}

void SyncManager::refreshDevices()
{
    if (!isSignedIn())
        return;
    request(QByteArrayLiteral("GET"), QStringLiteral("/api/v1/devices"), QJsonObject(), true,
            [this](const QJsonObject& reply) {
                // Missing fields default to 0, empty or false. An entry that is not an object
                // becomes a device with id 0.
                QList<SyncDevice> devices;
                const QJsonArray list = reply.value(QStringLiteral("devices")).toArray();
                for (const QJsonValue& value : list) {
                    const QJsonObject object = value.toObject();
                    SyncDevice device;
                    device.id = object.value(QStringLiteral("id")).toInt();
                    device.name = object.value(QStringLiteral("name")).toString();
                    device.lastSeen = object.value(QStringLiteral("last_seen")).toInteger();
                    device.current = object.value(QStringLiteral("current")).toBool();
                    devices.append(device);
                }
                emit devicesChanged(devices);
            });
}

void SyncManager::removeDevice(int id)
{
    if (!isSignedIn())
        return;
    // Removing this computer goes through signOut(), which ends the session with a logout instead
    // of a DELETE.
    if (id == m_deviceId) {
        signOut();
        return;
    }
    // On success the list is fetched again, so devicesChanged() comes from that refresh.
    request(QByteArrayLiteral("DELETE"), QStringLiteral("/api/v1/devices/%1").arg(id),
            QJsonObject(), true, [this](const QJsonObject&) { refreshDevices(); });
}
