// Sync speed: 1,000 small files (1-4 KiB, fixed seed) synced through an
// in-process test server, each run compared with the least work the same
// transfer needs (sealing plus bare PUTs; bare GETs plus opening and saving;
// for changed files downloaded over the old ones, bare GETs plus opening,
// one copy of the old file and one write each; the engine also reads each
// old file again right before replacing it, to see it unchanged).
//
// Prints "sync upload ratio: X.XX", "sync download ratio: X.XX", "sync
// replace ratio: X.XX" and the time of an unchanged rerun. The ratios should
// stay at 2.0 or below.

#include "benchutil.h"

#include "sync/synccrypto.h"
#include "sync/syncengine.h"
#include "sync/syncpayload.h"
#include "testsyncserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>

namespace {

constexpr int FileCount = 1000;
constexpr int Trials = 3;

struct Sample {
    QString path;
    QByteArray bytes;
};

QList<Sample> makeFiles()
{
    QRandomGenerator random(20240331);
    QList<Sample> files;
    for (int i = 0; i < FileCount; ++i) {
        Sample s;
        s.path = QStringLiteral("Folder%1/file%2.txt").arg(i % 10).arg(i, 4, 10, QLatin1Char('0'));
        s.bytes.resize(1024 + int(random.bounded(3 * 1024 + 1)));
        for (char& c : s.bytes)
            c = char('a' + random.bounded(26));
        files.append(s);
    }
    return files;
}

bool writeTree(const QString& root, const QList<Sample>& files)
{
    for (const Sample& s : files) {
        const QString path = root + QLatin1Char('/') + s.path;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(s.bytes) != s.bytes.size())
            return false;
    }
    return true;
}

// Sends one request and waits for it in a local event loop, as the engine does.
QNetworkReply* send(QNetworkAccessManager& manager, QNetworkRequest request, const QByteArray& verb,
                    const QByteArray& body)
{
    QNetworkReply* reply = body.isEmpty() ? manager.sendCustomRequest(request, verb)
                                          : manager.sendCustomRequest(request, verb, body);
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return reply;
}

struct Account {
    QString email;
    QString token;
    QByteArray dataKey;
};

Account newAccount(TestSyncServer& server)
{
    static int counter = 0;
    Account a;
    a.email = QStringLiteral("bench%1@example.org").arg(++counter);
    a.token = server.createAccount(a.email);
    a.dataKey = SyncCrypto::randomBytes(SyncCrypto::KeyBytes);
    return a;
}

qint64 runEngine(const QString& server, const Account& account, const QString& root,
                 const QString& state, bool* ok)
{
    SyncEngine engine;
    SyncJob job;
    job.server = server;
    job.token = account.token;
    job.dataKey = account.dataKey;
    job.root = root;
    job.statePath = state;
    job.deviceLabel = QStringLiteral("bench");
    QString error;
    QObject::connect(&engine, &SyncEngine::finished,
                     [ok, &error](bool success, const QString& text) {
                         *ok = success;
                         error = text;
                     });
    QElapsedTimer timer;
    timer.start();
    engine.run(job);
    const qint64 ns = timer.nsecsElapsed();
    if (!*ok)
        std::fprintf(stderr, "sync run failed: %s\n", qPrintable(error));
    return ns;
}

// Sealing the payloads and PUTting them one after the other.
qint64 uploadFloor(const QString& server, const Account& account, const QList<Sample>& files)
{
    const QByteArray nameKey = SyncCrypto::deriveSubkey(account.dataKey, SyncCrypto::NameKey);
    const QByteArray contentKey = SyncCrypto::deriveSubkey(account.dataKey, SyncCrypto::ContentKey);
    QNetworkAccessManager manager;
    QElapsedTimer timer;
    timer.start();
    for (const Sample& s : files) {
        const QString name = SyncCrypto::serverFileName(nameKey, s.path);
        const QByteArray sealed = SyncCrypto::seal(packPayload(s.path, s.bytes), contentKey, name.toLatin1());
        QNetworkRequest request(QUrl(server + QStringLiteral("/api/v1/files/") + name));
        request.setRawHeader("Authorization", "Bearer " + account.token.toUtf8());
        request.setRawHeader("X-Base-Version", "0");
        request.setRawHeader("X-Content-SHA256", sha256Hex(sealed).toLatin1());
        request.setRawHeader("Content-Type", "application/octet-stream");
        QNetworkReply* reply = send(manager, request, "PUT", sealed);
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
            std::fprintf(stderr, "floor PUT failed\n");
        delete reply;
    }
    return timer.nsecsElapsed();
}

// The same files with new content (and a new size, so that no run takes
// them for unchanged).
QList<Sample> changedFiles(const QList<Sample>& files)
{
    QList<Sample> changed = files;
    for (Sample& s : changed)
        s.bytes.append("\nchanged");
    return changed;
}

// Stores the files as new versions of an account's blobs, without a request.
void storeBlobs(TestSyncServer& server, const Account& account, const QList<Sample>& files)
{
    const QByteArray nameKey = SyncCrypto::deriveSubkey(account.dataKey, SyncCrypto::NameKey);
    const QByteArray contentKey = SyncCrypto::deriveSubkey(account.dataKey, SyncCrypto::ContentKey);
    for (const Sample& s : files) {
        const QString name = SyncCrypto::serverFileName(nameKey, s.path);
        server.putBlob(account.email, name,
                       SyncCrypto::seal(packPayload(s.path, s.bytes), contentKey, name.toLatin1()));
    }
}

// GETting the blobs, opening them and saving each file; with a copies
// folder, each file there is first copied into it.
qint64 downloadFloor(const QString& server, const Account& account, const QList<Sample>& files,
                     const QString& folder, const QString& copies = QString())
{
    const QByteArray nameKey = SyncCrypto::deriveSubkey(account.dataKey, SyncCrypto::NameKey);
    const QByteArray contentKey = SyncCrypto::deriveSubkey(account.dataKey, SyncCrypto::ContentKey);
    QStringList names;
    for (const Sample& s : files)
        names.append(SyncCrypto::serverFileName(nameKey, s.path));
    QNetworkAccessManager manager;
    QElapsedTimer timer;
    timer.start();
    for (const QString& name : names) {
        QNetworkRequest request(QUrl(server + QStringLiteral("/api/v1/files/") + name));
        request.setRawHeader("Authorization", "Bearer " + account.token.toUtf8());
        QNetworkReply* reply = send(manager, request, "GET", QByteArray());
        const QByteArray blob = reply->readAll();
        delete reply;
        QByteArray payload;
        QString path;
        QByteArray bytes;
        if (!SyncCrypto::open(blob, contentKey, payload, name.toLatin1()) || !unpackPayload(payload, path, bytes)) {
            std::fprintf(stderr, "floor GET could not open a blob\n");
            continue;
        }
        const QString target = folder + QLatin1Char('/') + path;
        QDir().mkpath(QFileInfo(target).path());
        if (!copies.isEmpty()) {
            const QString copy = copies + QLatin1Char('/') + path;
            QDir().mkpath(QFileInfo(copy).path());
            if (!QFile::copy(target, copy))
                std::fprintf(stderr, "floor could not copy a file\n");
        }
        QSaveFile file(target);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            std::fprintf(stderr, "floor could not save a file\n");
    }
    return timer.nsecsElapsed();
}

// Each timed step starts with nothing waiting to be written, so none is
// charged for the disk work of the one before (writing the sample files
// above all).
void settleDisk()
{
    ::sync();
}

double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QNetworkProxyFactory::setUseSystemConfiguration(false);
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    if (!SyncCrypto::init()) {
        std::fprintf(stderr, "libsodium failed to initialize\n");
        return 1;
    }
    TestSyncServer server;
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "test server: %s\n", qPrintable(error));
        return 1;
    }
    const QString base = server.baseUrl();
    const QList<Sample> files = makeFiles();
    QTemporaryDir temp;

    // Each trial pairs a run with its floor, one right after the other, so a
    // burst of load on a shared machine hits both; the median trial counts.
    QList<double> uploadRatios, downloadRatios, replaceRatios, reruns;
    const QList<Sample> changed = changedFiles(files);
    for (int trial = 0; trial < Trials; ++trial) {
        const QString dir = temp.path() + QStringLiteral("/trial%1").arg(trial);
        const Account synced = newAccount(server);
        const Account floor = newAccount(server);

        bool ok = false;
        if (!writeTree(dir + "/A", files))
            return 1;
        settleDisk();
        const qint64 upload = runEngine(base, synced, dir + "/A", dir + "/stateA.json", &ok);
        if (!ok)
            return 1;
        settleDisk();
        const qint64 upFloor = uploadFloor(base, floor, files);

        settleDisk();
        const qint64 download = runEngine(base, synced, dir + "/B", dir + "/stateB.json", &ok);
        if (!ok)
            return 1;
        settleDisk();
        const qint64 downFloor = downloadFloor(base, floor, files, dir + "/floorB");

        settleDisk();
        const qint64 rerun = runEngine(base, synced, dir + "/A", dir + "/stateA.json", &ok);
        if (!ok)
            return 1;

        // Every file changes on A; B downloads them over its own copies,
        // keeping each old one in the cache.
        if (!writeTree(dir + "/A", changed))
            return 1;
        runEngine(base, synced, dir + "/A", dir + "/stateA.json", &ok);
        if (!ok)
            return 1;
        storeBlobs(server, floor, changed);
        settleDisk();
        const qint64 replace = runEngine(base, synced, dir + "/B", dir + "/stateB.json", &ok);
        if (!ok)
            return 1;
        settleDisk();
        const qint64 replaceFloor =
            downloadFloor(base, floor, changed, dir + "/floorB", dir + "/floorB-copies");
        if (!QFile::exists(dir + "/B/" + files.first().path)
            || QDir(dir + "/B/Cache/replaced-by-sync")
                    .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                    .size()
                != 1)
            std::fprintf(stderr, "the replace run kept no copies\n");

        std::printf("trial %d: upload %.1f ms (floor %.1f ms), download %.1f ms (floor %.1f ms), "
                    "replace %.1f ms (floor %.1f ms), unchanged rerun %.1f ms\n",
                    trial + 1, ms(upload), ms(upFloor), ms(download), ms(downFloor), ms(replace),
                    ms(replaceFloor), ms(rerun));
        std::fflush(stdout);
        uploadRatios.append(double(upload) / double(upFloor));
        downloadRatios.append(double(download) / double(downFloor));
        replaceRatios.append(double(replace) / double(replaceFloor));
        reruns.append(ms(rerun));
    }

    std::printf("sync upload ratio: %.2f\n", median(uploadRatios));
    std::printf("sync download ratio: %.2f\n", median(downloadRatios));
    std::printf("sync replace ratio: %.2f\n", median(replaceRatios));
    std::printf("unchanged rerun of %d files: %.1f ms\n", FileCount, median(reruns));
    std::fflush(stdout);
    server.stop();
    return 0;
}
