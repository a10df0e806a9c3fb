// qly-sync-testserver: a throw-away sync server on this computer, for trying
// sync by hand. It listens on 127.0.0.1 only, keeps everything in memory and
// forgets it when stopped. The first line it prints is its base URL.

#include "testsyncserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>

#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A signal handler may only write to a pipe; the event loop reads it and quits.
int g_signalPipe[2] = {-1, -1};

// The handler only calls write() on the socket pair; its result is ignored because a signal
// handler has nothing to do on failure.
void onStopSignal(int)
{
    const char byte = 1;
    const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
    (void)written;
}

// An absent option leaves *value untouched, so the caller's default stays. A non-number or a value
// below minimum prints a message and returns false; for example, --page-size 0 fails against
// minimum 1.
bool readNumber(const QCommandLineParser& parser, const QString& option, qint64 minimum,
                qint64* value)
{
    if (!parser.isSet(option))
        return true;
    bool ok = false;
    const qint64 number = parser.value(option).toLongLong(&ok);
    if (!ok || number < minimum) {
        std::fprintf(stderr, "qly-sync-testserver: --%s needs a number of at least %lld\n",
                     qPrintable(option), static_cast<long long>(minimum));
        return false;
    }
    *value = number;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qly-sync-testserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A throw-away sync server for trying Quillory's sync on this computer. "
        "It listens on 127.0.0.1 only and forgets everything when stopped."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("port"), QStringLiteral("Port to listen on (0: a free one)."),
                      QStringLiteral("N"), QStringLiteral("0")});
    parser.addOption({QStringLiteral("prefix"), QStringLiteral("Path before /api/v1/, e.g. /sync."),
                      QStringLiteral("PATH")});
    parser.addOption({QStringLiteral("quota"), QStringLiteral("Storage per account in bytes."),
                      QStringLiteral("BYTES")});
    parser.addOption({QStringLiteral("page-size"), QStringLiteral("Changes per feed page."),
                      QStringLiteral("N")});
    parser.addOption({QStringLiteral("max-blob"), QStringLiteral("Largest blob in bytes."),
                      QStringLiteral("BYTES")});
    parser.addOption({QStringLiteral("log"),
                      QStringLiteral("Append one JSON line per request to FILE (no tokens)."),
                      QStringLiteral("FILE")});
    parser.process(app);

    TestSyncServer::Options options;
    qint64 port = 0;
    qint64 pageSize = options.pageSize;
    // The first bad option ends the process with exit code 2. The port's upper bound is checked
    // here because readNumber checks only the lower one.
    if (!readNumber(parser, QStringLiteral("port"), 0, &port) || port > 65535
        || !readNumber(parser, QStringLiteral("quota"), 0, &options.quotaBytes)
        || !readNumber(parser, QStringLiteral("page-size"), 1, &pageSize)
        || !readNumber(parser, QStringLiteral("max-blob"), 40, &options.maxBlobBytes))
        return 2;
    options.port = quint16(port);
    // Page sizes over one million are clamped, not rejected.
    options.pageSize = int(qMin<qint64>(pageSize, 1000000));
    QString prefix = parser.value(QStringLiteral("prefix"));
    // Normalises the prefix: "sync/" becomes "/sync", and "/" alone becomes empty, which means no
    // prefix.
    while (prefix.endsWith(QLatin1Char('/')))
        prefix.chop(1);
    if (!prefix.isEmpty() && !prefix.startsWith(QLatin1Char('/')))
        prefix.prepend(QLatin1Char('/'));
    options.prefix = prefix;

    TestSyncServer server(options);

    QFile logFile;
    QMutex logMutex;
    if (parser.isSet(QStringLiteral("log"))) {
        logFile.setFileName(parser.value(QStringLiteral("log")));
        if (!logFile.open(QIODevice::WriteOnly | QIODevice::Append)) {
            std::fprintf(stderr, "qly-sync-testserver: cannot open the log file: %s\n",
                         qPrintable(logFile.errorString()));
            return 2;
        }
        // The observer captures the file and mutex by reference; the mutex serialises the write
        // and flush of each line.
        server.setRequestObserver([&logFile, &logMutex](const TestSyncServer::LoggedRequest& r) {
            QJsonObject headers;
            // Header names are compared case-insensitively, so "authorization" is left out as
            // well.
            for (const auto& header : r.headers) {
                // The session token never goes into the log.
                if (header.first.compare("Authorization", Qt::CaseInsensitive) == 0)
                    continue;
                headers.insert(QString::fromLatin1(header.first), QString::fromLatin1(header.second));
            }
            // One compact JSON object per line; the body appears only as its byte count.
            const QJsonObject line{
                {QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
                {QStringLiteral("index"), r.index},
                {QStringLiteral("method"), QString::fromLatin1(r.method)},
                {QStringLiteral("path"), r.path},
                {QStringLiteral("account"), r.account},
                {QStringLiteral("status"), r.status},
                {QStringLiteral("body_bytes"), r.bodySize},
                {QStringLiteral("headers"), headers}};
            QMutexLocker locker(&logMutex);
            logFile.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
            // Flushing after each line lets the log be read while the server keeps running.
            logFile.flush();
        });
    }

    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "qly-sync-testserver: cannot listen: %s\n", qPrintable(error));
        return 1;
    }
    // The base URL is printed first and stdout is flushed, so a script reading a pipe gets it at
    // once.
    std::printf("%s\n", qPrintable(server.baseUrl()));
    std::fflush(stdout);

    // The socket pair acts as the pipe: the signal handler writes one byte to one end, and a
    // notifier on the other end wakes the event loop. If socketpair fails, no handlers are
    // installed and SIGINT and SIGTERM keep their default action.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) == 0) {
        auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
            char byte = 0;
            // Reading the byte drains the socket so the notifier does not fire again for the same
            // signal.
            const ssize_t got = ::read(g_signalPipe[0], &byte, 1);
            (void)got;
            QCoreApplication::quit();
        });
        std::signal(SIGINT, onStopSignal);
        std::signal(SIGTERM, onStopSignal);
    }
    const int code = app.exec();
    // The server is stopped after the event loop returns and before main's locals are destroyed.
    server.stop();
    return code;
}
