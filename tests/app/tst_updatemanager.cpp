// The update manager against a loopback feed and download server: the
// version rule, the choice of release, and the download's checks.
#include "loopbackhttpserver.h"
#include "testenv.h"

#include "app/updatemanager.h"
#include "platform/installerlauncher.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QStandardPaths>
#include <QtTest>

#include <sys/stat.h>

namespace {

using Response = LoopbackHttpServer::Response;

// Every signal of the manager, in order, as text.
struct Recorder {
    // Every signal in arrival order; several tests compare the whole list, so one extra or missing
    // signal fails them.
    QStringList events;
    // Error texts in order, so a test can look at the first or the last one.
    QStringList errors;
    // The path passed by each downloadFinished, one entry per completed download.
    QStringList finished;
    // Each percentage from progressUpdated; the download tests require these to rise and to end at
    // 100.
    QList<int> progress;

    // Connects before any call on the manager, so the first checkStarted is caught. The lambdas
    // have no context object, so the connections last as long as the manager; in
    // progressNeedsAKnownTotal a second Recorder joins the same manager and both record from then
    // on.
    explicit Recorder(UpdateManager& m)
    {
        QObject::connect(&m, &UpdateManager::checkStarted, [this] { events << "checkStarted"; });
        QObject::connect(&m, &UpdateManager::noUpdateFound, [this] { events << "noUpdateFound"; });
        QObject::connect(&m, &UpdateManager::updateAvailable,
                         [this](const QString& v, const QString& n) { events << "updateAvailable " + v + " | " + n; });
        QObject::connect(&m, &UpdateManager::progressUpdated, [this](int p) {
            progress << p;
            events << "progress";
        });
        QObject::connect(&m, &UpdateManager::downloadFinished, [this](const QString& p) {
            finished << p;
            events << "downloadFinished";
        });
        QObject::connect(&m, &UpdateManager::errorOccurred, [this](const QString& e) {
            errors << e;
            events << "error";
        });
    }
    // Counts the events that end an operation: a check ends in noUpdateFound, updateAvailable or
    // error, a download in downloadFinished or error. After a check that offers an update and a
    // finished download the count is 2.
    int terminals() const
    {
        return int(events.count("noUpdateFound") + events.count("downloadFinished") + events.count("error")
                   + std::count_if(events.begin(), events.end(),
                                   [](const QString& e) { return e.startsWith("updateAvailable"); }));
    }
};

// Builds an update list with a stable channel only, holding one platform entry with file and
// digest; a size below 0 leaves "size" out. The tests treat linux as this platform, so passing
// "windows" gives a list with nothing for it.
QByteArray feedJson(const QString& version, const QString& file, const QByteArray& sha, qint64 size,
                    const QString& platform = "linux")
{
    QJsonObject p{{"file", file}, {"sha256", QString::fromLatin1(sha)}};
    if (size >= 0)
        p.insert("size", size);
    QJsonObject stable{{"version", version}, {"notes", "Better things."}, {platform, p}};
    return QJsonDocument(QJsonObject{{"stable", stable}}).toJson();
}

// JSON written with single quotes, for readable tables.
QByteArray quoted(const QByteArray& text)
{
    // Works on a copy; every single quote becomes a double quote, so table strings cannot hold a
    // literal apostrophe.
    return QByteArray(text).replace('\'', '"');
}

// Deterministic bytes, so contents and digests repeat on each run: byte i is (i*131+7) mod 256,
// giving 7, 138, 13 for i = 0, 1, 2. Uninitialized is enough because the loop writes every byte.
QByteArray payload(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 131 + 7) & 0xff);
    return data;
}

QByteArray sha(const QByteArray& data)
{
    // Lower-case hex SHA-256, 64 characters, the form a feed digest takes; goodDownload
    // upper-cases it to show case does not matter.
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

QString cacheDir()
{
    // The downloads are expected in update- folders directly under this location.
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

// Every file under the download cache.
QStringList cachedFiles()
{
    QStringList files;
    // Hidden files are included so a leftover dot or .part file shows up, and subfolders are
    // walked so each update- folder is searched; without FollowSymlinks a link into a folder
    // outside the cache is not entered.
    QDirIterator it(cacheDir(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // Sorted, so before and after lists compare equal whatever order the file system returns.
    files.sort();
    return files;
}

} // namespace

// Each test slot gets a fresh loopback server from init, and QLY_UPDATE_FEED points the manager at
// its /dir/updates.json, so relative file names in a served feed resolve under /dir/ on the same
// server.
class TestUpdateManager : public QObject
{
    Q_OBJECT

    LoopbackHttpServer* server = nullptr;

    // Serves the body as a 200 JSON reply at the feed path that init put into QLY_UPDATE_FEED.
    void setFeed(const QByteArray& json) { server->setResponse("/dir/updates.json", Response::json(200, json)); }

    // Runs a check to its end; true when an update was offered.
    bool check(UpdateManager& m, Recorder& r)
    {
        // Counting first lets one Recorder serve several checks in a row, as in
        // aCheckDuringADownloadDoesNotChangeItsDigest.
        const int before = r.terminals();
        m.checkForUpdates();
        // Runs the event loop for up to 10 s; a check that never ends gives false, which callers
        // inside QVERIFY turn into a failure.
        if (!QTest::qWaitFor([&] { return r.terminals() > before; }, 10000))
            return false;
        // Only the last event decides, so noUpdateFound and error both give false.
        return r.events.last().startsWith("updateAvailable");
    }

    void waitDownload(Recorder& r)
    {
        // Returns once either ending of a download appears; the macro fails the test after 15 s.
        QTRY_VERIFY_WITH_TIMEOUT(r.events.contains("downloadFinished") || r.events.contains("error"), 15000);
        // The pause gives a stray second signal time to arrive, so the counts and comparisons that
        // follow would catch it.
        QTest::qWait(50); // nothing further may follow
    }

private slots:
    void initTestCase()
    {
        TestEnv::prepare();
        // Loopback requests must not pass through a system proxy, which could block or alter them.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    }

    void init()
    {
        // A server per test keeps canned replies and the request log of one test out of the next.
        server = new LoopbackHttpServer(this);
        QVERIFY(server->listen());
        // The manager takes its feed address from this variable, as feedAddress shows through
        // feedUrl.
        qputenv("QLY_UPDATE_FEED", server->url("/dir/updates.json").toString().toUtf8());
    }

    void cleanup()
    {
        // Deleting here rather than leaving it to the parent frees the server before the next init
        // makes another.
        delete server;
        server = nullptr;
        // Unset so a test that changed the variable cannot affect later ones.
        qunsetenv("QLY_UPDATE_FEED");
    }

    // Each row asks whether b is newer than a. The rows fix the rule: numeric parts compare as
    // numbers, a missing or non-number part counts 0, a leading v or V and outer blanks are
    // ignored, a release outranks its own suffixed build, and suffixes compare as text regardless
    // of case.
    void isNewer_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("newer");
        QTest::newRow("release after its beta") << "4.0.2-beta" << "4.0.2" << true;
        QTest::newRow("beta not after release") << "4.0.2" << "4.0.2-beta" << false;
        // "rc" sorts after "beta" as text, so it counts as newer.
        QTest::newRow("rc after beta") << "4.0.2-beta" << "4.0.2-rc" << true;
        QTest::newRow("suffix case ignored") << "4.0.2-Beta" << "4.0.2-beta" << false;
        QTest::newRow("suffix case ignored, reversed") << "4.0.2-beta" << "4.0.2-Beta" << false;
        QTest::newRow("missing part counts 0") << "4.0" << "4.0.0" << false;
        QTest::newRow("leading v, numbers not text") << "4.0.9" << "v4.0.10" << true;
        QTest::newRow("minor wins over patch") << "4.1" << "4.0.99" << false;
        // As text "beta.10" sorts before "beta.2" because '1' comes before '2', so the numerically
        // later build is not newer.
        QTest::newRow("suffixes compare as text") << "4.0.2-beta.2" << "4.0.2-beta.10" << false;
        QTest::newRow("blanks and capital V") << " V4.1 " << "4.1" << false;
        // 4.x.3 reads as 4.0.3, which is past 4.0.2.
        QTest::newRow("non-number part is 0") << "4.0.2" << "4.x.3" << true;
        QTest::newRow("equal") << "4.0.2-beta" << "4.0.2-beta" << false;
        QTest::newRow("major") << "4.0.2-beta" << "5" << true;
    }
    void isNewer()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, newer);
        // isNewer is static, so no manager or server is needed.
        QCOMPARE(UpdateManager::isNewer(a, b), newer);
    }

    // Release choice is checked against a feed whose address ends in /dir/updates.json: relative
    // files resolve against it, size is -1 when absent or not a whole number, and a channel is
    // passed over when its version is empty or malformed or it lacks a file for this platform.
    void chooseRelease_data()
    {
        QTest::addColumn<QByteArray>("feed");
        QTest::addColumn<bool>("beta");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("url");
        QTest::addColumn<qint64>("size");

        // The stable digest is upper-case AB so the end of chooseRelease can check it comes back
        // lower-cased; the beta entry has no size.
        const QByteArray both = quoted("{'stable':{'version':'4.1.0','linux':{'file':'s.bin','sha256':'AB','size':5}}, 'beta':{'version':'4.2.0-beta','linux':{'file':'b.bin','sha256':'cd'}}}");
        QTest::newRow("stable without the flag") << both << false << "4.1.0" << "https://h/dir/s.bin" << qint64(5);
        // With the flag the beta wins because 4.2.0-beta is newer than 4.1.0, and its missing size
        // gives -1.
        QTest::newRow("newer beta with the flag") << both << true << "4.2.0-beta" << "https://h/dir/b.bin" << qint64(-1);
        // 4.1.0 equals 4.1 since the missing part counts 0, and a beta that is only equal does not
        // replace stable.
        QTest::newRow("beta of the same version: stable stays")
            << quoted("{'stable':{'version':'4.1','linux':{'file':'s.bin'}}, 'beta':{'version':'4.1.0','linux':{'file':'b.bin'}}}")
            << true << "4.1" << "https://h/dir/s.bin" << qint64(-1);
        // The beta has a digest but no file, so it cannot be offered however high its version.
        QTest::newRow("higher channel without file skipped")
            << quoted("{'stable':{'version':'4.1','linux':{'file':'s.bin'}}, 'beta':{'version':'9.0','linux':{'sha256':'x'}}}")
            << true << "4.1" << "https://h/dir/s.bin" << qint64(-1);
        // An empty version and address mean no release was chosen.
        QTest::newRow("another platform only")
            << quoted("{'stable':{'version':'4.1','windows':{'file':'s.exe'}}}") << false << ""
            << "" << qint64(-1);
        // An empty version is passed over like a missing channel.
        QTest::newRow("empty version skipped")
            << quoted("{'stable':{'version':'','linux':{'file':'s.bin'}}}") << false << "" << "" << qint64(-1);
        // A file given as a full address is used as it stands, not resolved against the feed.
        QTest::newRow("absolute file unchanged")
            << quoted("{'stable':{'version':'4.1','linux':{'file':'https://cdn/x/app.bin'}}}") << false
            << "4.1" << "https://cdn/x/app.bin" << qint64(-1);
        // "../pub/app.bin" resolves against /dir/updates.json to /pub/app.bin; 12.5 is not a whole
        // number, so size reads as -1.
        QTest::newRow("file in another folder")
            << quoted("{'stable':{'version':'4.1','linux':{'file':'../pub/app.bin','size':12.5}}}")
            << false << "4.1" << "https://h/pub/app.bin" << qint64(-1);
        // Only a version that looks like one is offered.
        QTest::newRow("v and two parts") << quoted("{'stable':{'version':' v2.0 ','linux':{'file':'a'}}}")
                                         << false << "v2.0" << "https://h/dir/a" << qint64(-1);
        // The row before shows the version returned trimmed but keeping its v; here dots after the
        // dash still make a well-formed version.
        QTest::newRow("dotted suffix") << quoted("{'stable':{'version':'1.2.3-beta.1','linux':{'file':'a'}}}")
                                       << false << "1.2.3-beta.1" << "https://h/dir/a" << qint64(-1);
        // A version with spaces and markup is not well formed, so the beta is passed over and
        // stable stays.
        QTest::newRow("markup in the version skipped")
            << quoted("{'stable':{'version':'4.1','linux':{'file':'s.bin'}}, 'beta':{'version':'9.9.9 <img src=/tmp/red.png> PLANTED','linux':{'file':'b.bin'}}}")
            << true << "4.1" << "https://h/dir/s.bin" << qint64(-1);
        // A version of 400,000 digits is refused rather than compared, leaving stable.
        QTest::newRow("400,000 digits skipped")
            << quoted("{'stable':{'version':'4.1','linux':{'file':'s.bin'}}, 'beta':{'version':'"
                      + QByteArray(400000, '9') + "','linux':{'file':'b.bin'}}}")
            << true << "4.1" << "https://h/dir/s.bin" << qint64(-1);
        // A size written as a string is ignored, giving -1 as if absent.
        QTest::newRow("size as text ignored")
            << quoted("{'stable':{'version':'4.1','linux':{'file':'a','size':'12'}}}") << false << "4.1"
            << "https://h/dir/a" << qint64(-1);
    }
    void chooseRelease()
    {
        QFETCH(QByteArray, feed);
        QFETCH(bool, beta);
        QFETCH(QString, version);
        QFETCH(QString, url);
        QFETCH(qint64, size);
        // chooseRelease is static and takes the parsed object, the channel flag and the feed
        // address, so no network is used.
        const UpdateManager::Release r = UpdateManager::chooseRelease(QJsonDocument::fromJson(feed).object(), beta,
                                                                      QUrl("https://h/dir/updates.json"));
        QCOMPARE(r.version, version);
        QCOMPARE(r.url.toString(), url);
        QCOMPARE(r.size, size);
        // Only the first row chooses 4.1.0, the one whose digest was given as AB.
        if (version == "4.1.0")
            QCOMPARE(r.sha256, QByteArray("ab")); // lower-cased
    }

    // The rows fix the naming rule: the last decoded path segment is kept when it is a plain name;
    // otherwise the name becomes "update" plus whatever extension remains. A decoded %2F splits
    // the segment, so only "b.bin" survives, and a query never enters the name.
    void downloadFileName_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "https://h/d/Quillory-4.1.0.tar.gz" << "Quillory-4.1.0.tar.gz";
        QTest::newRow("blank in name") << "https://h/d/Quillory%20Setup.exe" << "update.exe";
        QTest::newRow("encoded slash: last part only") << "https://h/d/a%2F..%2Fb.bin" << "b.bin";
        QTest::newRow("encoded blank") << "https://h/d/a%20b" << "update";
        QTest::newRow("no segment") << "https://h/d/" << "update";
        QTest::newRow("hidden name") << "https://h/d/.bashrc" << "update.bashrc";
        QTest::newRow("query ignored") << "https://h/get?id=3" << "get";
    }
    void downloadFileName()
    {
        QFETCH(QString, url);
        QFETCH(QString, name);
        QCOMPARE(UpdateManager::downloadFileName(QUrl(url)), name);
    }

    void feedAddress()
    {
        // An https address in the variable is returned unchanged.
        qputenv("QLY_UPDATE_FEED", "https://updates.example/x/updates.json");
        QCOMPARE(UpdateManager::feedUrl(), QUrl("https://updates.example/x/updates.json"));
        // Only a build whose UpdateFeedUrl is empty can test the empty-variable case; other builds
        // skip this part.
        if (QByteArray(UpdateFeedUrl).isEmpty()) {
            // An empty variable means the built-in address, and this build has none.
            qputenv("QLY_UPDATE_FEED", "");
            QVERIFY(UpdateManager::feedUrl().isEmpty());
            UpdateManager m("4.0.2-beta");
            Recorder r(m);
            // With no address the check fails inside the call, before any request, so the events
            // are compared without waiting.
            m.checkForUpdates();
            QCOMPARE(r.events, QStringList({"checkStarted", "error"}));
            QCOMPARE(r.errors.first(), QString("No update feed is configured for this build."));
        }
    }

    // Each row serves one feed reply; expected is the last event's text, or for an error the start
    // of its message, since some errors carry more text after the colon.
    void checkOutcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("cutAfter");
        QTest::addColumn<QString>("expected"); // last event, or the error's start

        // 64 characters have the length of a hex SHA-256; the check never downloads, so the digest
        // need not match anything.
        const QByteArray newer = feedJson("4.1.0", "app.bin", QByteArray(64, 'a'), 3);
        QTest::newRow("newer") << 200 << newer << -1 << "updateAvailable 4.1.0 | Better things.";
        // The same version as the manager's own 4.0.2-beta is not newer.
        QTest::newRow("same") << 200 << feedJson("4.0.2-beta", "app.bin", "", -1) << -1 << "noUpdateFound";
        QTest::newRow("older") << 200 << feedJson("4.0.1", "app.bin", "", -1) << -1 << "noUpdateFound";
        // 9.0 is newer, but with no linux entry nothing is offered, and this is not an error.
        QTest::newRow("windows only") << 200 << feedJson("9.0", "a.exe", "", -1, "windows") << -1 << "noUpdateFound";
        QTest::newRow("404") << 404 << QByteArray("gone") << -1 << "Could not reach the update server: ";
        QTest::newRow("500") << 500 << QByteArray("oops") << -1 << "Could not reach the update server: ";
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << -1 << "The update server sent an unreadable update list.";
        QTest::newRow("array") << 200 << QByteArray("[1,2]") << -1 << "The update server sent an unreadable update list.";
        // An object with no channel at all counts as unreadable, not as "no update".
        QTest::newRow("empty object") << 200 << QByteArray("{}") << -1 << "The update server sent an unreadable update list.";
        // The server closes after 20 bytes; the empty expectation is not used, since only an error
        // is required below.
        QTest::newRow("truncated") << 200 << newer << 20 << "";
        // Unlike chooseRelease, where a bad beta is passed over, a bad version in the only channel
        // makes the whole list unreadable.
        QTest::newRow("version with markup")
            << 200 << feedJson("9.9.9 <img src=\"/tmp/red.png\"> PLANTED", "app.bin", QByteArray(64, 'a'), 3)
            << -1 << "The update server sent an unreadable update list.";
        QTest::newRow("version of 400,000 digits")
            << 200 << feedJson(QString(400000, '9'), "app.bin", QByteArray(64, 'a'), 3) << -1
            << "The update server sent an unreadable update list.";
        // A valid document over 2 MiB long must end in the same unreadable-list error.
        QTest::newRow("over-long")
            << 200 << QByteArray("{\"pad\":\"") + QByteArray(2 * 1024 * 1024, 'x') + "\"}" << -1
            << "The update server sent an unreadable update list.";
    }
    void checkOutcomes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, cutAfter);
        QFETCH(QString, expected);
        Response response = Response::json(status, body);
        // -1 sends the whole body; a value from 0 up closes the connection after that many bytes.
        response.cutAfter = cutAfter;
        server->setResponse("/dir/updates.json", response);

        UpdateManager m("4.0.2-beta");
        Recorder r(m);
        // The result is not used; the assertions below read the events directly.
        check(m, r);
        // Lets any signal after the first ending arrive, so the counts below would see it.
        QTest::qWait(50);
        QCOMPARE(r.events.first(), QString("checkStarted"));
        // One ending and two events in all: a check emits no progress.
        QCOMPARE(r.terminals(), 1);
        QCOMPARE(r.events.size(), 2);
        if (cutAfter >= 0) {
            // Either Qt reports the cut or the half document cannot be read.
            QCOMPARE(r.events.last(), QString("error"));
        } else if (r.events.last() == "error") {
            QVERIFY2(r.errors.first().startsWith(expected), qPrintable(r.errors.first()));
            QVERIFY(!r.errors.first().contains("?"));
        } else {
            QCOMPARE(r.events.last(), expected);
        }

        // One request per check, sent with Cache-Control: no-cache so a cache cannot answer with
        // an old list.
        const auto requests = server->requestsFor("/dir/updates.json");
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().header("cache-control"), QByteArray("no-cache"));
    }

    // A plain-http feed address fails at once with its own message, while the loopback server,
    // reached the same way, is accepted.
    void checkRefusesInsecureAddresses()
    {
        UpdateManager m("4.0.2-beta");
        Recorder r(m);
        qputenv("QLY_UPDATE_FEED", "http://updates.example/updates.json");
        // The refusal happens inside the call, so no wait is needed.
        m.checkForUpdates();
        QCOMPARE(r.events, QStringList({"checkStarted", "error"}));
        QCOMPARE(r.errors.last(), QString("Could not reach the update server: the address is not secure (https)."));

        // A redirect away from loopback to plain http is not followed.
        qputenv("QLY_UPDATE_FEED", server->url("/dir/updates.json").toString().toUtf8());
        // The loopback feed now answers with a 302 to a plain-http host elsewhere, which must be
        // refused rather than followed.
        server->setResponse("/dir/updates.json", Response::redirect(302, "http://updates.example/updates.json"));
        check(m, r);
        QCOMPARE(r.errors.last(),
                 QString("Could not reach the update server: the server "
                         "redirected to http://updates.example, which is "
                         "neither https nor on this computer."));
        // One ending each for the refused address and the refused redirect.
        QCOMPARE(r.terminals(), 2);
    }

    void checkTimesOut()
    {
        Response stall;
        // The server accepts the request and never answers.
        stall.stall = true;
        server->setResponse("/dir/updates.json", stall);
        UpdateManager m("4.0.2-beta");
        // 300 ms keeps the test short; the error must still name the missing answer.
        m.setFeedTimeoutMs(300);
        Recorder r(m);
        check(m, r);
        QCOMPARE(r.errors, QStringList({"Could not reach the update server: the server did not answer in time."}));
    }

    void goodDownload()
    {
        // 300 KiB sent in 64 KiB pieces every 5 ms arrives in several parts, so progress fires
        // more than once.
        const QByteArray data = payload(300 * 1024);
        // An upper-case digest in the feed is accepted.
        setFeed(feedJson("4.1.0", "files/Quillory-4.1.0.bin", sha(data).toUpper(), data.size()));
        Response file = Response::text(200, data, "application/octet-stream");
        file.pieceSize = 64 * 1024;
        file.pieceIntervalMs = 5;
        server->setResponse("/dir/files/Quillory-4.1.0.bin", file);

        UpdateManager m("4.0.2-beta");
        QStringList launched;
        // Records the path, then hands it to the real InstallerLauncher::launch.
        m.setLauncher([&](const QString& path) {
            launched << path;
            return InstallerLauncher::launch(path);
        });
        Recorder r(m);
        QVERIFY(check(m, r));
        m.startDownload();
        // The manager reports busy right after the call, before any data arrives.
        QVERIFY(m.isDownloading());
        waitDownload(r);

        QCOMPARE(r.errors, QStringList());
        QCOMPARE(r.finished.size(), 1);
        // The launcher ran once, with the same path the signal reported.
        QCOMPARE(launched, r.finished);
        const QString path = r.finished.first();
        QCOMPARE(QFileInfo(path).fileName(), QString("Quillory-4.1.0.bin"));
        // Each download goes into a new update- folder directly under the cache, under the name
        // from its address.
        QVERIFY2(path.startsWith(cacheDir() + "/update-"), qPrintable(path));
        QCOMPARE(TestEnv::readFile(path), data);
        // Data goes to a .part file while it arrives (downloadCeiling watches for these); none may
        // remain once the file is complete.
        QVERIFY(!QFileInfo::exists(path + ".part"));
        // The folder holds only the installer, hidden files counted.
        QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(), 1);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &st), 0);
        // Mode 0700: only the owner may list, write or enter the folder.
        QCOMPARE(st.st_mode & 0777, 0700u);

        // Progress from the known total, rising, ending at 100.
        QVERIFY(!r.progress.isEmpty());
        QCOMPARE(r.progress.last(), 100);
        // is_sorted allows equal neighbours but no drop.
        QVERIFY(std::is_sorted(r.progress.begin(), r.progress.end()));
        QCOMPARE(r.events.last(), QString("downloadFinished"));
        QCOMPARE(r.terminals(), 2); // the check's and the download's
        QVERIFY(!m.isDownloading());
    }

    // Each verified download replaces the ones kept before it; links in the
    // cache are not followed.
    void aVerifiedDownloadRemovesTheEarlierOnes()
    {
        // A folder outside the cache that a link will point to; its file must survive the cleanup.
        const QString outside = TestEnv::workDir() + "/not-a-download";
        QVERIFY(TestEnv::writeFile(outside + "/keep.txt", "mine"));
        QDir().mkpath(cacheDir());
        const QString link = cacheDir() + "/update-link";
        QFile::remove(link);
        // update-link matches the update- prefix, yet as a symbolic link it must be left in place
        // and its target untouched.
        QVERIFY(QFile::link(outside, link));
        // A folder without the prefix, which the cleanup must also leave.
        QVERIFY(TestEnv::writeFile(cacheDir() + "/other/kept.bin", "x"));

        QStringList finished;
        // Two downloads in turn, each from a new manager, so the second must remove a folder that
        // another manager made.
        for (const QByteArray& data : {payload(2000), payload(3000)}) {
            setFeed(feedJson("4.1.0", "files/pkg.bin", sha(data), data.size()));
            server->setResponse("/dir/files/pkg.bin", Response::text(200, data));
            UpdateManager m("4.0.2-beta");
            m.setLauncher([](const QString& path) { return path; });
            Recorder r(m);
            QVERIFY(check(m, r));
            m.startDownload();
            waitDownload(r);
            QCOMPARE(r.errors, QStringList());
            QCOMPARE(r.finished.size(), 1);
            QCOMPARE(TestEnv::readFile(r.finished.first()), data);
            finished << r.finished.first();
        }
        const QString kept = QFileInfo(finished[1]).absolutePath();
        // NoSymLinks keeps update-link out of the list, so exactly the second download's folder
        // remains.
        QCOMPARE(QDir(cacheDir()).entryList({"update-*"}, QDir::Dirs | QDir::NoSymLinks),
                 QStringList({QFileInfo(kept).fileName()}));
        QVERIFY(!QFileInfo::exists(finished[0]));
        QCOMPARE(TestEnv::readFile(finished[1]), payload(3000));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(TestEnv::readFile(outside + "/keep.txt"), QByteArray("mine"));
        QVERIFY(QFileInfo::exists(cacheDir() + "/other/kept.bin"));
        // Removed so later tests do not meet it in the cache.
        QFile::remove(link);
    }

    void absoluteFileAddress()
    {
        const QByteArray data = payload(1000);
        // The feed names a full loopback address outside /dir, which must be fetched as given,
        // once.
        setFeed(feedJson("4.1.0", server->url("/elsewhere/pkg.bin").toString(), sha(data), data.size()));
        server->setResponse("/elsewhere/pkg.bin", Response::text(200, data));
        UpdateManager m("4.0.2-beta");
        m.setLauncher([](const QString& path) { return path; });
        Recorder r(m);
        QVERIFY(check(m, r));
        m.startDownload();
        waitDownload(r);
        QCOMPARE(r.errors, QStringList());
        QCOMPARE(server->requestsFor("/elsewhere/pkg.bin").size(), 1);
    }

    // Each row serves a file that must be refused: no launch, one error, and the cache exactly as
    // it was.
    void badDownloads_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("served");
        QTest::addColumn<QByteArray>("digest");
        QTest::addColumn<qint64>("declared");
        QTest::addColumn<int>("cutAfter");
        QTest::addColumn<QString>("error"); // the error's start; empty: any

        const QByteArray data = payload(200 * 1024);
        const QString mismatch = "The downloaded update didn't match its security fingerprint, so it was deleted "
                                 "instead of installed. Please try again later.";
        // Right size, but the digest of another text.
        QTest::newRow("wrong digest") << 200 << data << sha("other") << qint64(data.size()) << -1 << mismatch;
        // The declared size is one byte over, which gives the same message as a wrong digest.
        QTest::newRow("wrong size") << 200 << data << sha(data) << qint64(data.size() + 1) << -1 << mismatch;
        // The server closes after 1000 bytes; any error text is accepted.
        QTest::newRow("truncated") << 200 << data << sha(data) << qint64(data.size()) << 1000 << "";
        // 4 MiB more than declared must also end in the fingerprint message.
        QTest::newRow("oversized") << 200 << data + payload(4 * 1024 * 1024) << sha(data) << qint64(data.size()) << -1
                                   << mismatch;
        // A 404 gives "Download failed: " followed by more text.
        QTest::newRow("404") << 404 << QByteArray("missing") << sha(data) << qint64(data.size()) << -1
                             << "Download failed: ";
    }
    void badDownloads()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, served);
        QFETCH(QByteArray, digest);
        QFETCH(qint64, declared);
        QFETCH(int, cutAfter);
        QFETCH(QString, error);

        setFeed(feedJson("4.1.0", "app.bin", digest, declared));
        Response file = Response::text(status, served, "application/octet-stream");
        file.cutAfter = cutAfter;
        server->setResponse("/dir/app.bin", file);
        // Snapshots taken first, so leftovers from earlier tests do not count against this one.
        const QStringList before = cachedFiles();
        const QStringList foldersBefore = QDir(cacheDir()).entryList({"update-*"}, QDir::Dirs);

        UpdateManager m("4.0.2-beta");
        int launches = 0;
        m.setLauncher([&](const QString& path) {
            ++launches;
            return path;
        });
        Recorder r(m);
        QVERIFY(check(m, r));
        m.startDownload();
        waitDownload(r);

        QCOMPARE(r.finished, QStringList());
        QCOMPARE(r.errors.size(), 1);
        QVERIFY2(r.errors.first().startsWith(error), qPrintable(r.errors.first()));
        QCOMPARE(launches, 0);
        // The file, its .part and its folder are all removed.
        QCOMPARE(cachedFiles(), before);
        // No private folder is left behind either.
        QCOMPARE(QDir(cacheDir()).entryList({"update-*"}, QDir::Dirs), foldersBefore);
        QVERIFY(!m.isDownloading());
    }

    // An update never takes more than the ceiling: a declared size or length
    // past it is refused before anything is written; a body that passes it
    // (no size anywhere) stops there. Nothing is kept either way.
    void downloadCeiling_data()
    {
        QTest::addColumn<qint64>("declared"); // the feed's size; -1: none
        QTest::addColumn<bool>("length");     // the server sends Content-Length
        QTest::addColumn<bool>("fileAsked");  // the file is requested at all

        // No size anywhere: the download starts and is stopped once the body passes 100 KiB.
        QTest::newRow("no size, body past the ceiling") << qint64(-1) << false << true;
        // The feed declares 300 KiB, so the download is refused before the file is requested.
        QTest::newRow("feed size past the ceiling") << qint64(300 * 1024) << true << false;
        // Nothing in the feed, but a 300 KiB Content-Length refuses it after the headers, before
        // any byte is written.
        QTest::newRow("Content-Length past the ceiling") << qint64(-1) << true << true;
    }
    void downloadCeiling()
    {
        QFETCH(qint64, declared);
        QFETCH(bool, length);
        QFETCH(bool, fileAsked);

        const QByteArray data = payload(300 * 1024);
        setFeed(feedJson("4.1.0", "app.bin", sha(data), declared));
        Response file = Response::text(200, data, "application/octet-stream");
        file.contentLength = length;
        file.pieceSize = 16 * 1024;
        file.pieceIntervalMs = 2;
        server->setResponse("/dir/app.bin", file);
        server->clearRequests();
        const QStringList before = cachedFiles();
        const QStringList foldersBefore = QDir(cacheDir()).entryList({"update-*"}, QDir::Dirs);

        UpdateManager m("4.0.2-beta");
        // A 100 KiB ceiling for this test, which the error text names; the default ceiling is
        // checked at the end.
        m.setMaxDownloadBytes(100 * 1024);
        qint64 largestPart = 0;
        m.setLauncher([](const QString& path) { return path; });
        Recorder r(m);
        QVERIFY(check(m, r));
        // What is written meanwhile never passes the ceiling.
        QTimer watch;
        // Polls every 1 ms while the event loop runs and keeps the largest .part size seen.
        connect(&watch, &QTimer::timeout, this, [&] {
            for (const QString& path : cachedFiles())
                if (path.endsWith(".part"))
                    largestPart = qMax(largestPart, QFileInfo(path).size());
        });
        watch.start(1);
        m.startDownload();
        // When the feed size refuses the download, the error comes inside startDownload, so there
        // is nothing to wait for.
        if (fileAsked)
            waitDownload(r);
        watch.stop();

        QCOMPARE(r.errors,
                 QStringList({"Download failed: the file is larger than 100 KiB, the most an "
                              "update may be."}));
        QCOMPARE(r.finished, QStringList());
        QCOMPARE(server->requestsFor("/dir/app.bin").size(), fileAsked ? 1 : 0);
        QVERIFY2(largestPart <= 100 * 1024, qPrintable(QString::number(largestPart)));
        if (length)
            QCOMPARE(largestPart, 0);
        QCOMPARE(cachedFiles(), before);
        QCOMPARE(QDir(cacheDir()).entryList({"update-*"}, QDir::Dirs), foldersBefore);
        QVERIFY(!m.isDownloading());
        // The default ceiling is 1 GiB, 1024 * 1024 * 1024 bytes.
        QCOMPARE(UpdateManager::MaxDownloadBytes, qint64(1024) * 1024 * 1024);
    }

    // Digests of 63, 65 or no characters are all the wrong length for SHA-256 hex.
    void digestLengthIsCheckedBeforeAnyRequest_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("63") << 63;
        QTest::newRow("65") << 65;
        QTest::newRow("none") << 0;
    }
    void digestLengthIsCheckedBeforeAnyRequest()
    {
        QFETCH(int, length);
        setFeed(feedJson("4.1.0", "app.bin", QByteArray(length, 'a'), 10));
        UpdateManager m("4.0.2-beta");
        Recorder r(m);
        QVERIFY(check(m, r));
        m.startDownload();
        // Refused inside startDownload, without waiting.
        QCOMPARE(r.errors, QStringList({"This update is missing its security fingerprint, so it won't be installed."}));
        // Waits so that a request sent late would still show in the log.
        QTest::qWait(50);
        QCOMPARE(server->requestsFor("/dir/app.bin").size(), 0);
    }

    void progressNeedsAKnownTotal()
    {
        const QByteArray data = payload(256 * 1024);
        // No size in the feed and no length from the server: no progress.
        setFeed(feedJson("4.1.0", "app.bin", sha(data), -1));
        Response file = Response::text(200, data, "application/octet-stream");
        file.contentLength = false;
        file.pieceSize = 32 * 1024;
        file.pieceIntervalMs = 2;
        server->setResponse("/dir/app.bin", file);
        UpdateManager m("4.0.2-beta");
        m.setLauncher([](const QString& path) { return path; });
        Recorder r(m);
        QVERIFY(check(m, r));
        m.startDownload();
        waitDownload(r);
        QCOMPARE(r.errors, QStringList());
        // With no total known no progress is reported at all.
        QCOMPARE(r.progress, QList<int>());

        // The server's length is enough.
        file.contentLength = true;
        server->setResponse("/dir/app.bin", file);
        // A second Recorder on the same manager holds only this download; a second startDownload
        // works after a finished one without a new check.
        Recorder again(m);
        m.startDownload();
        waitDownload(again);
        QCOMPARE(again.errors, QStringList());
        QVERIFY(!again.progress.isEmpty());
    }

    void startDownloadDoesNothingWhenItCannot()
    {
        UpdateManager m("4.0.2-beta");
        Recorder r(m);
        // Nothing has been offered yet, so no signal comes, not even an error.
        m.startDownload(); // no update found yet
        QTest::qWait(50);
        QCOMPARE(r.events, QStringList());

        const QByteArray data = payload(64 * 1024);
        setFeed(feedJson("4.1.0", "app.bin", sha(data), data.size()));
        Response slow = Response::text(200, data, "application/octet-stream");
        // 16 pieces of 4 KiB, 10 ms apart, keep the download going for at least 160 ms, long
        // enough for the next call to find it busy.
        slow.pieceSize = 4096;
        slow.pieceIntervalMs = 10;
        server->setResponse("/dir/app.bin", slow);
        m.setLauncher([](const QString& path) { return path; });
        QVERIFY(check(m, r));
        m.startDownload();
        // Ignored while busy: one request, one finish and no error follow.
        m.startDownload(); // busy
        waitDownload(r);
        QCOMPARE(server->requestsFor("/dir/app.bin").size(), 1);
        QCOMPARE(r.finished.size(), 1);
        QCOMPARE(r.errors, QStringList());
    }

    void downloadRefusesInsecureAddresses()
    {
        // The file address is plain http on another host, so startDownload refuses it at once.
        setFeed(feedJson("4.1.0", "http://downloads.example/app.bin", QByteArray(64, 'a'), 10));
        UpdateManager m("4.0.2-beta");
        Recorder r(m);
        QVERIFY(check(m, r));
        m.startDownload();
        QCOMPARE(r.errors, QStringList({"Could not reach the update server: the address is not secure (https)."}));
        QVERIFY(!m.isDownloading());
    }

    void stalledDownloadEnds()
    {
        const QByteArray data = payload(64 * 1024);
        setFeed(feedJson("4.1.0", "app.bin", sha(data), data.size()));
        Response stall;
        stall.stall = true;
        server->setResponse("/dir/app.bin", stall);
        const QStringList before = cachedFiles();
        UpdateManager m("4.0.2-beta");
        // With 300 ms the message still says 1 second, so a time under one second is shown as 1.
        m.setStallTimeoutMs(300);
        Recorder r(m);
        QVERIFY(check(m, r));
        m.startDownload();
        waitDownload(r);
        QCOMPARE(r.errors, QStringList({"Download failed: no data arrived for 1 seconds."}));
        // Nothing of the stalled download stays in the cache.
        QCOMPARE(cachedFiles(), before);
    }

    // A server that sends a byte now and then is never silent long enough
    // for the time-out; the whole-request deadline ends the check and the
    // download all the same.
    void tricklesEnd_data()
    {
        QTest::addColumn<bool>("download");
        QTest::addColumn<QString>("error");
        QTest::newRow("update list")
            << false << "Could not reach the update server: the server did not answer in time.";
        QTest::newRow("download") << true
                                  << "Download failed: the server sent the file too slowly.";
    }
    void tricklesEnd()
    {
        QFETCH(bool, download);
        QFETCH(QString, error);
        const QByteArray data = payload(8 * 1024);
        // Over ten minutes at a byte per 100 ms.
        Response trickle = Response::text(200, download ? data : QByteArray(6000, ' '));
        trickle.pieceSize = 1;
        trickle.pieceIntervalMs = 100;
        if (download) {
            setFeed(feedJson("4.1.0", "app.bin", sha(data), data.size()));
            server->setResponse("/dir/app.bin", trickle);
        } else {
            server->setResponse("/dir/updates.json", trickle);
        }
        const QStringList before = cachedFiles();
        UpdateManager m("4.0.2-beta");
        // A byte every 100 ms stays under both 1 s silence limits, so only the whole-request
        // deadline can end it; the 60 s wait below bounds how long that may take.
        m.setFeedTimeoutMs(1000);
        m.setStallTimeoutMs(1000);
        Recorder r(m);
        if (download) {
            QVERIFY(check(m, r));
            m.startDownload();
        } else {
            // Called directly rather than through check, whose 10 s wait is not used here.
            m.checkForUpdates();
        }
        QTRY_VERIFY_WITH_TIMEOUT(r.events.contains("error"), 60000);
        QCOMPARE(r.errors, QStringList({error}));
        QVERIFY(!m.isDownloading());
        QVERIFY(r.finished.isEmpty());
        QCOMPARE(cachedFiles(), before);
    }

    void aCheckDuringADownloadDoesNotChangeItsDigest()
    {
        const QByteArray data = payload(128 * 1024);
        setFeed(feedJson("4.1.0", "app.bin", sha(data), data.size()));
        Response slow = Response::text(200, data, "application/octet-stream");
        slow.pieceSize = 8192;
        slow.pieceIntervalMs = 10;
        server->setResponse("/dir/app.bin", slow);
        UpdateManager m("4.0.2-beta");
        m.setLauncher([](const QString& path) { return path; });
        Recorder r(m);
        QVERIFY(check(m, r));
        m.startDownload();
        // A newer release appears while the first one downloads.
        setFeed(feedJson("4.2.0", "other.bin", sha("other"), 5));
        // The second check offers 4.2.0, yet the running download must still be checked against
        // the first digest.
        QVERIFY(check(m, r));
        waitDownload(r);
        QCOMPARE(r.errors, QStringList());
        // The file kept is the first release's data.
        QCOMPARE(TestEnv::readFile(r.finished.first()), data);
    }
};

// A QCoreApplication is enough, since nothing here needs a GUI; the moc include supplies the
// meta-object code for the class declared in this file.
QTEST_GUILESS_MAIN(TestUpdateManager)
#include "tst_updatemanager.moc"
