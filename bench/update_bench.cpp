// Measures a 64 MiB update download through UpdateManager (hash, write,
// verify, rename) against a floor that does the same essential work without
// it: a bare GET whose bytes are hashed with SHA-256 and written to a file.
// The file comes from a loopback server in a child process (this program
// started with --serve), so the server's buffers are not counted.
//
// Passes when the time ratio is at most 1.5 and the peak resident memory
// grows by at most 32 MiB during the download.
//
// Usage: update_bench [--runs N]
#include "benchutil.h"

#include "app/updatemanager.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

// 64 MiB served as 64 blocks of 1 MiB. kServerQueue caps how much a connection may have waiting in
// its socket before more is queued: at 3.5 MiB waiting one more block is added (4.5 MiB), then
// writing stops until bytes are written.
constexpr qint64 kFileSize = 64LL * 1024 * 1024;
constexpr qint64 kBlock = 1024 * 1024;
constexpr qint64 kServerQueue = 4 * 1024 * 1024;

// Each block's bytes depend only on its index, so the digest serve computes once matches every
// transfer. The loop writes 4 bytes a step, and kBlock is a multiple of 4.
QByteArray block(qint64 index)
{
    QByteArray data(kBlock, Qt::Uninitialized);
    // The index is mixed into the seed so each block differs from the others.
    quint32 x = 2463534242u ^ quint32(index * 2654435761u);
    for (qint64 i = 0; i < kBlock; i += 4) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        memcpy(data.data() + i, &x, 4);
    }
    return data;
}

// ---- the server (child process) -------------------------------------------

struct Transfer {
    // Body bytes queued so far on one connection. After the feed reply it is set to kFileSize, so
    // sendMore queues nothing more and only closes the connection.
    qint64 sent = 0;
};

// Runs once after the file's header is written and again on every bytesWritten, keeping the
// socket's queue topped up. Every block is exactly kBlock long, so sent stays a multiple of it and
// sent / kBlock picks the next block: at 5 MiB sent, blocks[5].
void sendMore(QTcpSocket* socket, Transfer* t, const QList<QByteArray>& blocks)
{
    while (t->sent < kFileSize && socket->bytesToWrite() < kServerQueue) {
        const QByteArray& b = blocks[int(t->sent / kBlock)];
        socket->write(b);
        t->sent += b.size();
    }
    // The close waits for an empty queue, so the last bytesWritten after the final block is what
    // ends the response.
    if (t->sent >= kFileSize && socket->bytesToWrite() == 0)
        socket->disconnectFromHost();
}

// Builds all 64 blocks and their SHA-256 before listening, so none of this work falls inside a
// timed download. It then prints the port and serves until the parent kills it.
int serve(QCoreApplication& app)
{
    QList<QByteArray> blocks;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (qint64 i = 0; i < kFileSize / kBlock; ++i) {
        blocks << block(i);
        hash.addData(blocks.last());
    }
    const QByteArray digest = hash.result().toHex();

    QTcpServer server;
    // Port 0 lets the system pick a free port; the parent learns it from the first line printed.
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 1;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            // Per-connection state lives on the heap because the lambdas outlive this loop. The
            // disconnected handler frees it.
            auto* transfer = new Transfer;
            auto* request = new QByteArray;
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [=] {
                delete transfer;
                delete request;
                socket->deleteLater();
            });
            QObject::connect(socket, &QTcpSocket::bytesWritten, socket,
                             [=, &blocks](qint64) { sendMore(socket, transfer, blocks); });
            // The request is collected until the blank line that ends its header, and any body is
            // ignored. A GET for /updates.json gets the feed; every other request gets the 64 MiB
            // file.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [=, &blocks] {
                request->append(socket->readAll());
                if (!request->contains("\r\n\r\n"))
                    return;
                if (request->startsWith("GET /updates.json")) {
                    // The feed offers version 99.0, above the "1.0" the client's UpdateManager is
                    // built with, with the file's hex digest and size.
                    const QByteArray feed =
                        "{\"stable\":{\"version\":\"99.0\",\"linux\":{\"file\":\"update.bin\","
                        "\"sha256\":\""
                        + digest + "\",\"size\":" + QByteArray::number(kFileSize) + "}}}";
                    socket->write(
                        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                        + QByteArray::number(feed.size()) + "\r\nConnection: close\r\n\r\n" + feed);
                    transfer->sent = kFileSize;
                } else {
                    socket->write(
                        "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                        + QByteArray::number(kFileSize) + "\r\nConnection: close\r\n\r\n");
                    sendMore(socket, transfer, blocks);
                }
            });
        }
    });
    // The port goes out as the first stdout line. The flush matters because stdout to a pipe is
    // buffered, and the parent's waitForReadyRead would otherwise see nothing.
    std::printf("%d\n", server.serverPort());
    std::fflush(stdout);
    return app.exec();
}

// ---- the client -------------------------------------------------------------

struct Run {
    double seconds = 0;
    qint64 growthKb = 0;
    bool ok = false;
};

// Times one download and reports how much resident memory grew. When resetPeakRss succeeds, the
// peak (VmHWM) after the work is compared with VmRSS before it. Otherwise only the end-state VmRSS
// is used. Example: 80000 KiB before, peak 110000 KiB, growth 30000 KiB.
template <typename Work>
Run measure(Work work)
{
    Run r;
    const bool peakReset = resetPeakRss();
    const qint64 before = procStatusKiB("VmRSS");
    QElapsedTimer clock;
    clock.start();
    r.ok = work();
    r.seconds = clock.nsecsElapsed() / 1e9;
    const qint64 peak = procStatusKiB(peakReset ? "VmHWM" : "VmRSS");
    r.growthKb = peak - before;
    return r;
}

// The floor: each chunk is hashed and written as it arrives. It passes only with no network error,
// the feed's digest and exactly kFileSize bytes on disk. The file is removed whether or not it
// passed.
bool floorDownload(QNetworkAccessManager& nam, const QUrl& url, const QString& target,
                   const QByteArray& digest)
{
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QNetworkReply* reply = nam.get(QNetworkRequest(url));
    QObject::connect(reply, &QNetworkReply::readyRead, [&] {
        const QByteArray chunk = reply->readAll();
        hash.addData(chunk);
        file.write(chunk);
    });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // Bytes that arrived after the last readyRead are still buffered when finished fires.
    const QByteArray rest = reply->readAll();
    hash.addData(rest);
    file.write(rest);
    file.close();
    const bool ok = reply->error() == QNetworkReply::NoError && hash.result().toHex() == digest
        && file.size() == kFileSize;
    reply->deleteLater();
    QFile::remove(target);
    return ok;
}

// Waits until UpdateManager reports either the finished path or an error. A reported path still
// has to hold kFileSize bytes. Afterwards the whole folder holding it is removed, so the next run
// does not find the file there.
bool managerDownload(UpdateManager& manager)
{
    QEventLoop loop;
    bool ok = false;
    QString path;
    auto done =
        QObject::connect(&manager, &UpdateManager::downloadFinished, &loop, [&](const QString& p) {
            ok = true;
            path = p;
            loop.quit();
        });
    auto failed =
        QObject::connect(&manager, &UpdateManager::errorOccurred, &loop, [&](const QString& e) {
            std::fprintf(stderr, "UpdateManager: %s\n", qPrintable(e));
            loop.quit();
        });
    manager.startDownload();
    loop.exec();
    // The connections are dropped here, so the next run's download cannot reach these handlers.
    QObject::disconnect(done);
    QObject::disconnect(failed);
    if (ok) {
        ok = QFileInfo(path).size() == kFileSize;
        QDir(QFileInfo(path).absolutePath()).removeRecursively();
    }
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--serve") == 0) {
        QCoreApplication app(argc, argv);
        return serve(app);
    }

    // The downloads go to a throw-away cache folder.
    QTemporaryDir scratch;
    // Set before anything asks for a cache location, so downloads land in the scratch folder that
    // QTemporaryDir deletes when main returns.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(scratch.path()));
    QCoreApplication app(argc, argv);
    // No proxy from the environment can route the loopback requests elsewhere.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    int runs = 3;
    const QStringList args = app.arguments();
    // "--runs N" is read only as the first two arguments. A non-number gives toInt 0, and qMax
    // turns that into 1 run.
    if (args.size() > 2 && args[1] == "--runs")
        runs = qMax(1, args[2].toInt());

    QProcess server;
    server.start(QCoreApplication::applicationFilePath(), {"--serve"});
    // The first output is the port line, which comes only after all 64 MiB have been generated and
    // hashed, hence the long wait.
    if (!server.waitForStarted() || !server.waitForReadyRead(60000)) {
        std::fprintf(stderr, "The loopback server did not start.\n");
        return 2;
    }
    const int port = server.readLine().trimmed().toInt();
    const QUrl base(QString("http://127.0.0.1:%1").arg(port));
    // The feed address is set before the UpdateManager below is created.
    qputenv("QLY_UPDATE_FEED", base.resolved(QUrl("/updates.json")).toString().toUtf8());

    UpdateManager manager("1.0");
    // This launcher returns the path it is given and starts nothing.
    manager.setLauncher([](const QString& path) { return path; });
    QByteArray digest;
    {
        QEventLoop loop;
        bool found = false;
        // Any of the three outcomes ends the wait, but only updateAvailable counts as found. The
        // release's digest then serves as the floor's expectation too.
        QObject::connect(&manager, &UpdateManager::updateAvailable, &loop, [&] {
            found = true;
            loop.quit();
        });
        QObject::connect(&manager, &UpdateManager::noUpdateFound, &loop, &QEventLoop::quit);
        QObject::connect(&manager, &UpdateManager::errorOccurred, &loop, &QEventLoop::quit);
        manager.checkForUpdates();
        loop.exec();
        if (!found) {
            std::fprintf(stderr, "The feed offered no update.\n");
            return 2;
        }
        digest = manager.chosenRelease().sha256;
    }

    QNetworkAccessManager nam;
    QList<Run> floors, measured;
    // Floor and manager runs alternate, so both see similar conditions. The first failed download
    // ends the program with 2, kept apart from 1, which means the limits failed.
    for (int i = 0; i < runs; ++i) {
        floors << measure([&] {
            return floorDownload(nam, base.resolved(QUrl("/update.bin")),
                                 scratch.filePath("floor.bin"), digest);
        });
        measured << measure([&] { return managerDownload(manager); });
        if (!floors.last().ok || !measured.last().ok) {
            std::fprintf(stderr, "A download failed (floor %d, manager %d).\n", floors.last().ok,
                         measured.last().ok);
            return 2;
        }
        std::printf("run %d: floor %.3f s (+%lld KiB), UpdateManager %.3f s (+%lld KiB)\n", i + 1,
                    floors.last().seconds, floors.last().growthKb, measured.last().seconds,
                    measured.last().growthKb);
    }
    server.kill();
    server.waitForFinished();

    // The fastest run of a list; each list holds at least one run.
    auto best = [](const QList<Run>& list) {
        return std::min_element(list.begin(), list.end(),
                                [](const Run& a, const Run& b) { return a.seconds < b.seconds; })
            ->seconds;
    };
    // Memory is judged by the worst UpdateManager run; floor growth is only printed.
    qint64 growth = 0;
    for (const Run& r : measured)
        growth = qMax(growth, r.growthKb);
    // Example: best UpdateManager 0.90 s over best floor 0.70 s gives 1.29, which passes if growth
    // stays within 32768 KiB.
    const double ratio = best(measured) / best(floors);
    const bool pass = ratio <= 1.5 && growth <= 32 * 1024;
    std::printf(
        "64 MiB: floor %.3f s, UpdateManager %.3f s, ratio %.2f (limit 1.50); peak RSS growth %.1f MiB "
        "(limit 32): %s\n",
        best(floors), best(measured), ratio, growth / 1024.0, pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
