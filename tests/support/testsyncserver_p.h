#pragma once

// Inside of TestSyncServer: the state every thread shares, and the HTTP side
// that lives on the server thread.

#include "testsyncserver.h"

#include <QHash>
#include <QMap>
#include <QMutex>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QThread>

#include <atomic>

class QTcpSocket;
class Connection;

namespace TestSyncServerDetail {

struct HttpRequest {
    QByteArray method;
    QByteArray target;          // as on the request line
    TestSyncServer::HeaderList headers;
    QByteArray body;
    qint64 bodySize = 0;
    bool bodyDiscarded = false; // longer than the server keeps; read and dropped
    QByteArray header(const QByteArray& name) const;
};

struct HttpResponse {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    TestSyncServer::HeaderList headers;
};

// What admission decided for one request.
struct Plan {
    int index = 0;
    bool dropResend = false;
    bool hasFault = false;
    TestSyncServer::Fault fault;
};

} // namespace TestSyncServerDetail

struct TestSyncServer::Shared {
    using HttpRequest = TestSyncServerDetail::HttpRequest;
    using HttpResponse = TestSyncServerDetail::HttpResponse;
    using Plan = TestSyncServerDetail::Plan;

    struct FileRec {
        qint64 version = 0;
        bool deleted = false;
        QByteArray blob;
        QByteArray digest;  // lower-case hex SHA-256 of blob
    };
    struct Account {
        QString email;      // lower case
        QByteArray authKeyHash;
        QByteArray salt;
        int t = 3;
        int m = 65536;
        QByteArray keyBundle;
        bool disabled = false;
        qint64 counter = 0;
        qint64 used = 0;
        QMap<QString, FileRec> files;
        QMap<qint64, QString> byVersion;
        QList<qint64> failedLogins;  // ms since the epoch
    };
    struct Session {
        QString email;
        int deviceId = 0;
    };
    struct Device {
        int id = 0;
        QString email;
        QString name;
        qint64 lastSeen = 0;
    };
    struct FaultState {
        Fault fault;
        QRegularExpression pattern;
        int matched = 0;
    };
    struct ResendGuard {
        QByteArray key;
        QByteArray client;
        int remaining = 0;
        qint64 untilMs = 0;
    };

    mutable QMutex mutex;
    Options options;
    bool signupEnabled = true;
    int loginLimit = DefaultLoginFailuresPerMinute;
    bool resetNext = false;
    BundleTrick bundleTrick = BundleTrick::None;
    QByteArray secret;
    QMap<QString, Account> accounts;
    QHash<QByteArray, Session> sessions;  // SHA-256 of the token
    QMap<int, Device> devices;
    int nextDeviceId = 1;
    QList<FaultState> faults;
    ResendGuard resendGuard;
    QList<LoggedRequest> log;
    int requestCounter = 0;
    Hook preReplyHook;
    Hook observer;
    std::atomic_int held{0};
    // Account files kept by takeSnapshot(), by id.
    QMap<int, Account> snapshots;
    int nextSnapshot = 1;

    // All of these expect the mutex to be held.
    Plan admit(const HttpRequest& request);
    void setLoggedStatus(int index, int status);
    void setLoggedAccount(int index, const QString& account);
    LoggedRequest loggedRequest(int index) const;
    HttpResponse handle(const HttpRequest& request, QString* account);
    void adjustDownload(const Plan& plan, const HttpRequest& request, HttpResponse& response);
    QString newSession(const QString& email, const QString& deviceName, int* deviceId);
    // Ends the device's sessions and forgets the device.
    void removeDevice(int deviceId);
    qint64 storeBlob(Account& account, const QString& name, const QByteArray& blob);
    const Session* sessionFor(const HttpRequest& request);
};

class TestSyncServer::Core : public QObject
{
    Q_OBJECT
public:
    explicit Core(Shared* shared);
    bool listen(quint16 port, QString* error);
    quint16 port() const;
    void close();
    void releaseHeld();
    void hold(Connection* connection);

private:
    Shared* m_shared;
    QTcpServer m_server;
    QList<QPointer<Connection>> m_held;
};

class TestSyncServer::Thread : public QThread
{
protected:
    void run() override;
};
