#pragma once

// What the sync tests share: plain HTTP requests for talking to a sync server
// directly, and a data root with its own engine for syncing against one.

#include "sync/syncengine.h"
#include "sync/syncpayload.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QtGlobal>
#include <QNetworkReply>
#include <QString>
#include <QStringList>

#include <memory>

namespace SyncTest {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// Tests talk to 127.0.0.1 only; no proxy from the environment may step in.
void bypassProxies();

struct Http {
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QMap<QByteArray, QByteArray> headers;  // names in lower case
    QJsonObject json() const;
};

// One blocking request through a QNetworkAccessManager of this thread.
Http request(const QByteArray& method, const QString& url, const QByteArray& body = {},
             const HeaderList& headers = {}, int timeoutMs = 15000);
HeaderList bearer(const QString& token);

QByteArray randomKey();

// Every file under a folder, relative path to content.
QMap<QString, QByteArray> readTree(const QString& folder);

} // namespace SyncTest

struct RunResult {
    bool ok = false;
    QString error;
    QStringList changedPaths;
    bool unauthorized = false;
    bool offline = false;
    QStringList progress;
    int finishedCount = 0;
};

// A data root on "one computer": its folder, state file and engine.
class TestRoot
{
public:
    TestRoot(const QString& folder, const QString& server, const QString& token,
             const QByteArray& dataKey, const QString& deviceLabel = QStringLiteral("PC-1"));

    SyncEngine& engine() { return m_engine; }
    SyncJob job() const;
    QString root() const { return m_root; }
    QString statePath() const { return m_statePath; }
    void setToken(const QString& token) { m_token = token; }
    void setNow(const QDateTime& now) { m_now = now; }
    // The next runs are the first after a sign-in, as the manager marks them.
    void setAfterSignIn(bool on) { m_afterSignIn = on; }

    // Runs the engine on this thread and collects what it reported.
    RunResult sync();

    // Files, relative to the root. write() moves the modification time on,
    // so a rewrite within the same millisecond still counts as a change.
    bool write(const QString& path, const QByteArray& bytes);
    QByteArray read(const QString& path) const;
    bool exists(const QString& path) const;
    bool remove(const QString& path);
    QString abs(const QString& path) const { return m_root + QLatin1Char('/') + path; }

    // The files that sync carries (no Cache, nothing excluded).
    QMap<QString, QByteArray> syncedFiles() const;
    // Everything under the root, Cache included.
    QMap<QString, QByteArray> allFiles() const;

    // The server's name for a path, and a sealed blob for it as this
    // account's engine would make it (the path inside may be anything).
    QString serverName(const QString& path) const;
    QByteArray sealFor(const QString& name, const QString& pathInside, const QByteArray& bytes) const;
    // The same with a lineage in the header, as a program that knows one writes it.
    QByteArray sealFor(const QString& name, const QString& pathInside, const QByteArray& bytes,
                       const PayloadLineage& lineage) const;
    QByteArray dataKey() const { return m_dataKey; }

private:
    QString m_root;
    QString m_statePath;
    QString m_server;
    QString m_token;
    QByteArray m_dataKey;
    QString m_deviceLabel;
    QDateTime m_now;
    bool m_afterSignIn = false;
    SyncEngine m_engine;
};

class TestSyncServer;

// The log lines written while it lives; each is passed on to the handler
// installed before it.
class LogLines
{
public:
    LogLines();
    ~LogLines();
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;
    int count(const QString& line) const { return int(m_lines.count(line)); }
    // The lines that begin with `start`, sorted.
    QStringList startingWith(const QString& start) const;
    void clear() { m_lines.clear(); }

private:
    static void capture(QtMsgType type, const QMessageLogContext& context, const QString& text);
    static inline QStringList* s_lines = nullptr;
    static inline QtMessageHandler s_previous = nullptr;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

// An account on a test server with its data key, and roots that sync it.
struct TestAccount {
    QString email;
    QString token;
    QByteArray dataKey;
};

namespace SyncTest {

TestAccount newAccount(TestSyncServer& server);
// A root in its own folder under the sandbox, signed in as its own device.
std::unique_ptr<TestRoot> newRoot(TestSyncServer& server, const TestAccount& account,
                                  const QString& label = QStringLiteral("PC-1"));

QJsonObject readJson(const QString& path);
bool writeJson(const QString& path, const QJsonObject& object);

// Requests of the log that match a method and a path prefix.
int countRequests(const TestSyncServer& server, const QByteArray& method, const QString& pathPrefix);

} // namespace SyncTest
