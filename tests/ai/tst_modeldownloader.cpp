// Model downloads from the loopback server into a models folder of the test's
// own: progress, the part file that replaces the model only when complete,
// and the failures that must leave an earlier model whole.
#include "loopbackhttpserver.h"
#include "testenv.h"

#include "ai/aifolders.h"
#include "ai/modeldownloader.h"
#include "core/wholefile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/resource.h>

namespace {

// The file name each test downloads to unless it passes another; target() and part() build their
// paths from it.
const QString kName = QStringLiteral("Qwen2.5-3B-Instruct-Q4_K_M.gguf");

// Builds a pseudo-random body of size bytes that the same seed reproduces exactly, so a test can
// compare the installed file byte for byte with what the server sent, and can tell an earlier
// model made with another seed from the new one. fillRange writes size / 4 32-bit words, so 4096
// bytes take 1024 words.
QByteArray modelBytes(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    // Every model file begins with its magic.
    if (size >= 4)
        bytes.replace(0, 4, "GGUF");
    return bytes;
}

// Makes a 200 answer that the server sends in 64 KiB pieces 3 ms apart, so a download spans many
// reads and event-loop turns instead of arriving at once. For example, a 3 MiB body is 48 pieces,
// about 144 ms. Tests change pieceSize and pieceIntervalMs on the returned copy to make trickles
// and stalls.
LoopbackHttpServer::Response slowBody(const QByteArray& body)
{
    LoopbackHttpServer::Response r = LoopbackHttpServer::Response::text(200, body, "application/octet-stream");
    r.pieceSize = 64 * 1024;
    r.pieceIntervalMs = 3;
    return r;
}

} // namespace

// Registers the cut kind as a metatype so that http2CutIsRefused_data can hold it in a QTest
// column and QFETCH can read it back.
Q_DECLARE_METATYPE(LoopbackHttpServer::Response::Http2Cut)

class TestModelDownloader : public QObject
{
    Q_OBJECT

    QString local() const { return TestEnv::sandbox() + "/local"; }
    // This is the layout the tests expect. Models live in the AI folder under the local data
    // folder set in init(), as <sandbox>/local/AI/<name>. A download in progress writes to that
    // same path with ".part" appended.
    QString models() const { return local() + "/AI"; }
    QString target() const { return models() + "/" + kName; }
    QString part() const { return target() + ".part"; }

    // Runs one download to its end; false when it never ended.
    bool run(ModelDownloader& downloader, const QString& url, QSignalSpy& finished, QSignalSpy& errors,
             const QString& name = kName)
    {
        // Counting both spies before starting lets one pair of spies serve several runs in a test.
        // The wait ends on the first new finish or error, not on ones left from earlier runs.
        const int before = int(finished.count() + errors.count());
        downloader.downloadModel(name, url);
        // qWaitFor spins the event loop, which both the downloader and the in-process server need
        // in order to make progress. It gives up after 20 s and then returns false.
        return QTest::qWaitFor([&] { return finished.count() + errors.count() > before; }, 20000);
    }

private slots:
    void initTestCase()
    {
        TestEnv::prepare();
        // Requests go straight to the loopback server, whatever proxy the environment would
        // otherwise set.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    }

    // Runs before each test function. It wipes the local folder and points AiFolders at it, so
    // every test starts with no models folder, no part file and no earlier model unless it writes
    // one itself.
    void init()
    {
        QDir(local()).removeRecursively();
        AiFolders folders;
        folders.localDataDir = local();
        AiFolders::setCurrent(folders);
    }

    void standardFolder()
    {
        // This leaves the sandbox folders. Later tests are not affected, because init() points
        // AiFolders back at the sandbox before each one.
        AiFolders::resetToStandard();
        QCOMPARE(AiFolders::current().modelsDir(),
                 QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/AI");
        QCOMPARE(AiFolders::current().applicationDir, QCoreApplication::applicationDirPath());
    }

    // Rows for percentOf: received * 100 / total, rounded to the nearest whole number. For
    // example, 250,000,000 of 4,900,000,000 is 5.10, giving 5; 1 of 200 is 0.5, giving 1; 2 of 3
    // is 66.7, giving 67. A total of zero or below gives -1, meaning there is no percentage to
    // show.
    void percent_data()
    {
        QTest::addColumn<qint64>("received");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("percent");
        QTest::newRow("250 MB of 4.9 GB") << Q_INT64_C(250000000) << Q_INT64_C(4900000000) << 5;
        QTest::newRow("start") << Q_INT64_C(0) << Q_INT64_C(100) << 0;
        QTest::newRow("half rounds up") << Q_INT64_C(1) << Q_INT64_C(200) << 1;
        QTest::newRow("two thirds") << Q_INT64_C(2) << Q_INT64_C(3) << 67;
        QTest::newRow("all") << Q_INT64_C(4900000000) << Q_INT64_C(4900000000) << 100;
        QTest::newRow("unknown total") << Q_INT64_C(500) << Q_INT64_C(-1) << -1;
        QTest::newRow("zero total") << Q_INT64_C(500) << Q_INT64_C(0) << -1;
    }

    void percent()
    {
        QFETCH(qint64, received);
        QFETCH(qint64, total);
        QFETCH(int, percent);
        QCOMPARE(ModelDownloader::percentOf(received, total), percent);
    }

    // A download with a Content-Length replaces an earlier model only at its end, reports progress
    // that never goes down, and finishes at 100.
    void slowChunksWithLength()
    {
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        const QByteArray body = modelBytes(3 * 1024 * 1024, 1);
        // Slow enough for several progress reports (the network layer sends
        // at most one every 150 ms or so).
        LoopbackHttpServer::Response r = slowBody(body);
        // 48 pieces 15 ms apart take about 720 ms, which is long enough for the three or more
        // reports checked below.
        r.pieceIntervalMs = 15;
        server.setResponse("/models/q.gguf", r);
        const QByteArray earlier = modelBytes(4096, 2);
        // An earlier model at the target shows whether the download touches it before the new file
        // is complete.
        QVERIFY(TestEnv::writeFile(target(), earlier));

        ModelDownloader downloader;
        QSignalSpy progress(&downloader, &ModelDownloader::progressUpdated);
        QSignalSpy finished(&downloader, &ModelDownloader::downloadFinished);
        QSignalSpy errors(&downloader, &ModelDownloader::errorOccurred);
        // While the transfer runs the earlier model is untouched.
        bool earlierWhole = true;
        bool partSeen = false;
        // On each report below 100 % this checks that the earlier model is still intact and that
        // the part file exists. The report of 100 is skipped, since it may come with or after the
        // replacement.
        connect(&downloader, &ModelDownloader::progressUpdated, this, [&](int p) {
            if (p < 100) {
                earlierWhole = earlierWhole && TestEnv::readFile(target()) == earlier;
                partSeen = partSeen || QFileInfo::exists(part());
            }
        });
        QVERIFY(run(downloader, server.url("/models/q.gguf").toString(), finished, errors));

        QCOMPARE(errors.count(), 0);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toString(), kName);
        // At least three reports; the loop then checks that none is lower than the one before it.
        QVERIFY(progress.count() >= 3);
        int last = -1;
        for (const QList<QVariant>& args : progress) {
            QVERIFY(args.first().toInt() >= last);
            last = args.first().toInt();
        }
        QCOMPARE(last, 100);
        QVERIFY(earlierWhole);
        QVERIFY(partSeen);
        // The model now holds the new bytes, and the part file is gone because it became the
        // model.
        QVERIFY(TestEnv::readFile(target()) == body);
        QVERIFY(!QFileInfo::exists(part()));
        QVERIFY(!downloader.isDownloading());
        // One GET and nothing else: no probe request and no retry.
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().first().method, QByteArray("GET"));
    }

    // A body's end can be told from a cut only through a Content-Length or chunked framing. A
    // plain HTTP/1.1 body ends with the close, and an HTTP/2 stream without a length ends with a
    // reset or a close; both of these also happen when a transfer breaks, so those rows count as
    // unknown.
    void endIsKnown_data()
    {
        QTest::addColumn<bool>("http2");
        QTest::addColumn<bool>("hasLength");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<bool>("known");
        QTest::newRow("HTTP/1.1 with length") << false << true << false << true;
        QTest::newRow("HTTP/1.1 chunked") << false << false << true << true;
        QTest::newRow("HTTP/1.1, neither: ends with the close") << false << false << false << false;
        // A reset with NO_ERROR ends a stream just as its end does.
        QTest::newRow("HTTP/2 without length") << true << false << false << false;
        QTest::newRow("HTTP/2 with length") << true << true << false << true;
    }

    void endIsKnown()
    {
        QFETCH(bool, http2);
        QFETCH(bool, hasLength);
        QFETCH(bool, chunked);
        QFETCH(bool, known);
        QCOMPARE(ModelDownloader::endIsKnown(http2, hasLength, chunked), known);
    }

    // The columns say whether the server announces a Content-Length, whether it uses chunked
    // framing, and whether it closes after half the body.
    void unknownEndIsRefused_data()
    {
        QTest::addColumn<bool>("contentLength");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<QString>("message"); // empty: installed; "*": any failure

        const QString noLength = "Download failed: the server did not say how long the file is";
        // Without a length the download is refused whether or not the body is cut, since the
        // client sees the two cases the same way.
        QTest::newRow("no length, whole") << false << false << false << noLength;
        QTest::newRow("no length, cut half-way") << false << false << true << noLength;
        QTest::newRow("chunked, whole") << false << true << false << QString();
        // A chunked body cut before its last chunk must fail, but its wording is not fixed. Any
        // message with the prefix and more than three characters after it passes.
        QTest::newRow("chunked, cut before the last chunk") << false << true << true << "*";
        QTest::newRow("length, whole") << true << false << false << QString();
    }

    void unknownEndIsRefused()
    {
        QFETCH(bool, contentLength);
        QFETCH(bool, chunked);
        QFETCH(bool, cut);
        QFETCH(QString, message);

        LoopbackHttpServer server;
        QVERIFY(server.listen());
        const QByteArray body = modelBytes(512 * 1024, 3);
        LoopbackHttpServer::Response r = slowBody(body);
        r.contentLength = contentLength;
        r.chunked = chunked;
        if (cut)
            r.cutAfter = int(body.size() / 2);
        server.setResponse("/m", r);
        const QByteArray earlier = modelBytes(4096, 31);
        QVERIFY(TestEnv::writeFile(target(), earlier));

        ModelDownloader downloader;
        QSignalSpy progress(&downloader, &ModelDownloader::progressUpdated);
        QSignalSpy finished(&downloader, &ModelDownloader::downloadFinished);
        QSignalSpy errors(&downloader, &ModelDownloader::errorOccurred);
        QVERIFY(run(downloader, server.url("/m").toString(), finished, errors));
        // Every row ends idle and with no part file, whether it succeeded or failed.
        QVERIFY(!downloader.isDownloading());
        QVERIFY(!QFileInfo::exists(part()));
        // Asked for the file as it is stored, so its length is the file's.
        QCOMPARE(server.requests().first().header("accept-encoding"), QByteArray("identity"));

        // An empty message marks the rows where the model must be installed.
        if (message.isEmpty()) {
            QCOMPARE(errors.count(), 0);
            QCOMPARE(finished.count(), 1);
            QVERIFY(TestEnv::readFile(target()) == body);
            // Without an announced length there is no percentage to show.
            if (!contentLength)
                QCOMPARE(progress.count(), 0);
            return;
        }
        QCOMPARE(finished.count(), 0);
        QCOMPARE(errors.count(), 1);
        // The single error's text decides the row. "*" accepts any message longer than 20
        // characters that starts with the 17-character prefix.
        const QString shown = errors.first().first().toString();
        if (message == "*")
            QVERIFY2(shown.startsWith("Download failed: ") && shown.size() > 20, qPrintable(shown));
        else
            QCOMPARE(shown, message);
        // A refused download leaves the earlier model as it was.
        QVERIFY(TestEnv::readFile(target()) == earlier);
    }

    // A download that keeps sending bytes too slowly is ended by the rate check. A fast one that
    // lasts through several check windows is not.
    void tooSlowDownloadEnds()
    {
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        // Bytes keep coming, so the silence time-out never fires, but far
        // too few of them.
        LoopbackHttpServer::Response trickle = slowBody(modelBytes(256 * 1024, 32));
        // 1000 bytes every 100 ms is about 10 KB/s, so 256 KiB would take some 26 s. Bytes arrive
        // every 100 ms, so the silence time-out never fires.
        trickle.pieceSize = 1000;
        trickle.pieceIntervalMs = 100;
        server.setResponse("/trickle", trickle);
        const QByteArray good = modelBytes(4 * 1024 * 1024, 33);
        server.setResponse("/good", slowBody(good));
        const QByteArray earlier = modelBytes(4096, 34);
        QVERIFY(TestEnv::writeFile(target(), earlier));

        ModelDownloader downloader;
        // A 30 s silence limit keeps that check out of the way, so only the rate check can end
        // this run.
        downloader.setTransferTimeoutMs(30000);
        // Sets a one-second window. The expected message shows the threshold for MinBytesPerWindow
        // as 1 MB.
        downloader.setMinimumRate(ModelDownloader::MinBytesPerWindow, 1000);
        QSignalSpy finished(&downloader, &ModelDownloader::downloadFinished);
        QSignalSpy errors(&downloader, &ModelDownloader::errorOccurred);
        QVERIFY(run(downloader, server.url("/trickle").toString(), finished, errors));
        QCOMPARE(finished.count(), 0);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.first().first().toString(),
                 QString("Download failed: less than 1 MB arrived in 1 seconds"));
        // The earlier model is kept, the part file is removed, and the downloader is idle again.
        QVERIFY(TestEnv::readFile(target()) == earlier);
        QVERIFY(!QFileInfo::exists(part()));
        QVERIFY(!downloader.isDownloading());

        // A download that keeps its rate runs through more than one window.
        downloader.setMinimumRate(16 * 1024, 1000);
        // 32 KiB every 20 ms is about 1.6 MB/s, far above 16 KiB per second. The 4 MiB body is 128
        // pieces, about 2.6 s, so it spans several windows and passes each check.
        LoopbackHttpServer::Response steady = slowBody(good);
        steady.pieceSize = 32 * 1024;
        steady.pieceIntervalMs = 20;
        server.setResponse("/good", steady);
        QVERIFY(run(downloader, server.url("/good").toString(), finished, errors));
        // The single error is still the one from the trickle run, since the spies are shared
        // between the two runs.
        QCOMPARE(errors.count(), 1);
        QCOMPARE(finished.count(), 1);
        QVERIFY(TestEnv::readFile(target()) == good);
    }

    // Over HTTP/2 the network layer reports a stream reset with NO_ERROR, or
    // a close, as the body's end; the downloader asks for HTTP/1.1, where a
    // body without a length is refused at its headers. The server offers
    // both, so a client that allowed HTTP/2 would get it.
    void http2CutIsRefused_data()
    {
        using Cut = LoopbackHttpServer::Response::Http2Cut;
        QTest::addColumn<QString>("how");       // "download", "redirect" or "plain"
        QTest::addColumn<bool>("cut");          // half the body, no length
        QTest::addColumn<Cut>("http2Cut");
        QTest::addColumn<bool>("installed");
        // There is no cut in this row, so its Reset is unused: the whole body is served with its
        // length.
        QTest::newRow("whole, with a length") << "download" << false << Cut::Reset << true;
        QTest::newRow("half, then a reset") << "download" << true << Cut::Reset << false;
        QTest::newRow("half, then a close") << "download" << true << Cut::Close << false;
        QTest::newRow("a redirect to half, then a reset")
            << "redirect" << true << Cut::Reset << false;
        QTest::newRow("a plain request allowing HTTP/2") << "plain" << true << Cut::Reset << false;
    }

    void http2CutIsRefused()
    {
        using Cut = LoopbackHttpServer::Response::Http2Cut;
        QFETCH(QString, how);
        QFETCH(bool, cut);
        QFETCH(Cut, http2Cut);
        QFETCH(bool, installed);

        // The server's certificate is trusted by this test alone.
        const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
        // The guard restores the saved default on every way out, including QSKIP and a failing
        // check, so later tests do not inherit the extra trusted certificate.
        const auto restore = qScopeGuard([saved] { QSslConfiguration::setDefaultConfiguration(saved); });
        QSslConfiguration trusting = saved;
        trusting.addCaCertificate(LoopbackHttpServer::tlsCertificate());
        QSslConfiguration::setDefaultConfiguration(trusting);

        LoopbackHttpServer server;
        // Without a TLS backend the server cannot serve HTTPS, so the test is skipped rather than
        // failed.
        if (!server.listenTls())
            QSKIP("TLS is not available (Qt's TLS backend plugin)");
        // A 40,000-byte body. A cut row sends its first 20,000 bytes without a length, then ends
        // the HTTP/2 stream in the way the row chooses.
        const QByteArray body = modelBytes(40000, 41);
        LoopbackHttpServer::Response r = LoopbackHttpServer::Response::text(200, body, "application/octet-stream");
        if (cut) {
            r.contentLength = false;
            r.cutAfter = int(body.size() / 2);
            r.http2Cut = http2Cut;
        }
        server.setResponse("/m", r);
        // The same answer is set for both protocols, so the outcome depends only on which protocol
        // the client asks for.
        server.setHttp2Response(r);

        // The plain row uses a bare QNetworkAccessManager with HTTP/2 allowed, to show what
        // happens when nothing guards against the cut.
        if (how == "plain") {
            QNetworkAccessManager manager;
            QNetworkRequest request(server.url("/m"));
            request.setAttribute(QNetworkRequest::Http2AllowedAttribute, true);
            std::unique_ptr<QNetworkReply> reply(manager.get(request));
            QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 20000);
            // HTTP/2 was really negotiated, as both the reply's attribute and the server's record
            // show.
            QVERIFY(reply->attribute(QNetworkRequest::Http2WasUsedAttribute).toBool());
            QCOMPARE(server.requests().size(), 1);
            QCOMPARE(server.requests().first().protocol, QByteArray("h2"));
            // What the downloader must not trust: half the body, reported as a
            // normal end.
            QCOMPARE(reply->error(), QNetworkReply::NoError);
            QCOMPARE(reply->readAll(), body.left(body.size() / 2));
            return;
        }

        // A plain HTTP server whose 302 points at the TLS server. It checks that the redirected
        // request also keeps to HTTP/1.1.
        LoopbackHttpServer redirecting;
        QVERIFY(redirecting.listen());
        redirecting.setResponse("/r", LoopbackHttpServer::Response::redirect(
                                          302, server.url("/m").toEncoded()));
        const QString url = how == "redirect" ? redirecting.url("/r").toString()
                                              : server.url("/m").toString();
        const QByteArray earlier = modelBytes(4096, 42);
        QVERIFY(TestEnv::writeFile(target(), earlier));

        ModelDownloader downloader;
        QSignalSpy finished(&downloader, &ModelDownloader::downloadFinished);
        QSignalSpy errors(&downloader, &ModelDownloader::errorOccurred);
        QVERIFY(run(downloader, url, finished, errors));
        // No part file is left in any row, whether the model was installed or refused.
        QVERIFY(!QFileInfo::exists(part()));
        if (installed) {
            QCOMPARE(errors.count(), 0);
            QCOMPARE(finished.count(), 1);
            QVERIFY(TestEnv::readFile(target()) == body);
        } else {
            QCOMPARE(finished.count(), 0);
            QCOMPARE(errors.count(), 1);
            QCOMPARE(errors.first().first().toString(),
                     QString("Download failed: the server did not say how long the file is"));
            // A refused row leaves the earlier model untouched.
            QVERIFY(TestEnv::readFile(target()) == earlier);
        }
        // Exactly one request reached the TLS server, made over HTTP/1.1, including after the
        // redirect.
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().first().protocol, QByteArray("http/1.1"));
    }

    // One row links the part path to an existing file; the other links it to a path where nothing
    // exists.
    void linkAtPartIsRefused_data()
    {
        QTest::addColumn<bool>("dangling");
        QTest::newRow("link to a file") << false;
        QTest::newRow("dangling link") << true;
    }

    void linkAtPartIsRefused()
    {
        QFETCH(bool, dangling);
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        server.setResponse("/m", slowBody(modelBytes(64 * 1024, 35)));
        const QByteArray earlier = modelBytes(4096, 36);
        QVERIFY(TestEnv::writeFile(target(), earlier));
        // This path lies outside the models folder; the part path is made a symbolic link to it.
        const QString victim = local() + "/elsewhere/victim.txt";
        if (!dangling)
            QVERIFY(TestEnv::writeFile(victim, "someone else's file"));
        QVERIFY(QFile::link(victim, part()));

        ModelDownloader downloader;
        QSignalSpy errors(&downloader, &ModelDownloader::errorOccurred);
        downloader.downloadModel(kName, server.url("/m").toString());
        // The error is checked right after downloadModel, without waiting: the refusal comes
        // synchronously, before any request is made.
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.first().first().toString(),
                 "Download failed: " + WholeFile::refusal(part()));
        // The message is the prefix plus WholeFile's own refusal text, which names the symbolic
        // link.
        QVERIFY(errors.first().first().toString().contains("symbolic link"));
        QVERIFY(!downloader.isDownloading());
        // The short wait gives any request that had been started time to reach the server, so a
        // count of 0 shows that none was made.
        QTest::qWait(50);
        QCOMPARE(server.connectionCount(), 0);
        // The link, its target and the earlier model stay as they were.
        QCOMPARE(QFileInfo(part()).symLinkTarget(), victim);
        // The dangling link must not have been followed to create the file it points to.
        if (dangling)
            QVERIFY(!QFileInfo::exists(victim));
        else
            QCOMPARE(TestEnv::readFile(victim), QByteArray("someone else's file"));
        QVERIFY(TestEnv::readFile(target()) == earlier);
    }

    void progressAfterTheEndIsIgnored()
    {
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        // An HTML page where a model was asked for. It is refused, and the download ends with an
        // error.
        QByteArray page = "<!DOCTYPE html><html><body>Sign in to download</body></html>";
        server.setResponse("/page", LoopbackHttpServer::Response::text(200, page, "text/html"));
        LoopbackHttpServer::Response stalled = slowBody(modelBytes(1024 * 1024, 37));
        // One piece and then a 30 s pause keep the next download running for the rest of the test.
        stalled.pieceIntervalMs = 30000;
        server.setResponse("/stalled", stalled);

        ModelDownloader downloader;
        QSignalSpy progress(&downloader, &ModelDownloader::progressUpdated);
        QSignalSpy errors(&downloader, &ModelDownloader::errorOccurred);
        downloader.downloadModel(kName, server.url("/page").toString());
        // Taken at once, while the reply is still a child of the downloader. The QPointer becomes
        // null if the reply is deleted, and the handler below needs the reply alive to send late
        // signals.
        QPointer<QNetworkReply> refused = downloader.findChild<QNetworkReply*>();
        QVERIFY(refused);
        // Reports of the refused reply that come after its end, while idle
        // and while the next download runs, are not this download's.
        bool reported = false;
        qsizetype before = -1; // the page's own reports while it ran count
        // Inside the error handler this notes the count, fires a late report from the ended reply,
        // starts the next download, and fires another late report. Neither late report may come
        // out as progress.
        connect(&downloader, &ModelDownloader::errorOccurred, this, [&] {
            before = progress.count();
            QVERIFY(refused);
            // Qt signals can be emitted from outside, so the test sends the reply's
            // downloadProgress itself to imitate a report that arrives after the end.
            emit refused->downloadProgress(page.size(), page.size());
            downloader.downloadModel("next.gguf", server.url("/stalled").toString());
            QVERIFY(downloader.isDownloading());
            emit refused->downloadProgress(page.size(), page.size());
            reported = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(reported, 10000);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.first().first().toString(),
                 QString("Download failed: the server did not send a model file"));
        // No report has been added since the error was handled.
        QCOMPARE(progress.count(), before);
        // Stops the stalled download so it does not outlive the test's server.
        downloader.cancel();
    }

    void redirectIsFollowed()
    {
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        const QByteArray body = modelBytes(200 * 1024, 4);
        // A 302 from /old to /new on the same server.
        server.setResponse("/old", LoopbackHttpServer::Response::redirect(302, server.url("/new").toEncoded()));
        server.setResponse("/new", slowBody(body));

        ModelDownloader downloader;
        QSignalSpy finished(&downloader, &ModelDownloader::downloadFinished);
        QSignalSpy errors(&downloader, &ModelDownloader::errorOccurred);
        QVERIFY(run(downloader, server.url("/old").toString(), finished, errors));
        QCOMPARE(errors.count(), 0);
        QCOMPARE(finished.count(), 1);
        // The redirect target was fetched once, and its body became the model.
        QCOMPARE(server.requestsFor("/new").size(), 1);
        QVERIFY(TestEnv::readFile(target()) == body);
    }

    // The rows are: a 404 with a text body; a close after half a body sent with a length; a close
    // after half a body sent without one; a chunked body cut before its last chunk; a closed port;
    // and a 300 answer that the test expects not to be followed.
    void failuresKeepTheEarlierModel_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("404 with a body") << "404";
        QTest::newRow("connection closed half-way") << "cut";
        QTest::newRow("server closed half-way without length") << "cut-nolength";
        QTest::newRow("chunked, closed before the last chunk") << "cut-chunked";
        QTest::newRow("no server") << "dead";
        QTest::newRow("3xx that cannot be followed") << "300";
    }

    void failuresKeepTheEarlierModel()
    {
        QFETCH(QString, kind);
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        const QByteArray body = modelBytes(1024 * 1024, 5);
        LoopbackHttpServer::Response r = slowBody(body);
        if (kind == "404") {
            r = LoopbackHttpServer::Response::text(404, "no such model here");
        } else if (kind == "cut") {
            r.cutAfter = int(body.size() / 2);
        } else if (kind == "cut-nolength") {
            r.contentLength = false;
            r.cutAfter = int(body.size() / 2);
        } else if (kind == "cut-chunked") {
            r.chunked = true;
            r.cutAfter = int(body.size() / 2);
        } else if (kind == "300") {
            r = LoopbackHttpServer::Response::text(300, "choose one");
        }
        server.setResponse("/models/q.gguf", r);
        // The URL carries a token in its query, and the checks below require that the error
        // message does not repeat it.
        QString url = server.url("/models/q.gguf?token=SECRET-123").toString();
        // Closing after the URL is built leaves a real port in the URL with nothing listening on
        // it.
        if (kind == "dead")
            server.close();

        const QByteArray earlier = modelBytes(8192, 6);
        QVERIFY(TestEnv::writeFile(target(), earlier));

        ModelDownloader downloader;
        QSignalSpy finished(&downloader, &ModelDownloader::downloadFinished);
        QSignalSpy errors(&downloader, &ModelDownloader::errorOccurred);
        // Every kind must end, with an error, within the 20 s wait.
        QVERIFY(run(downloader, url, finished, errors));

        QCOMPARE(finished.count(), 0);
        QCOMPARE(errors.count(), 1);
        const QString message = errors.first().first().toString();
        QVERIFY2(message.startsWith("Download failed: "), qPrintable(message));
        // The message must say more than the bare prefix.
        QVERIFY2(message.size() > QString("Download failed: ").size(), qPrintable(message));
        QVERIFY2(!message.contains("SECRET"), qPrintable(message));
        QVERIFY(TestEnv::readFile(target()) == earlier);
        // Whatever the failure, the earlier model stays whole, no part file is left, and the
        // downloader is idle.
        QVERIFY(!QFileInfo::exists(part()));
        QVERIFY(!downloader.isDownloading());
    }

    void writeFailureAborts()
    {
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        const QByteArray body = modelBytes(3 * 1024 * 1024, 7);
        server.setResponse("/m", slowBody(body));
        const QByteArray earlier = modelBytes(4096, 8);
        QVERIFY(TestEnv::writeFile(target(), earlier));

        // A file-size limit makes writes past 1 MiB fail (EFBIG) instead of
        // killing the process.
        struct rlimit saved {};
        // The current limits are kept so they can be restored below.
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // Ignoring SIGXFSZ turns an over-limit write into an EFBIG error. The signal's default
        // action would end the process.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limited = saved;
        // Only the soft limit is lowered, so it can be raised back. 1 MiB against a 3 MiB body
        // makes writes to the part file fail part-way. The earlier 4096-byte model was written
        // before the limit was set.
        limited.rlim_cur = 1024 * 1024;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);

        ModelDownloader downloader;
        QSignalSpy finished(&downloader, &ModelDownloader::downloadFinished);
        QSignalSpy errors(&downloader, &ModelDownloader::errorOccurred);
        // The result is kept rather than checked here. A failing QVERIFY returns at once and would
        // leave the limit and the signal handler in place for the rest of the run.
        const bool ended = run(downloader, server.url("/m").toString(), finished, errors);

        // The limit and handler are restored before any check, for that reason.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        QVERIFY(ended);
        QCOMPARE(finished.count(), 0);
        QCOMPARE(errors.count(), 1);
        const QString message = errors.first().first().toString();
        QVERIFY2(message.startsWith("Download failed: ") && message.size() > 20, qPrintable(message));
        QVERIFY(TestEnv::readFile(target()) == earlier);
        QVERIFY(!QFileInfo::exists(part()));
    }

    void failedReplaceKeepsWhatIsThere()
    {
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        server.setResponse("/m", slowBody(modelBytes(64 * 1024, 13)));
        // A folder holds the model's name, so the complete file cannot take it.
        QVERIFY(TestEnv::writeFile(target() + "/keep.txt", "kept"));

        ModelDownloader downloader;
        QSignalSpy finished(&downloader, &ModelDownloader::downloadFinished);
        QSignalSpy errors(&downloader, &ModelDownloader::errorOccurred);
        // The transfer itself succeeds; only the final move onto the model's name fails.
        QVERIFY(run(downloader, server.url("/m").toString(), finished, errors));
        QCOMPARE(finished.count(), 0);
        QCOMPARE(errors.count(), 1);
        QVERIFY2(errors.first().first().toString().startsWith("Download failed: "),
                 qPrintable(errors.first().first().toString()));
        // The folder and its file survive, and the part file is removed after the failed move.
        QCOMPARE(TestEnv::readFile(target() + "/keep.txt"), QByteArray("kept"));
        QVERIFY(!QFileInfo::exists(part()));
    }

    void oneDownloadAtATime()
    {
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        const QByteArray small = modelBytes(512 * 1024, 9);
        const QByteArray large = modelBytes(256 * 1024, 10);
        server.setResponse("/small", slowBody(small));
        server.setResponse("/large", slowBody(large));

        ModelDownloader downloader;
        QSignalSpy finished(&downloader, &ModelDownloader::downloadFinished);
        QSignalSpy errors(&downloader, &ModelDownloader::errorOccurred);
        downloader.downloadModel("small.gguf", server.url("/small").toString());
        QVERIFY(downloader.isDownloading());
        // A second request while one runs is dropped without an error. Only one request reaches
        // the server, and no part file is made for the dropped one.
        downloader.downloadModel("large.gguf", server.url("/large").toString());
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished.first().first().toString(), "small.gguf");
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(errors.count(), 0);
        QVERIFY(!QFileInfo::exists(models() + "/large.gguf.part"));

        // After the end a new request works, also from the finished signal.
        connect(&downloader, &ModelDownloader::downloadFinished, this,
                [&](const QString& name) {
                    // Starting the next download from inside downloadFinished checks that the
                    // downloader is already idle when it emits the signal. SingleShotConnection
                    // disconnects after the first call, so later finishes start nothing.
                    if (name == "small.gguf")
                        downloader.downloadModel("large.gguf", server.url("/large").toString());
                },
                Qt::SingleShotConnection);
        // Starts "small.gguf" again. run returns at its finish, the second finish in all, and the
        // handler then starts "large.gguf".
        QVERIFY(run(downloader, server.url("/small").toString(), finished, errors, "small.gguf"));
        // The third finish is "large.gguf", and the server saw three requests in all: small,
        // small, large.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 3, 20000);
        QCOMPARE(finished.last().first().toString(), "large.gguf");
        QCOMPARE(server.requests().size(), 3);
        QVERIFY(TestEnv::readFile(models() + "/small.gguf") == small);
        QVERIFY(TestEnv::readFile(models() + "/large.gguf") == large);
    }

    void unwritableFolder()
    {
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        server.setResponse("/m", slowBody(modelBytes(1024, 11)));
        // The models folder's place is taken by a regular file.
        QVERIFY(TestEnv::writeFile(models(), "not a folder"));

        ModelDownloader downloader;
        QSignalSpy errors(&downloader, &ModelDownloader::errorOccurred);
        // The refusal is synchronous, so the error is counted without waiting.
        downloader.downloadModel(kName, server.url("/m").toString());
        QCOMPARE(errors.count(), 1);
        // This message has no "Download failed: " prefix and names the model's full path, not the
        // folder.
        QCOMPARE(errors.first().first().toString(), "Could not open AI folder for writing at: " + target());
        QVERIFY(!downloader.isDownloading());
        QTest::qWait(100);
        // No connection was made, because the folder is checked before any request.
        QCOMPARE(server.connectionCount(), 0);
        QCOMPARE(TestEnv::readFile(models()), QByteArray("not a folder"));
    }

    // An empty name, a name with any path separator, and a name with "..", even in the middle, are
    // all refused.
    void badNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << "";
        QTest::newRow("slash") << "sub/model.gguf";
        QTest::newRow("backslash") << "sub\\model.gguf";
        QTest::newRow("parent") << "..";
        QTest::newRow("climbing") << "../../.bashrc";
        QTest::newRow("dots inside") << "model..gguf";
    }

    void badNames()
    {
        QFETCH(QString, name);
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        ModelDownloader downloader;
        QSignalSpy errors(&downloader, &ModelDownloader::errorOccurred);
        // Each bad name is refused synchronously, with one fixed message.
        downloader.downloadModel(name, server.url("/m").toString());
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.first().first().toString(), "Download failed: invalid model file name");
        QVERIFY(!downloader.isDownloading());
        QTest::qWait(50);
        QCOMPARE(server.connectionCount(), 0);
        // The models folder is never created for a refused name, so the check comes before
        // anything touches the disk or the network.
        QVERIFY(!QFileInfo::exists(models()));
    }

    // In the rows, a pinnedBytes of 0 and an empty pinnedSha stand for "no pin".
    void nonModelAnswersAreRefused_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<qint64>("pinnedBytes");
        QTest::addColumn<QByteArray>("pinnedSha");
        QTest::addColumn<QString>("message"); // empty: the download succeeds

        const QByteArray good = modelBytes(256 * 1024, 20);
        const QByteArray goodSha = QCryptographicHash::hash(good, QCryptographicHash::Sha256).toHex();
        const QString notModel = "Download failed: the server did not send a model file";
        QByteArray html = "<!DOCTYPE html><html><body>Please sign in to continue</body></html>";
        // The padding makes the page longer than 64 KiB, so the refusal is tested on a body that
        // arrives in several 16 KiB pieces.
        html += QByteArray(64 * 1024, ' ');
        QTest::newRow("HTML sign-in page") << html << QByteArray("text/html") << qint64(0)
                                           << QByteArray() << notModel;
        QByteArray noMagic = good;
        // Only the first byte of the magic differs.
        noMagic[0] = 'X';
        QTest::newRow("no magic") << noMagic << QByteArray("application/octet-stream") << qint64(0)
                                  << QByteArray() << notModel;
        // Shorter than the four-byte magic.
        QTest::newRow("3 bytes") << QByteArray("GGU") << QByteArray("application/octet-stream")
                                 << qint64(0) << QByteArray() << notModel;
        // A 262,144-byte body against a pin of 262,145; the message gives both numbers.
        QTest::newRow("pinned size differs")
            << good << QByteArray("application/octet-stream") << qint64(good.size() + 1)
            << QByteArray()
            << QString("Download failed: the file has %1 bytes, expected %2")
                   .arg(good.size())
                   .arg(good.size() + 1);
        // 64 hex characters, the length of a SHA-256 hex digest, but not this body's digest.
        QTest::newRow("pinned digest differs")
            << good << QByteArray("application/octet-stream") << qint64(0)
            << QByteArray(64, 'a') << "Download failed: the file's SHA-256 checksum does not match";
        // The upper-case hex of the right digest still matches, so the digest comparison is
        // expected to ignore case.
        QTest::newRow("good with pins") << good << QByteArray("application/octet-stream")
                                        << qint64(good.size()) << goodSha.toUpper() << QString();
    }

    void nonModelAnswersAreRefused()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(qint64, pinnedBytes);
        QFETCH(QByteArray, pinnedSha);
        QFETCH(QString, message);

        LoopbackHttpServer server;
        QVERIFY(server.listen());
        // 16 KiB pieces 2 ms apart, sent with the row's content type.
        LoopbackHttpServer::Response r = LoopbackHttpServer::Response::text(200, body, contentType);
        r.pieceSize = 16 * 1024;
        r.pieceIntervalMs = 2;
        server.setResponse("/m", r);
        const QByteArray earlier = modelBytes(4096, 21);
        QVERIFY(TestEnv::writeFile(target(), earlier));

        ModelDownloader downloader;
        QSignalSpy finished(&downloader, &ModelDownloader::downloadFinished);
        QSignalSpy errors(&downloader, &ModelDownloader::errorOccurred);
        // The third argument carries the row's pins for size and digest.
        downloader.downloadModel(kName, server.url("/m").toString(),
                                 ModelExpectation{pinnedBytes, pinnedSha});
        // Waits for more than zero signals, since both spies are new.
        QVERIFY(QTest::qWaitFor([&] { return finished.count() + errors.count() > 0; }, 20000));
        QVERIFY(!downloader.isDownloading());
        QVERIFY(!QFileInfo::exists(part()));
        if (message.isEmpty()) {
            QCOMPARE(errors.count(), 0);
            QCOMPARE(finished.count(), 1);
            QVERIFY(TestEnv::readFile(target()) == body);
            return;
        }
        QCOMPARE(finished.count(), 0);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.first().first().toString(), message);
        // A refused answer leaves the earlier model as it was.
        QVERIFY(TestEnv::readFile(target()) == earlier);
    }

    void stalledDownloadTimesOut()
    {
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        // 1,000 bytes, then silence far longer than the time-out.
        const QByteArray body = modelBytes(64 * 1024, 22);
        LoopbackHttpServer::Response stalled = slowBody(body);
        // A first piece of 1000 bytes, then a 60 s gap, far longer than the time-out set below.
        stalled.pieceSize = 1000;
        stalled.pieceIntervalMs = 60000;
        server.setResponse("/stalled", stalled);
        const QByteArray good = modelBytes(128 * 1024, 23);
        server.setResponse("/good", slowBody(good));
        const QByteArray earlier = modelBytes(4096, 24);
        QVERIFY(TestEnv::writeFile(target(), earlier));

        ModelDownloader downloader;
        // 1500 ms, which the message shows as "1.5 seconds".
        downloader.setTransferTimeoutMs(1500);
        QSignalSpy finished(&downloader, &ModelDownloader::downloadFinished);
        QSignalSpy errors(&downloader, &ModelDownloader::errorOccurred);
        QVERIFY(run(downloader, server.url("/stalled").toString(), finished, errors));
        QCOMPARE(finished.count(), 0);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.first().first().toString(),
                 QString("Download failed: no data arrived for 1.5 seconds"));
        QVERIFY(TestEnv::readFile(target()) == earlier);
        QVERIFY(!QFileInfo::exists(part()));
        QVERIFY(!downloader.isDownloading());

        // Slow pieces that keep coming are no stall, and the next download
        // works.
        LoopbackHttpServer::Response trickle = slowBody(good);
        trickle.pieceSize = 16 * 1024;
        // 16 KiB every 400 ms: 128 KiB is 8 pieces, about 3.2 s in all, but each gap is 400 ms,
        // well under 1.5 s.
        trickle.pieceIntervalMs = 400;
        server.setResponse("/good", trickle);
        QVERIFY(run(downloader, server.url("/good").toString(), finished, errors));
        // The single error is still the one from the stalled run, since the spies are shared
        // between runs.
        QCOMPARE(errors.count(), 1);
        QCOMPARE(finished.count(), 1);
        QVERIFY(TestEnv::readFile(target()) == good);
    }

    void cancelKeepsTheEarlierModel()
    {
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        LoopbackHttpServer::Response r = slowBody(modelBytes(2 * 1024 * 1024, 25));
        // A 30 s gap after the first piece keeps the download running until it is cancelled.
        r.pieceIntervalMs = 30000;
        server.setResponse("/m", r);
        const QByteArray earlier = modelBytes(4096, 26);
        QVERIFY(TestEnv::writeFile(target(), earlier));

        ModelDownloader downloader;
        QSignalSpy finished(&downloader, &ModelDownloader::downloadFinished);
        QSignalSpy errors(&downloader, &ModelDownloader::errorOccurred);
        QSignalSpy cancelled(&downloader, &ModelDownloader::downloadCancelled);
        downloader.cancel(); // nothing runs: nothing happens
        QCOMPARE(cancelled.count(), 0);
        downloader.downloadModel(kName, server.url("/m").toString());
        // Waits until bytes have reached the part file, so the cancel hits a transfer that is
        // under way.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(part()).size() > 0, 10000);
        // The cancel acts synchronously: the signal, the idle state and the removed part file are
        // all checked right after it returns.
        downloader.cancel();
        QCOMPARE(cancelled.count(), 1);
        QCOMPARE(cancelled.first().first().toString(), kName);
        QVERIFY(!downloader.isDownloading());
        QVERIFY(!QFileInfo::exists(part()));
        // The wait lets any late reply signal arrive. None may turn into a finish or an error.
        QTest::qWait(100);
        QCOMPARE(finished.count(), 0);
        QCOMPARE(errors.count(), 0);
        QVERIFY(TestEnv::readFile(target()) == earlier);

        // A new request works at once.
        server.setResponse("/m", slowBody(modelBytes(64 * 1024, 27)));
        // A new download starts and completes right after a cancel.
        QVERIFY(run(downloader, server.url("/m").toString(), finished, errors));
        QCOMPARE(finished.count(), 1);
    }

    void endingMidDownloadLeavesNoPart()
    {
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        // One piece, then a long pause: the download is surely under way.
        LoopbackHttpServer::Response r = slowBody(modelBytes(2 * 1024 * 1024, 12));
        r.pieceIntervalMs = 30000;
        server.setResponse("/m", r);
        {
            // Closing the block destroys the downloader in the middle of its transfer.
            ModelDownloader downloader;
            downloader.downloadModel(kName, server.url("/m").toString());
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(part()).size() > 0, 10000);
            QVERIFY(downloader.isDownloading());
        }
        // Destruction removes the part file, and no model appears. init() left no target, so none
        // existed before.
        QVERIFY(!QFileInfo::exists(part()));
        QVERIFY(!QFileInfo::exists(target()));
    }
};

// Builds main on a QCoreApplication with no GUI. The moc include below is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestModelDownloader)
#include "tst_modeldownloader.moc"
