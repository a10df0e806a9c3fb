/*
 * Helpers for sync engine tests: a blocking HTTP call, folder readers, TestRoot, LogLines, and
 * makers for accounts and roots on TestSyncServer. TestRoot drives one SyncEngine over its own
 * folder and state file. Its sync() connects to the engine's progress and finished signals, runs a
 * job built from its fields, and returns what those signals delivered before run() returned.
 * finishedCount shows how many finished signals arrived. LogLines swaps in a message handler that
 * records every message and still forwards it.
 */
#include "synctestsupport.h"

#include "sync/synccrypto.h"
#include "sync/syncpathrules.h"
#include "sync/syncpayload.h"
#include "testenv.h"

#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QTimer>

namespace SyncTest {

void bypassProxies()
{
    // Both the system proxy settings and any application proxy are switched off, so requests reach
    // the local test server directly.
    QNetworkProxyFactory::setUseSystemConfiguration(false);
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
}

QJsonObject Http::json() const
{
    return QJsonDocument::fromJson(body).object();
}

Http request(const QByteArray& method, const QString& url, const QByteArray& body,
             const HeaderList& headers, int timeoutMs)
{
    // One manager per thread, created on first use and reused by every later call on that thread.
    static thread_local QNetworkAccessManager* manager = nullptr;
    if (!manager)
        manager = new QNetworkAccessManager;
    QNetworkRequest req{QUrl(url)};
    // With manual redirects, a 3xx response is returned as the result instead of being followed.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // If no data moves for timeoutMs, the reply is aborted with an error, which also ends the wait
    // below.
    req.setTransferTimeout(timeoutMs);
    for (const auto& header : headers)
        req.setRawHeader(header.first, header.second);
    // An empty body uses the overload that takes no data, so no body is sent.
    QNetworkReply* reply = body.isEmpty() ? manager->sendCustomRequest(req, method)
                                          : manager->sendCustomRequest(req, method, body);
    // A reply can already be finished when it is returned, for example after an immediate failure.
    // Waiting for its finished signal would then never return.
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    Http result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.error = reply->error();
    result.body = reply->readAll();
    for (const auto& pair : reply->rawHeaderPairs())
        result.headers.insert(pair.first.toLower(), pair.second);
    delete reply;
    return result;
}

HeaderList bearer(const QString& token)
{
    return {{"Authorization", "Bearer " + token.toUtf8()}};
}

QByteArray randomKey()
{
    return SyncCrypto::randomBytes(SyncCrypto::KeyBytes);
}

QMap<QString, QByteArray> readTree(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Symbolic links are skipped, so the map holds only regular files.
        if (it.fileInfo().isSymLink())
            continue;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            files.insert(path.mid(folder.size() + 1), file.readAll());
    }
    return files;
}

} // namespace SyncTest

TestRoot::TestRoot(const QString& folder, const QString& server, const QString& token,
                   const QByteArray& dataKey, const QString& deviceLabel)
    : m_root(folder + QStringLiteral("/QLY"))
    , m_statePath(folder + QStringLiteral("/state/sync-state.json"))
    , m_server(server)
    , m_token(token)
    , m_dataKey(dataKey)
    , m_deviceLabel(deviceLabel)
{
    QDir().mkpath(m_root);
    // The engine's clock gives m_now when a test has set it, and the real current time otherwise.
    m_engine.setClock([this] { return m_now.isValid() ? m_now : QDateTime::currentDateTime(); });
}

SyncJob TestRoot::job() const
{
    SyncJob job;
    job.server = m_server;
    job.token = m_token;
    job.dataKey = m_dataKey;
    job.root = m_root;
    job.statePath = m_statePath;
    job.deviceLabel = m_deviceLabel;
    job.afterSignIn = m_afterSignIn;
    return job;
}

RunResult TestRoot::sync()
{
    RunResult result;
    QObject context;
    QObject::connect(&m_engine, &SyncEngine::progress, &context,
                     [&result](const QString& line) { result.progress.append(line); });
    QObject::connect(&m_engine, &SyncEngine::finished, &context,
                     [&result](bool ok, const QString& error, const QStringList& changed,
                               bool unauthorized, bool offline) {
                         result.ok = ok;
                         result.error = error;
                         result.changedPaths = changed;
                         result.unauthorized = unauthorized;
                         result.offline = offline;
                         ++result.finishedCount;
                     });
    m_engine.run(job());
    return result;
}

bool TestRoot::write(const QString& path, const QByteArray& bytes)
{
    // Each write sets the modification time one second later than the previous write's offset. The
    // third write in a run gets now plus 3 s, so writes made within one second still get distinct,
    // increasing times.
    static qint64 tick = 0;
    const QString file = abs(path);
    QDir().mkpath(QFileInfo(file).path());
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
        return false;
    out.setFileTime(QDateTime::currentDateTime().addMSecs(++tick * 1000),
                    QFileDevice::FileModificationTime);
    return true;
}

QByteArray TestRoot::read(const QString& path) const { return TestEnv::readFile(abs(path)); }

bool TestRoot::exists(const QString& path) const
{
    return QFileInfo::exists(abs(path));
}

bool TestRoot::remove(const QString& path)
{
    return QFile::remove(abs(path));
}

QMap<QString, QByteArray> TestRoot::syncedFiles() const
{
    QMap<QString, QByteArray> files = SyncTest::readTree(m_root);
    for (auto it = files.begin(); it != files.end();) {
        // Paths that the sync rules exclude are dropped, leaving only what the engine mirrors.
        // allFiles() keeps them.
        if (isExcludedSyncPath(it.key()))
            it = files.erase(it);
        else
            ++it;
    }
    return files;
}

QMap<QString, QByteArray> TestRoot::allFiles() const
{
    return SyncTest::readTree(m_root);
}

QString TestRoot::serverName(const QString& path) const
{
    // The name subkey is derived from the data key on each call, so the result depends only on the
    // key and the path.
    const QByteArray nameKey = SyncCrypto::deriveSubkey(m_dataKey, SyncCrypto::NameKey);
    return SyncCrypto::serverFileName(nameKey, path);
}

QByteArray TestRoot::sealFor(const QString& name, const QString& pathInside, const QByteArray& bytes) const
{
    const QByteArray contentKey = SyncCrypto::deriveSubkey(m_dataKey, SyncCrypto::ContentKey);
    // The payload packs the inner path together with the bytes. The name goes to seal as Latin-1
    // bytes, so the same bytes sealed under another name give different output.
    return SyncCrypto::seal(packPayload(pathInside, bytes), contentKey, name.toLatin1());
}

QByteArray TestRoot::sealFor(const QString& name, const QString& pathInside, const QByteArray& bytes,
                             const PayloadLineage& lineage) const
{
    const QByteArray contentKey = SyncCrypto::deriveSubkey(m_dataKey, SyncCrypto::ContentKey);
    return SyncCrypto::seal(packPayload(pathInside, bytes, lineage), contentKey, name.toLatin1());
}

#include "testsyncserver.h"

LogLines::LogLines()
{
    // The static pointers let the free capture function reach this object's list and the handler
    // it replaced. A second live LogLines repoints them to itself.
    s_lines = &m_lines;
    m_previous = qInstallMessageHandler(&LogLines::capture);
    s_previous = m_previous;
}

LogLines::~LogLines()
{
    // Puts back the handler that was in place at construction. Clearing s_lines stops capture from
    // touching the destroyed list.
    qInstallMessageHandler(m_previous);
    s_lines = nullptr;
}

QStringList LogLines::startingWith(const QString& start) const
{
    QStringList found;
    for (const QString& line : m_lines) {
        if (line.startsWith(start))
            found.append(line);
    }
    // Sorting makes the result independent of the order in which the lines arrived.
    found.sort();
    return found;
}

void LogLines::capture(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (s_lines)
        s_lines->append(text);
    // Each message is still passed to the handler that was replaced, so the usual output goes on
    // while lines are recorded.
    if (s_previous)
        s_previous(type, context, text);
}

namespace SyncTest {

TestAccount newAccount(TestSyncServer& server)
{
    static int counter = 0;
    TestAccount account;
    // Numbered addresses keep the accounts distinct within the program. The server's createAccount
    // supplies the token.
    account.email = QStringLiteral("user%1@example.org").arg(++counter);
    account.token = server.createAccount(account.email);
    account.dataKey = randomKey();
    return account;
}

std::unique_ptr<TestRoot> newRoot(TestSyncServer& server, const TestAccount& account,
                                  const QString& label)
{
    static int counter = 0;
    const QString folder = TestEnv::home() + QStringLiteral("/computer%1").arg(++counter);
    // Each root signs in with a session of its own, named by its device label, under the shared
    // account.
    const QString token = server.addSession(account.email, label);
    return std::make_unique<TestRoot>(folder, server.baseUrl(), token, account.dataKey, label);
}

QJsonObject readJson(const QString& path)
{
    return QJsonDocument::fromJson(TestEnv::readFile(path)).object();
}

bool writeJson(const QString& path, const QJsonObject& object)
{
    return TestEnv::writeFile(path, QJsonDocument(object).toJson());
}

int countRequests(const TestSyncServer& server, const QByteArray& method, const QString& pathPrefix)
{
    int count = 0;
    for (const auto& request : server.requestLog()) {
        // Only the method and a path prefix are compared, so query strings and longer paths under
        // the prefix also count.
        if (request.method == method && request.path.startsWith(pathPrefix))
            ++count;
    }
    return count;
}

} // namespace SyncTest
