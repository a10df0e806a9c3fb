// The sync manager's account side against the test sync server: the server
// conventions, sign-up, a second computer, sign-in failures, sign-out and
// removed computers, stale replies, a hand-edited address, every account
// request failing in turn, and no secret in the log or an error text.

#include "core/logger.h"
#include "loopbackhttpserver.h"
#include "managertestsupport.h"
#include "sync/synccrypto.h"
#include "sync/syncengine.h"
#include "sync/syncmanager.h"
#include "synctestsupport.h"
#include "testenv.h"
#include "testsyncserver.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSysInfo>
#include <QtTest>

#include <sys/stat.h>

using namespace ManagerTest;
using Fault = TestSyncServer::Fault;
using FaultKind = TestSyncServer::FaultKind;

namespace {

const QString CouldntReach = QStringLiteral(
    "Couldn't reach the sync server. Check the server address and your internet connection.\n(");
const QString SignedOutReason =
    QStringLiteral("This computer was signed out of sync. Please sign in again.");
const QString HttpsText =
    QStringLiteral("The server address must start with https:// to keep your account secure.");
const QString ValidAddressText =
    QStringLiteral("Please enter a valid server address, like https://sync.quillory.invalid");

// Returns only the permission bits: st_mode is masked with 07777, which drops the file-type bits.
// A failed stat, such as for a missing path, gives -1, so a file that was never written can never
// equal 0600 or 0700 in the checks below.
int fileMode(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

QByteArray fileBytes(const QString& path)
{
    return TestEnv::readFile(path);
}

QJsonObject bodyOf(const TestSyncServer::LoggedRequest& request)
{
    // A body that is not a JSON object (empty, garbage or an array) gives an empty QJsonObject, so
    // later value() lookups return undefined values and empty strings rather than stopping the
    // test.
    return QJsonDocument::fromJson(request.body).object();
}

// Filters the server's request log on an exact method and path match and keeps log order. A path
// that carries an id must be spelled out in full. The log is cleared in init() and by explicit
// clearRequestLog calls, so the counts cover only what was sent since the last clear.
QList<TestSyncServer::LoggedRequest> requestsTo(const TestSyncServer& server,
                                                const QByteArray& method, const QString& path)
{
    QList<TestSyncServer::LoggedRequest> found;
    for (const auto& request : server.requestLog()) {
        if (request.method == method && request.path == path)
            found.append(request);
    }
    return found;
}

QByteArray tokenOf(const TestSyncServer::LoggedRequest& request)
{
    const QByteArray header = request.header("Authorization");
    // Strips the seven-byte "Bearer " prefix. A missing header or any other scheme gives an empty
    // array, so an empty result means no bearer token was sent.
    return header.startsWith("Bearer ") ? header.mid(7) : QByteArray();
}

} // namespace

// What one manager reported, in order.
class Recorder
{
public:
    // Every connection uses m_context as its context object, so the lambdas stop firing once the
    // recorder is gone, even if the manager outlives it. allFailures, when given, must outlive the
    // recorder; the tests pass m_failures so that every failed() text of the run reaches the final
    // secret check.
    explicit Recorder(SyncManager* manager, QStringList* allFailures = nullptr)
    {
        QObject::connect(manager, &SyncManager::signedIn, &m_context,
                         [this] { events.append(QStringLiteral("signedIn")); });
        QObject::connect(manager, &SyncManager::accountCreated, &m_context,
                         [this](const QString& key) {
                             recoveryKey = key;
                             events.append(QStringLiteral("accountCreated"));
                         });
        QObject::connect(manager, &SyncManager::signedOut, &m_context,
                         [this](const QString& reason) {
                             signedOutReasons.append(reason);
                             events.append(QStringLiteral("signedOut"));
                         });
        QObject::connect(manager, &SyncManager::failed, &m_context,
                         [this, allFailures](const QString& text) {
                             failures.append(text);
                             if (allFailures)
                                 allFailures->append(text);
                             events.append(QStringLiteral("failed"));
                         });
        QObject::connect(manager, &SyncManager::devicesChanged, &m_context,
                         [this](const QList<SyncDevice>& list) {
                             devices = list;
                             ++deviceLists;
                         });
        QObject::connect(manager, &SyncManager::accountInfoChanged, &m_context,
                         [this](qint64 used, qint64 quota) {
                             usedBytes = used;
                             quotaBytes = quota;
                             ++accountInfos;
                         });
    }

    // Holds only signedIn, accountCreated, signedOut and failed, in the order they were emitted.
    // Device lists and account usage are counted in their own fields, so tests can compare exact
    // event sequences without those replies getting in the way.
    QStringList events;
    QStringList failures;
    QStringList signedOutReasons;
    QString recoveryKey;
    QList<SyncDevice> devices;
    int deviceLists = 0;
    // The value -1 in either field means accountInfoChanged never arrived. The server can
    // legitimately report 0 bytes used, so 0 could not serve as that marker.
    qint64 usedBytes = -1;
    qint64 quotaBytes = -1;
    int accountInfos = 0;

private:
    // Declared after the public fields. Members are destroyed in reverse order, so this object
    // goes first and disconnects the lambdas before the fields they write to are destroyed.
    QObject m_context;
};

class TestSyncManager : public QObject
{
    Q_OBJECT

private:
    TestSyncServer m_server;
    QStringList m_failures;        // every failed() text of every test
    QList<QByteArray> m_secrets;   // what must never reach the log or an error text

    // Keeps the raw bytes plus their base64 and hex forms, because a log line or error text could
    // carry any of the three. Empty input is skipped: an empty array is contained in every text,
    // so it would make the final check fail for no reason.
    void keepSecret(const QByteArray& secret)
    {
        if (secret.isEmpty())
            return;
        m_secrets.append(secret);
        m_secrets.append(secret.toBase64());
        m_secrets.append(secret.toHex());
    }

    // Read from the account file after the manager has saved it, so call this only once sign-in
    // has settled. The token is already text and is kept as is. The data key is binary and goes
    // through keepSecret to get its encoded forms too.
    void keepAccountFileSecrets(const Computer& computer)
    {
        const QVariantMap file = readAccountFile(computer->storagePath());
        const QByteArray token = file.value(QStringLiteral("token")).toString().toUtf8();
        if (!token.isEmpty())
            m_secrets.append(token);
        keepSecret(file.value(QStringLiteral("dataKey")).toByteArray());
    }

    // Signs in with a fast account and waits for the first run to end.
    bool signInAndSettle(Computer& computer, const Account& account, Recorder& recorder)
    {
        // Waits up to 20 s for either signedIn or any failure, then returns false on a timeout.
        // After a failure, isSignedIn is false, so the function still returns false. After
        // success, waitIdle lets the first sync run after sign-in finish before the caller looks
        // at files or the server.
        computer->signIn(m_server.baseUrl(), account.email, account.password);
        if (!QTest::qWaitFor([&] { return recorder.events.contains(QStringLiteral("signedIn"))
                                          || !recorder.failures.isEmpty(); },
                             20000))
            return false;
        return computer->isSignedIn() && waitIdle(*computer.manager);
    }

    int deviceIdOf(Computer& computer)
    {
        // Yields 0 when the file has no deviceId, because toInt on a missing value gives 0. Tests
        // that need a real id check that it is greater than 0.
        return readAccountFile(computer->storagePath()).value(QStringLiteral("deviceId")).toInt();
    }

private slots:
    void initTestCase()
    {
        TestEnv::prepare();
        QVERIFY(SyncCrypto::init());
        SyncTest::bypassProxies();
        Logger::init(QStringLiteral("test"));
        QVERIFY(m_server.start());
    }

    void init()
    {
        // Runs before every test function and every data row. Clearing the faults keeps one test's
        // injected failure from hitting the next test. Clearing the log makes requestsTo and
        // requestCount start from zero.
        m_server.clearFaults();
        m_server.clearRequestLog();
    }

    void handMadeAccountFolderBecomesPrivate()
    {
        // Builds an account folder and file by hand with loose modes (0755 and 0644), then lets a
        // manager load and save it. The modes are checked only after the inner block's closing
        // brace, where the manager has been destroyed.
        const QString folder = TestEnv::sandbox() + QStringLiteral("/handmade-account");
        const QString path = folder + QStringLiteral("/sync-account.ini");
        QVERIFY(TestEnv::writeFile(path, "[General]\nautoSync=true\n"));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
        {
            SyncManager manager(folder, TestEnv::sandbox() + QStringLiteral("/handmade-data"), {},
                                SyncManager::Intervals());
            QCOMPARE(manager.storagePath(), path);
            // Toggling guarantees a change whatever the file held (here autoSync=true), so a save
            // is sure to happen and tighten the modes.
            manager.setAutoSync(!manager.autoSync()); // saves
        }
        QCOMPARE(fileMode(folder), 0700);
        QCOMPARE(fileMode(path), 0600);
    }

    // ------------------------------------------------------------ conventions

    void validatedServer_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("used");
        QTest::addColumn<QString>("error");

        QTest::newRow("trimmed, slash removed")
            << " https://sync.example.org/ " << "https://sync.example.org" << "";
        QTest::newRow("three slashes") << "https://sync.example.org///" << "https://sync.example.org" << "";
        QTest::newRow("path kept") << "https://example.org/sync/" << "https://example.org/sync" << "";
        QTest::newRow("as typed, not rewritten")
            << "HTTPS://Sync.Example.org" << "HTTPS://Sync.Example.org" << "";
        QTest::newRow("localhost") << "http://localhost" << "http://localhost" << "";
        QTest::newRow("localhost with port") << "http://localhost:8443/" << "http://localhost:8443" << "";
        QTest::newRow("127.0.0.1") << "http://127.0.0.1:8443" << "http://127.0.0.1:8443" << "";
        QTest::newRow("127.0.0.2") << "http://127.0.0.2:9000" << "http://127.0.0.2:9000" << "";
        QTest::newRow("::1 with port") << "http://[::1]:9000" << "http://[::1]:9000" << "";
        QTest::newRow("::1") << "http://[::1]" << "http://[::1]" << "";
        QTest::newRow("local network") << "http://192.168.1.5" << "" << HttpsText;
        QTest::newRow("http elsewhere") << "http://sync.example.org" << "" << HttpsText;
        QTest::newRow("any address") << "http://0.0.0.0:8443" << "" << HttpsText;
        QTest::newRow("other scheme") << "ftp://sync.example.org" << "" << ValidAddressText;
        QTest::newRow("bare host") << "sync.example.org" << "" << ValidAddressText;
        QTest::newRow("no host") << "https://" << "" << ValidAddressText;
        QTest::newRow("empty") << "   " << "" << ValidAddressText;
    }

    void validatedServer()
    {
        QFETCH(QString, typed);
        QFETCH(QString, used);
        QFETCH(QString, error);
        Computer computer = newComputer();
        // Seeded with a marker to prove that validatedServer writes the reason only when it
        // refuses an address, and leaves it alone on success.
        QString reason = QStringLiteral("untouched");
        QCOMPARE(computer->validatedServer(typed, &reason), used);
        QCOMPARE(reason, error.isEmpty() ? QStringLiteral("untouched") : error);
    }

    void deviceName_data()
    {
        // The expected name is "host (system)", or the system text alone when the host name is
        // empty, so an empty host never produces a stray leading space or empty parentheses.
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("os");
        QTest::addColumn<QString>("name");
        QTest::newRow("host and system") << "study-pc" << "Debian GNU/Linux 12 (bookworm)"
                                         << "study-pc (Debian GNU/Linux 12 (bookworm))";
        QTest::newRow("no host name") << "" << "Debian GNU/Linux 12 (bookworm)"
                                      << "Debian GNU/Linux 12 (bookworm)";
    }

    void deviceName()
    {
        QFETCH(QString, host);
        QFETCH(QString, os);
        QFETCH(QString, name);
        QCOMPARE(SyncManager::deviceName(host, os), name);
    }

    // A manager on a fresh folder is signed out, points at the default server, has autoSync on,
    // reports status Off, and has not yet written an account file.
    void firstStart()
    {
        Computer computer = newComputer();
        QCOMPARE(SyncManager::defaultServer(), QStringLiteral("https://sync.quillory.invalid"));
        QVERIFY(!computer->isSignedIn());
        QCOMPARE(computer->server(), SyncManager::defaultServer());
        QVERIFY(computer->autoSync());
        QCOMPARE(computer->status(), int(SyncStatus::Off));
        QCOMPARE(computer->statusText(), QStringLiteral("Sync off"));
        // Nothing is written until there is something to keep.
        QVERIFY(!QFile::exists(computer->storagePath()));
    }

    // Each error reply of the server, through a real request.
    void describeError_data()
    {
        // Each row is the server's reply to prelogin. Known error codes map to fixed texts
        // whatever message comes with them. An unknown code shows its message verbatim, with no %1
        // substitution and no markup handling. Bodies that are empty or not JSON fall back to the
        // network-failure text. A 302 is reported, not followed.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");

        QTest::newRow("invalid_credentials")
            << 401 << QByteArray(R"({"error":"invalid_credentials","message":"x"})")
            << "Wrong email or password.";
        QTest::newRow("email_taken") << 409 << QByteArray(R"({"error":"email_taken"})")
                                     << "An account with this email already exists. Try signing in instead.";
        QTest::newRow("account_disabled") << 403 << QByteArray(R"({"error":"account_disabled"})")
                                          << "This account has been disabled. Please contact support.";
        QTest::newRow("signup_disabled") << 403 << QByteArray(R"({"error":"signup_disabled"})")
                                         << "This server isn't accepting new accounts right now.";
        QTest::newRow("too_many_requests") << 429 << QByteArray(R"({"error":"too_many_requests"})")
                                           << "Too many attempts. Please wait a minute and try again.";
        QTest::newRow("message as it stands")
            << 418 << QByteArray(R"({"error":"teapot","message":"The server is moving, %1 <b>"})")
            << "The server is moving, %1 <b>";
        QTest::newRow("500 without body") << 500 << QByteArray() << CouldntReach;
        QTest::newRow("400 not json") << 400 << QByteArray("<html>bad</html>") << CouldntReach;
        QTest::newRow("redirect not followed") << 302 << QByteArray()
                                               << "The sync server returned an unexpected response (HTTP 302).";
        // Cut off while it arrives, whatever it would have said.
        QTest::newRow("answer past the budget")
            << 200
            << "{\"kdf_salt\":\"\",\"pad\":\"" + QByteArray(SyncManager::MaxAccountReplyBytes, 'p')
                + "\"}"
            << "The sync server sent an answer too large for this computer to read.";
    }

    void describeError()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);

        // The fault covers only POST /api/v1/prelogin. The Location header is set on every row but
        // matters only for the 302 row, where zero POSTs to /api/v1/elsewhere show the redirect
        // was not followed. Zero logins show that a failed prelogin ends the flow.
        Fault fault;
        fault.method = "POST";
        fault.pathPattern = QStringLiteral("^/api/v1/prelogin$");
        fault.status = status;
        fault.body = body;
        fault.headers = {{"Location", (m_server.baseUrl() + "/api/v1/elsewhere").toUtf8()}};
        m_server.addFault(fault);

        Computer computer = newComputer();
        Recorder recorder(computer.manager.get(), &m_failures);
        computer->signIn(m_server.baseUrl(), QStringLiteral("nobody@example.org"),
                         QStringLiteral("pw"));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.failures.size(), 1, 10000);
        const QString got = recorder.failures.first();
        // CouldntReach ends in "(", so a text exactly one character longer would be "()" with
        // nothing inside. The size check requires at least one character of network-layer text
        // between the parentheses.
        if (text == CouldntReach) {
            // The network layer's own words in parentheses.
            QVERIFY2(got.startsWith(text) && got.endsWith(QLatin1Char(')'))
                         && got.size() > text.size() + 1,
                     qPrintable(got));
        } else {
            QCOMPARE(got, text);
        }
        QVERIFY(!computer->isBusy());
        QVERIFY(recorder.signedOutReasons.isEmpty());
        QCOMPARE(requestsTo(m_server, "POST", "/api/v1/elsewhere").size(), 0);
        QCOMPARE(requestsTo(m_server, "POST", "/api/v1/login").size(), 0);
    }

    // ------------------------------------------------------------ sign-up and a second computer

    void signUpAndSecondComputer()
    {
        // The password is kept only in raw form. It is text the user typed, and the test looks for
        // it verbatim.
        const QString password = QStringLiteral("Grace & peace 2024");
        m_secrets.append(password.toUtf8());
        Computer first = newComputer();
        Recorder firstEvents(first.manager.get(), &m_failures);
        QSignalSpy busy(first.manager.get(), &SyncManager::busyChanged);

        // The server address has a trailing slash, and the email has surrounding spaces and mixed
        // case. Later checks show that the request carries the trimmed email with its case kept,
        // while the account file stores it lowercased and the server without the slash.
        first->createAccount(m_server.baseUrl() + QStringLiteral("/"),
                             QStringLiteral("  Pastor.Ann@Example.org "), password);
        // Busy is already true when createAccount returns, before any derivation or request has
        // finished.
        QVERIFY(first->isBusy());
        QTRY_VERIFY_WITH_TIMEOUT(firstEvents.events.contains(QStringLiteral("accountCreated")), 20000);
        QCOMPARE(firstEvents.events, QStringList({"signedIn", "accountCreated"}));
        QVERIFY(first->isSignedIn());
        QVERIFY(waitIdle(*first.manager));
        // The last busyChanged emission must be false, so the spy proves busy was turned off
        // again, not merely that it changed.
        QCOMPARE(busy.last().first().toBool(), false);

        // The recovery key: thirteen groups of four, and it opens the bundle.
        static const QRegularExpression groups(
            QStringLiteral("^([0-9A-HJKMNP-TV-Z]{4}-){12}[0-9A-HJKMNP-TV-Z]{4}$"));
        // Thirteen groups of four plus twelve dashes gives 52 + 12 = 64 characters. The character
        // class leaves out I, L, O and U.
        QCOMPARE(firstEvents.recoveryKey.size(), 64);
        QVERIFY2(groups.match(firstEvents.recoveryKey).hasMatch(), qPrintable(firstEvents.recoveryKey));

        // What the server received.
        const auto signups = requestsTo(m_server, "POST", "/api/v1/signup");
        QCOMPARE(signups.size(), 1);
        const QJsonObject sent = bodyOf(signups.first());
        QCOMPARE(sent.value("email").toString(), QStringLiteral("Pastor.Ann@Example.org"));
        // The server receives the auth key in base64, and it must decode to 32 bytes. It is kept
        // as a secret in raw, base64 and hex forms.
        const QByteArray authKey = QByteArray::fromBase64(sent.value("auth_key").toString().toLatin1());
        QCOMPARE(authKey.size(), 32);
        keepSecret(authKey);
        QCOMPARE(QByteArray::fromBase64(sent.value("kdf_salt").toString().toLatin1()).size(), 16);
        QCOMPARE(sent.value("kdf_params").toObject(),
                 QJsonObject({{"alg", "argon2id"}, {"t", 3}, {"m", 65536}, {"p", 1}}));
        const QByteArray bundle = QByteArray::fromBase64(sent.value("key_bundle").toString().toLatin1());
        QCOMPARE(bundle.size(), 151);
        QCOMPARE(sent.value("device_name").toString(), SyncManager::deviceName());
        QCOMPARE(signups.first().header("Content-Type"), QByteArray("application/json"));

        // The account file: eight keys, owner-only, in an owner-only folder.
        const QVariantMap file = readAccountFile(first->storagePath());
        // QVariantMap sorts its keys, so this list is in alphabetical order, not the order in
        // which they were written.
        QCOMPARE(file.keys(),
                 QStringList({"afterSignIn", "autoSync", "dataKey", "deviceId", "email", "lastSync",
                              "server", "token"}));
        QCOMPARE(file.value("server").toString(), m_server.baseUrl());
        QCOMPARE(file.value("email").toString(), QStringLiteral("pastor.ann@example.org"));
        QVERIFY(!file.value("token").toString().isEmpty());
        QVERIFY(file.value("deviceId").toInt() > 0);
        QCOMPARE(file.value("autoSync").toBool(), true);
        QVERIFY(file.value("lastSync").toDateTime().isValid()); // the first run went through
        const QByteArray dataKey = file.value("dataKey").toByteArray();
        QCOMPARE(dataKey.size(), 32);
        // QSettings writes byte-array values into ini files as "@ByteArray(...)", which shows the
        // data key is stored as binary rather than as text.
        QVERIFY(fileBytes(first->storagePath()).contains("@ByteArray("));
        QCOMPARE(fileMode(first->storagePath()), 0600);
        QCOMPARE(fileMode(first.accountDir), 0700);
        keepAccountFileSecrets(first);

        // Opening the bundle that was sent to the server with the recovery key shown to the user
        // must give exactly the stored data key, so that key can recover the data on any computer.
        QByteArray opened;
        QVERIFY(SyncCrypto::unlockKeyBundleWithRecoveryKey(
            bundle, SyncCrypto::parseRecoveryKey(firstEvents.recoveryKey), opened));
        QCOMPARE(opened, dataKey);

        // A second computer signs in with the address in another case.
        m_server.clearRequestLog();
        Computer second = newComputer();
        Recorder secondEvents(second.manager.get(), &m_failures);
        second->signIn(m_server.baseUrl(), QStringLiteral("PASTOR.ann@example.ORG"), password);
        QTRY_VERIFY_WITH_TIMEOUT(secondEvents.events.contains(QStringLiteral("signedIn")), 20000);
        QCOMPARE(secondEvents.events, QStringList({"signedIn"}));
        QVERIFY(waitIdle(*second.manager));
        keepAccountFileSecrets(second);

        const auto prelogins = requestsTo(m_server, "POST", "/api/v1/prelogin");
        const auto logins = requestsTo(m_server, "POST", "/api/v1/login");
        // The email is sent exactly as typed, with the other case, yet the auth key equals the one
        // from sign-up. The differently cased address therefore signs in to the same account with
        // the same key.
        QCOMPARE(prelogins.size(), 1);
        QCOMPARE(logins.size(), 1);
        QCOMPARE(bodyOf(prelogins.first()).value("email").toString(),
                 QStringLiteral("PASTOR.ann@example.ORG"));
        QCOMPARE(bodyOf(logins.first()).value("email").toString(),
                 QStringLiteral("PASTOR.ann@example.ORG"));
        QCOMPARE(QByteArray::fromBase64(bodyOf(logins.first()).value("auth_key").toString().toLatin1()),
                 authKey);

        const QVariantMap secondFile = readAccountFile(second->storagePath());
        const QByteArray secondKey = secondFile.value("dataKey").toByteArray();
        // Same data key but a separate session token. Both computers derive the same server name
        // for the notes file, so they read and write the same server files.
        QCOMPARE(secondKey, dataKey);
        QCOMPARE(second->email(), QStringLiteral("pastor.ann@example.org"));
        QVERIFY(secondFile.value("token").toString() != file.value("token").toString());
        const QString path = QStringLiteral("Notes/user_notes.xml");
        QCOMPARE(SyncCrypto::serverFileName(SyncCrypto::deriveSubkey(secondKey, SyncCrypto::NameKey), path),
                 SyncCrypto::serverFileName(SyncCrypto::deriveSubkey(dataKey, SyncCrypto::NameKey), path));

        // The state file name is built from the first 16 of the 64 hex characters of SHA-256 over
        // "server|lowercased email", for example "sync-state-" + 16 hex characters + ".json" in
        // the account folder.
        const QString digest = QString::fromLatin1(
            QCryptographicHash::hash((m_server.baseUrl() + "|pastor.ann@example.org").toUtf8(),
                                     QCryptographicHash::Sha256)
                .toHex()
                .left(16));
        QCOMPARE(second->syncStatePath(),
                 second.accountDir + QStringLiteral("/sync-state-") + digest + QStringLiteral(".json"));
        QVERIFY(QFile::exists(second->syncStatePath()));

        // A restart reads the same account back.
        second.restart(testIntervals());
        QVERIFY(second->isSignedIn());
        QCOMPARE(second->email(), QStringLiteral("pastor.ann@example.org"));
        QCOMPARE(second->server(), m_server.baseUrl());
        QCOMPARE(fileMode(second->storagePath()), 0600);
    }

    // ------------------------------------------------------------ sign-in failures

    void wrongPasswordSignsNothingOut()
    {
        // The computer is already signed in through a session made directly on the server. A later
        // sign-in with the wrong password must leave that session, the account file's bytes and
        // the signed-in state untouched, and must emit no signedOut.
        const Account account = newFastAccount(m_server, QStringLiteral("wrongpw@example.org"));
        Computer computer = signedInComputer(m_server, account.email, account.dataKey);
        Recorder recorder(computer.manager.get(), &m_failures);
        const QByteArray before = fileBytes(computer->storagePath());

        computer->signIn(m_server.baseUrl(), account.email, QStringLiteral("not the password"));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.failures.size(), 1, 20000);
        QCOMPARE(recorder.failures.first(), QStringLiteral("Wrong email or password."));
        QVERIFY(computer->isSignedIn());
        QVERIFY(recorder.signedOutReasons.isEmpty());
        QCOMPARE(fileBytes(computer->storagePath()), before);
        QVERIFY(!computer->isBusy());
        // The login went without this computer's token.
        const auto logins = requestsTo(m_server, "POST", "/api/v1/login");
        QCOMPARE(logins.size(), 1);
        QVERIFY(logins.first().header("Authorization").isEmpty());
    }

    void signInRefused_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("text");
        // setup picks how signInRefused prepares the account. salt12 gives a 12-byte salt, m4096
        // sets the memory parameter to 4096, disabled marks the account disabled on the server,
        // and ratelimit allows one failed login per minute.
        QTest::newRow("12-byte salt") << "salt12" << "The sync server sent unexpected account settings.";
        QTest::newRow("m=4096") << "m4096" << "The server sent unexpected password settings.";
        QTest::newRow("disabled account") << "disabled"
                                          << "This account has been disabled. Please contact support.";
        QTest::newRow("rate limited") << "ratelimit"
                                      << "Too many attempts. Please wait a minute and try again.";
    }

    void signInRefused()
    {
        QFETCH(QString, setup);
        QFETCH(QString, text);
        const QString email = setup + QStringLiteral("@example.org");
        Account account;
        // The salt12 and m4096 rows build the account directly on the server. The expected texts
        // concern the account and password settings, so the flow stops before the password plays
        // any part, and any password will do.
        if (setup == "salt12" || setup == "m4096") {
            TestSyncServer::NewAccount details;
            details.email = email;
            details.salt = setup == "salt12" ? SyncCrypto::randomBytes(12) : QByteArray();
            details.m = setup == "m4096" ? 4096 : 8192;
            details.t = 1;
            m_server.createAccount(details);
            account.email = email;
            account.password = QStringLiteral("whatever");
        } else {
            account = newFastAccount(m_server, email);
        }
        if (setup == "disabled")
            m_server.setAccountDisabled(email, true);
        // With a limit of one failure per minute, the deliberate wrong sign-in below uses up the
        // allowance, so the correct sign-in that follows is refused as too many attempts.
        if (setup == "ratelimit")
            m_server.setLoginRateLimit(1);

        Computer computer = newComputer();
        Recorder recorder(computer.manager.get(), &m_failures);
        if (setup == "ratelimit") {
            computer->signIn(m_server.baseUrl(), email, QStringLiteral("wrong"));
            QTRY_COMPARE_WITH_TIMEOUT(recorder.failures.size(), 1, 20000);
            recorder.failures.clear();
        }
        computer->signIn(m_server.baseUrl(), email, account.password);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.failures.size(), 1, 20000);
        // The default limit is restored before the QCOMPARE. A failing compare returns from the
        // test at once, and would otherwise leave the limit at one for every later test.
        m_server.setLoginRateLimit(TestSyncServer::DefaultLoginFailuresPerMinute);
        QCOMPARE(recorder.failures.first(), text);
        QVERIFY(!computer->isSignedIn());
        QVERIFY(!computer->isBusy());
        QVERIFY(!QFile::exists(computer->storagePath()));
        // A short wait followed by an unchanged count shows that no late second failed() follows
        // the first.
        QTest::qWait(100);
        QCOMPARE(recorder.failures.size(), 1);
    }

    void signUpRefused()
    {
        newFastAccount(m_server, QStringLiteral("taken@example.org"));
        Computer computer = newComputer();
        Recorder recorder(computer.manager.get(), &m_failures);

        // The address is typed in another case than the existing account and is still refused as
        // taken, so the server treats addresses without regard to case.
        computer->createAccount(m_server.baseUrl(), QStringLiteral("Taken@Example.org"),
                                QStringLiteral("pw"));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.failures.size(), 1, 20000);
        QCOMPARE(recorder.failures.first(),
                 QStringLiteral("An account with this email already exists. Try signing in instead."));

        m_server.setSignupEnabled(false);
        computer->createAccount(m_server.baseUrl(), QStringLiteral("fresh@example.org"),
                                QStringLiteral("pw"));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.failures.size(), 2, 20000);
        m_server.setSignupEnabled(true);
        QCOMPARE(recorder.failures.last(),
                 QStringLiteral("This server isn't accepting new accounts right now."));

        // A refused address: nothing is derived or sent.
        m_server.clearRequestLog();
        computer->createAccount(QStringLiteral("http://192.168.1.5"), QStringLiteral("a@b.org"),
                                QStringLiteral("pw"));
        // Checked without waiting. A refused address fails synchronously inside createAccount,
        // with no derivation and no request, as the zero request count confirms.
        QCOMPARE(recorder.failures.size(), 3);
        QCOMPARE(recorder.failures.last(), HttpsText);
        QVERIFY(!computer->isBusy());
        QVERIFY(!computer->isSignedIn());
        QVERIFY(!QFile::exists(computer->storagePath()));
        QCOMPARE(m_server.requestCount(), 0);
    }

    void foreignBundle()
    {
        const Account account = newFastAccount(m_server, QStringLiteral("bundle@example.org"));
        int ownDevice = 0;
        // A second session named "other" lets the test list the account's devices independently of
        // the computer under test. devicesBefore is the count before the failed sign-in.
        const QString otherToken = m_server.addSession(account.email, "other", &ownDevice);
        auto devices = [&] {
            return SyncTest::request("GET", m_server.baseUrl() + "/api/v1/devices", {},
                                     SyncTest::bearer(otherToken))
                .json()
                .value("devices")
                .toArray()
                .size();
        };
        const int devicesBefore = devices();

        Computer computer = newComputer();
        Recorder recorder(computer.manager.get(), &m_failures);
        m_server.clearRequestLog();
        // The next login reply carries a key bundle that cannot be opened. The manager must then
        // fail, emit no signedIn, and end the session that login just created.
        m_server.setNextLoginBundle(TestSyncServer::BundleTrick::Foreign);
        computer->signIn(m_server.baseUrl(), account.email, account.password);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.failures.size(), 1, 20000);
        QCOMPARE(recorder.failures.first(),
                 QStringLiteral("Signed in, but your encryption keys couldn't be unlocked. Please contact support."));
        QVERIFY(!computer->isSignedIn());
        QVERIFY(recorder.events.indexOf("signedIn") < 0);

        // Exactly one logout, with the session that login made: the server
        // knew the token and its computer is gone again.
        QTRY_COMPARE(requestsTo(m_server, "POST", "/api/v1/logout").size(), 1);
        QTRY_VERIFY(waitIdle(*computer.manager));
        const auto logout = requestsTo(m_server, "POST", "/api/v1/logout").first();
        QCOMPARE(logout.account, account.email);
        QCOMPARE(logout.status, 200);
        QVERIFY(!tokenOf(logout).isEmpty());
        // The device count returns to what it was, so the logout really removed the session that
        // the failed sign-in had created on the server.
        QCOMPARE(devices(), devicesBefore);
        QVERIFY(!QFile::exists(computer->storagePath()));
        QTest::qWait(100);
        QCOMPARE(recorder.failures.size(), 1);
        QVERIFY(recorder.signedOutReasons.isEmpty());
    }

    // ------------------------------------------------------------ account usage, computers, sign-out

    void accountAndDevices()
    {
        const Account account = newFastAccount(m_server, QStringLiteral("devices@example.org"));
        Computer first = newComputer();
        Computer second = newComputer();
        Recorder firstEvents(first.manager.get(), &m_failures);
        Recorder secondEvents(second.manager.get(), &m_failures);
        QVERIFY(signInAndSettle(first, account, firstEvents));
        QVERIFY(signInAndSettle(second, account, secondEvents));
        keepAccountFileSecrets(first);
        keepAccountFileSecrets(second);

        // Usage.
        TestEnv::writeFile(first.dataRoot + "/Notes/user_notes.xml", "<notes/>");
        first->syncNow();
        QVERIFY(waitIdle(*first.manager));
        first->refreshAccount();
        QTRY_COMPARE(firstEvents.accountInfos, 1);
        QCOMPARE(firstEvents.usedBytes, m_server.usedBytes(account.email));
        QVERIFY(firstEvents.usedBytes > 0);
        QCOMPARE(firstEvents.quotaBytes, TestSyncServer::DefaultQuotaBytes);

        // The list, with this computer marked.
        first->refreshDevices();
        QTRY_COMPARE(firstEvents.deviceLists, 1);
        // The account's first session (made on the server) and the two computers.
        QCOMPARE(firstEvents.devices.size(), 3);
        const int firstId = deviceIdOf(first);
        const int secondId = deviceIdOf(second);
        QStringList names;
        for (const SyncDevice& device : qAsConst(firstEvents.devices)) {
            // Only the entry with this computer's id is marked current. Both computers run on the
            // same machine, so both carry the same deviceName().
            QCOMPARE(device.current, device.id == firstId);
            QVERIFY(device.lastSeen > 0);
            if (device.id == firstId || device.id == secondId)
                names.append(device.name);
        }
        QCOMPARE(names, QStringList({SyncManager::deviceName(), SyncManager::deviceName()}));

        // Removing the other computer: its next run finds itself signed out.
        second->setAutoSync(false);
        QVERIFY(waitIdle(*second.manager));
        const QString secondState = second->syncStatePath();
        QVERIFY(QFile::exists(secondState));
        m_server.clearRequestLog();
        // Removing another computer sends exactly one DELETE for that id and then refreshes the
        // list, which is why deviceLists reaches 2.
        first->removeDevice(secondId);
        QTRY_COMPARE(firstEvents.deviceLists, 2);
        QCOMPARE(firstEvents.devices.size(), 2);
        for (const SyncDevice& device : qAsConst(firstEvents.devices))
            QVERIFY(device.id != secondId);
        QCOMPARE(requestsTo(m_server, "DELETE", QStringLiteral("/api/v1/devices/%1").arg(secondId)).size(), 1);

        second->syncNow();
        // A removed computer is signed out with the fixed reason text, and no failed() is emitted.
        // Its account file keeps server and autoSync but clears token, email, deviceId and
        // dataKey.
        QTRY_COMPARE_WITH_TIMEOUT(secondEvents.signedOutReasons.size(), 1, 20000);
        QCOMPARE(secondEvents.signedOutReasons.first(), SignedOutReason);
        QVERIFY(secondEvents.failures.isEmpty());
        QVERIFY(!second->isSignedIn());
        QVERIFY(waitIdle(*second.manager));
        // Kept for a later sign-in, which judges whether it still fits.
        QVERIFY(QFile::exists(secondState));
        QCOMPARE(second->statusText(), QStringLiteral("Sync off"));
        const QVariantMap secondFile = readAccountFile(second->storagePath());
        QCOMPARE(secondFile.value("server").toString(), m_server.baseUrl());
        QCOMPARE(secondFile.value("autoSync").toBool(), false);
        QCOMPARE(secondFile.value("token").toString(), QString());
        QCOMPARE(secondFile.value("email").toString(), QString());
        QCOMPARE(secondFile.value("deviceId").toInt(), 0);
        QVERIFY(secondFile.value("dataKey").toByteArray().isEmpty());

        // Removing this computer's own entry is a sign-out: no DELETE.
        m_server.clearRequestLog();
        const QString firstState = first->syncStatePath();
        const bool hadState = QFile::exists(firstState);
        // Removing this computer's own id takes the sign-out path at once, with an empty reason.
        // It sends a bodiless logout with no Content-Type and no DELETE.
        first->removeDevice(firstId);
        QVERIFY(!first->isSignedIn());
        QCOMPARE(firstEvents.signedOutReasons, QStringList({QString()}));
        // A sign-out keeps the state as it was.
        QCOMPARE(QFile::exists(firstState), hadState);
        QTRY_COMPARE(requestsTo(m_server, "POST", "/api/v1/logout").size(), 1);
        const auto logout = requestsTo(m_server, "POST", "/api/v1/logout").first();
        QVERIFY(logout.header("Content-Type").isEmpty());
        QVERIFY(logout.body.isEmpty());
        QCOMPARE(logout.account, account.email);
        QCOMPARE(SyncTest::countRequests(m_server, "DELETE", "/api/v1/devices"), 0);
        QVERIFY(firstEvents.failures.isEmpty());
    }

    // Signing out keeps this account's state; signing in again removes the
    // states of other accounts, and its first run deletes on the server
    // what was deleted here meanwhile instead of bringing it back.
    void signOutAndInKeepsTheState()
    {
        const Account account = newFastAccount(m_server, QStringLiteral("keeps@example.org"));
        Computer computer = newComputer();
        Recorder recorder(computer.manager.get(), &m_failures);
        // Three files are present before the first run, so the server holds three live names
        // afterwards. h.txt is deleted locally while signed out, and the second sign-in must
        // propagate that deletion rather than download the file again.
        QVERIFY(TestEnv::writeFile(computer.dataRoot + "/Sermons/h.txt", "deleted while away"));
        QVERIFY(TestEnv::writeFile(computer.dataRoot + "/Notes/n.txt", "stays"));
        QVERIFY(TestEnv::writeFile(computer.dataRoot + "/Calendar/calendar_events.json", "[]"));
        QVERIFY(signInAndSettle(computer, account, recorder));
        keepAccountFileSecrets(computer);
        QVERIFY(computer->lastSyncError().isEmpty());
        QCOMPARE(m_server.liveNames(account.email).size(), 3);
        const QString state = computer->syncStatePath();
        QVERIFY(QFile::exists(state));
        QCOMPARE(readAccountFile(computer->storagePath()).value("afterSignIn").toBool(), false);
        // The last synced text of the record store is kept beside the state.
        const QString bases = SyncEngine::basesFolder(state);
        // QDir::Hidden is included so that dot-files are counted too. Exactly one entry remains,
        // although three files were synced.
        QCOMPARE(QDir(bases).entryList(QDir::Files | QDir::Hidden).size(), 1);

        computer->signOut();
        QVERIFY(waitIdle(*computer.manager));
        QVERIFY(QFile::exists(state));
        QCOMPARE(QDir(bases).entryList(QDir::Files | QDir::Hidden).size(), 1);
        // A fake state for a different account, with its own bases folder, stands in for what
        // another account would leave behind. The sign-in below must remove both.
        const QString other = computer.accountDir + "/sync-state-0123456789abcdef.json";
        QVERIFY(TestEnv::writeFile(other, "{\"cursor\":1,\"files\":{}}"));
        const QString otherBases = SyncEngine::basesFolder(other);
        QVERIFY(TestEnv::writeFile(otherBases + "/name.hash", "another account's text"));
        QVERIFY(QFile::remove(computer.dataRoot + "/Sermons/h.txt"));

        recorder.events.clear();
        QVERIFY(signInAndSettle(computer, account, recorder));
        keepAccountFileSecrets(computer);
        QVERIFY2(computer->lastSyncError().isEmpty(), qPrintable(computer->lastSyncError()));
        // Another state goes with its kept texts; this one keeps its own.
        QVERIFY(!QFile::exists(other));
        QVERIFY(!QFileInfo::exists(otherBases));
        QVERIFY(QFile::exists(state));
        QCOMPARE(QDir(bases).entryList(QDir::Files | QDir::Hidden).size(), 1);
        QVERIFY(!QFile::exists(computer.dataRoot + "/Sermons/h.txt"));
        // Two live names remain, so the first run after signing in deleted h.txt on the server.
        // afterSignIn is false again once that run has finished.
        QCOMPARE(m_server.liveNames(account.email).size(), 2);
        QCOMPARE(readAccountFile(computer->storagePath()).value("afterSignIn").toBool(), false);
        computer->signOut();
        QVERIFY(waitIdle(*computer.manager));
    }

    void accountAnswering401SignsOut()
    {
        const Account account = newFastAccount(m_server, QStringLiteral("revoked@example.org"));
        int deviceId = 0;
        Computer computer =
            signedInComputer(m_server, account.email, account.dataKey, testIntervals(), {}, &deviceId);
        Recorder recorder(computer.manager.get(), &m_failures);
        // Auto sync is off so that no run of its own races with refreshAccount. A manual syncNow
        // creates the state file that must survive the sign-out.
        computer->setAutoSync(false);
        computer->syncNow();
        QVERIFY(waitIdle(*computer.manager));
        QVERIFY(QFile::exists(computer->syncStatePath()));
        const QString state = computer->syncStatePath();

        // After the device is revoked, the token no longer works, and the account request gets a
        // 401. That 401 must lead to a sign-out with the fixed reason, not to a failure, and it
        // must keep the state file, the server address and autoSync false.
        m_server.revokeDevice(deviceId);
        computer->refreshAccount();
        QTRY_COMPARE_WITH_TIMEOUT(recorder.signedOutReasons.size(), 1, 10000);
        QCOMPARE(recorder.signedOutReasons.first(), SignedOutReason);
        QVERIFY(recorder.failures.isEmpty());
        QVERIFY(!computer->isSignedIn());
        QVERIFY(QFile::exists(state));
        QCOMPARE(computer->server(), m_server.baseUrl());
        QCOMPARE(readAccountFile(computer->storagePath()).value("autoSync").toBool(), false);
        QVERIFY(!computer->isBusy());
    }

    // A 401 that was asked for by the account before must not sign out the
    // account after it.
    void staleReplyIsDropped()
    {
        const Account account = newFastAccount(m_server, QStringLiteral("stale@example.org"));
        Computer computer = signedInComputer(m_server, account.email, account.dataKey);
        Recorder recorder(computer.manager.get(), &m_failures);

        // The held GET /api/v1/account is sent with the first session's token. After the sign-out
        // and a new sign-in, it is released and answers 401 for a session that no longer applies.
        Fault hold;
        hold.kind = FaultKind::Hold;
        hold.method = "GET";
        hold.pathPattern = QStringLiteral("^/api/v1/account$");
        m_server.addFault(hold);
        computer->refreshAccount();
        QTRY_COMPARE(m_server.heldCount(), 1);

        computer->signOut(); // the held request's token is revoked by this
        QTRY_COMPARE(requestsTo(m_server, "POST", "/api/v1/logout").size(), 1);
        QVERIFY(signInAndSettle(computer, account, recorder));
        QVERIFY(computer->isSignedIn());
        const QByteArray fileBefore = fileBytes(computer->storagePath());

        m_server.releaseHeld();
        QTRY_COMPARE(m_server.heldCount(), 0);
        // The held request now shows status 401. The manager must drop that reply: it stays signed
        // in, records only the empty reason of the manual sign-out, shows no account info, and
        // leaves the account file's bytes unchanged.
        QTRY_COMPARE(requestsTo(m_server, "GET", "/api/v1/account").first().status, 401);
        QTRY_VERIFY(!computer->isBusy());
        QTest::qWait(100);
        QVERIFY(computer->isSignedIn());
        QCOMPARE(recorder.signedOutReasons, QStringList({QString()}));
        QVERIFY(recorder.failures.isEmpty());
        QCOMPARE(recorder.accountInfos, 0);
        QCOMPARE(fileBytes(computer->storagePath()), fileBefore);
    }

    // Busy is one flag: any reply that finishes turns it off.
    void busyIsOneFlag()
    {
        const Account account = newFastAccount(m_server, QStringLiteral("busy@example.org"));
        Computer computer = signedInComputer(m_server, account.email, account.dataKey);
        Recorder recorder(computer.manager.get(), &m_failures);
        // The account request is held so that a second request can finish while the first is still
        // open.
        Fault hold;
        hold.kind = FaultKind::Hold;
        hold.method = "GET";
        hold.pathPattern = QStringLiteral("^/api/v1/account$");
        m_server.addFault(hold);

        computer->refreshAccount();
        QTRY_COMPARE(m_server.heldCount(), 1);
        QVERIFY(computer->isBusy());
        // The device list finishing clears busy even though the account request is still held.
        // Busy is not a count of open requests, and the account reply released afterwards is still
        // applied.
        computer->refreshDevices();
        QTRY_COMPARE(recorder.deviceLists, 1);
        QVERIFY(!computer->isBusy());

        m_server.releaseHeld();
        QTRY_COMPARE(recorder.accountInfos, 1);
        QVERIFY(!computer->isBusy());
        QVERIFY(recorder.failures.isEmpty());
    }

    // An answer trickled a byte at a time never goes silent long enough for
    // the transfer time-out; the whole-request deadline ends it the same way.
    void tricklingAccountReplyEnds()
    {
        LoopbackHttpServer slow;
        QVERIFY(slow.listen());
        // Ten minutes' worth at a byte per 100 ms.
        auto trickle = LoopbackHttpServer::Response::json(200, "{" + QByteArray(6000, ' ') + "}");
        trickle.pieceSize = 1;
        trickle.pieceIntervalMs = 100;
        slow.setResponse(QStringLiteral("/api/v1/prelogin"), trickle);

        SyncManager::Intervals intervals = testIntervals();
        // A 1 s deadline for the whole request ends the trickle long before its body is complete.
        // The 60 s wait only bounds the test.
        intervals.accountRequestTimeoutMs = 1000;
        Computer computer = newComputer(intervals);
        Recorder recorder(computer.manager.get(), &m_failures);
        computer->signIn(slow.baseUrl().toString(), QStringLiteral("trickle@example.org"),
                         QStringLiteral("trickle password"));
        QTRY_VERIFY(computer->isBusy());

        QTRY_COMPARE_WITH_TIMEOUT(recorder.failures.size(), 1, 60000);
        QVERIFY2(recorder.failures.first().startsWith(CouldntReach),
                 qPrintable(recorder.failures.first()));
        QTRY_VERIFY(!computer->isBusy());
        QVERIFY(!computer->isSignedIn());
        // Exactly one prelogin and no login, so the timed-out prelogin is neither retried nor
        // followed by the next step.
        QCOMPARE(slow.requestsFor(QStringLiteral("/api/v1/prelogin")).size(), 1);
        QVERIFY(slow.requestsFor(QStringLiteral("/api/v1/login")).isEmpty());
    }

    // Closing while keys are derived waits for the derivation, and nothing
    // is sent after it.
    void shutdownDuringDerivation()
    {
        Computer computer = newComputer();
        Recorder recorder(computer.manager.get(), &m_failures);
        computer->createAccount(m_server.baseUrl(), QStringLiteral("closing@example.org"),
                                QStringLiteral("pw"));
        QVERIFY(computer->isBusy());
        // Shutdown comes while the derivation started by createAccount is still running. The 300
        // ms wait then gives any late signup request or signal time to show up, and none must.
        computer->shutdown();
        QTest::qWait(300);
        QCOMPARE(requestsTo(m_server, "POST", "/api/v1/signup").size(), 0);
        QVERIFY(!computer->isSignedIn());
        QVERIFY(recorder.events.isEmpty());
        computer.manager.reset();
    }

    // A hand-edited address that fails the check is never contacted.
    void storedAddressFailsCheck()
    {
        const Account account = newFastAccount(m_server, QStringLiteral("edited@example.org"));
        Computer computer = newComputer();
        AccountFile file;
        // Reaches this computer on Linux, but is not an address that may go
        // without https.
        file.server = QStringLiteral("http://0.0.0.0:%1").arg(m_server.port());
        file.email = account.email;
        int deviceId = 0;
        file.token = m_server.addSession(account.email, "edited", &deviceId);
        file.deviceId = deviceId;
        file.dataKey = account.dataKey;
        QVERIFY(writeAccountFile(computer->storagePath(), file));
        computer.restart(testIntervals());
        Recorder recorder(computer.manager.get(), &m_failures);
        m_server.clearRequestLog();

        QVERIFY(computer->isSignedIn());
        QCOMPARE(computer->status(), int(SyncStatus::Problem));
        QCOMPARE(computer->statusText(), QStringLiteral("Sync problem"));
        QCOMPARE(computer->statusDetail(), HttpsText + "\nClick for sync settings.");

        // These three sync triggers only set lastSyncError and start no run. The failures list
        // below holds exactly three entries, which all come from the three account requests that
        // follow.
        computer->syncNow();
        computer->localChangeMade();
        computer->appActivated();
        QCOMPARE(computer->lastSyncError(), HttpsText);
        QVERIFY(!computer->isSyncing());
        computer->refreshAccount();
        computer->refreshDevices();
        // An id that is not this computer's sends removeDevice down the DELETE path rather than
        // the sign-out path, and that path is refused without a request.
        computer->removeDevice(deviceId + 1000);
        QCOMPARE(recorder.failures, QStringList({HttpsText, HttpsText, HttpsText}));
        computer->flushBeforeExit();

        computer->signOut();
        QVERIFY(!computer->isSignedIn());
        QCOMPARE(recorder.signedOutReasons, QStringList({QString()}));
        QTest::qWait(500);
        // Not even the sign-out's logout is sent: with a refused address, nothing at all reaches
        // the server.
        QCOMPARE(m_server.requestCount(), 0);
        // The address stays for the user to correct.
        QCOMPARE(readAccountFile(computer->storagePath()).value("server").toString(), file.server);
    }

    // ------------------------------------------------------------ every request failing in turn

    void faultSweep_data()
    {
        QTest::addColumn<QString>("flow");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("kind");

        // Three requests times four fault kinds give twelve rows, each named "<path> <kind>". The
        // signup flow fails at /signup; the sign-in flow fails at either prelogin or login.
        const QList<QPair<QString, QString>> requests = {
            {"signup", "/api/v1/signup"}, {"signin", "/api/v1/prelogin"}, {"signin", "/api/v1/login"}};
        const QList<QPair<const char*, FaultKind>> kinds = {{"dropped", FaultKind::Drop},
                                                            {"500", FaultKind::Status},
                                                            {"garbage", FaultKind::Garbage},
                                                            {"too slow", FaultKind::Delay}};
        for (const auto& request : requests) {
            for (const auto& kind : kinds)
                QTest::addRow("%s %s", qPrintable(request.second), kind.first)
                    << request.first << request.second << int(kind.second);
        }
    }

    void faultSweep()
    {
        QFETCH(QString, flow);
        QFETCH(QString, path);
        QFETCH(int, kind);
        // The server keeps accounts across rows, so a row counter gives each row its own email
        // address.
        static int row = 0;
        ++row;

        SyncManager::Intervals intervals = testIntervals();
        // A 500 ms request deadline against a 5000 ms delay makes the "too slow" row end by timing
        // out.
        intervals.accountRequestTimeoutMs = 500;
        Computer computer = newComputer(intervals);
        // The computer starts signed out, with another server and autoSync false on disk. A failed
        // attempt must leave the file byte for byte, while server() already reports the newly
        // typed address.
        AccountFile before;
        before.server = QStringLiteral("https://old.example.org");
        before.autoSync = false;
        QVERIFY(writeAccountFile(computer->storagePath(), before));
        computer.restart(intervals);
        const QByteArray fileBefore = fileBytes(computer->storagePath());
        Recorder recorder(computer.manager.get(), &m_failures);
        QSignalSpy busy(computer.manager.get(), &SyncManager::busyChanged);

        const QString email = QStringLiteral("sweep%1@example.org").arg(row);
        Account account;
        if (flow == "signin") {
            account = newFastAccount(m_server, email);
        } else {
            account.email = email;
            account.password = QStringLiteral("sweep password");
        }
        auto start = [&] {
            if (flow == "signup")
                computer->createAccount(m_server.baseUrl(), account.email, account.password);
            else
                computer->signIn(m_server.baseUrl(), account.email, account.password);
        };

        Fault fault;
        fault.kind = FaultKind(kind);
        fault.method = "POST";
        fault.pathPattern = QStringLiteral("^%1$").arg(path);
        fault.delayMs = 5000;
        m_server.addFault(fault);

        start();
        QTRY_COMPARE_WITH_TIMEOUT(recorder.failures.size(), 1, 20000);
        const QString text = recorder.failures.first();
        // A garbled reply produces its own text, so only the other kinds are checked for the
        // network-failure prefix.
        if (fault.kind != FaultKind::Garbage)
            QVERIFY2(text.startsWith(CouldntReach), qPrintable(text));
        QTRY_VERIFY(!computer->isBusy());
        QCOMPARE(busy.last().first().toBool(), false);
        QTest::qWait(200);
        QCOMPARE(recorder.failures.size(), 1);
        QVERIFY(!recorder.events.contains("signedIn"));
        QVERIFY(!computer->isSignedIn());
        QCOMPARE(fileBytes(computer->storagePath()), fileBefore);
        QCOMPARE(computer->server(), m_server.baseUrl());

        // A clean second try goes through.
        m_server.clearFaults();
        start();
        QTRY_VERIFY_WITH_TIMEOUT(recorder.events.contains("signedIn"), 20000);
        QVERIFY(computer->isSignedIn());
        QCOMPARE(recorder.failures.size(), 1);
        QCOMPARE(readAccountFile(computer->storagePath()).value("email").toString(), email);
        QVERIFY(waitIdle(*computer.manager));
        keepAccountFileSecrets(computer);
    }

    // ------------------------------------------------------------ secrets

    void noSecretInLogOrErrors()
    {
        // Both lists must be non-empty so that the loop cannot pass vacuously. The milestone and
        // sign-in lines prove the log was actually written during the run.
        QVERIFY(!m_secrets.isEmpty());
        QVERIFY(!m_failures.isEmpty());
        const QByteArray log = TestEnv::readFile(Logger::getLogPath());
        QVERIFY(log.contains("[Milestone]"));
        QVERIFY(log.contains("Sync: signed in"));
        for (const QByteArray& secret : qAsConst(m_secrets)) {
            QVERIFY(!secret.isEmpty());
            QVERIFY2(!log.contains(secret), "a secret reached the log");
            for (const QString& failure : qAsConst(m_failures))
                QVERIFY2(!failure.toUtf8().contains(secret), "a secret reached an error text");
        }
    }
};

// No widgets are needed here, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(TestSyncManager)
#include "tst_syncmanager.moc"
