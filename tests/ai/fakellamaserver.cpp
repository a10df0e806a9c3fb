// fake-llama-server: the test stand-in for the local model server program,
// speaking the interface the AI panel relies on.
//
//   fake-llama-server -m PATH --port N [--n-gpu-layers L] [--ctx-size C]
//                     [--threads T] [--batch-size B]
//
// The model must exist and begin with the bytes "GGUF"; a model it cannot use
// or a port it cannot bind is an error on stderr and exit code 1. It listens
// on 127.0.0.1 only, writes a few log lines and then its ready line to
// stderr, and answers
//   GET  /health                200 {"status":"ok"}
//   POST /v1/chat/completions   the OpenAI chat-completion shape, "model" the
//                               -m argument as given, the content "Echo: "
//                               and the last message's content, or the next
//                               line of FAKE_LLAMA_REPLIES.
// SIGTERM ends it with exit code 0.
//
// Environment:
//   FAKE_LLAMA_ARGV=FILE        writes its arguments to FILE, one a line
//   FAKE_LLAMA_REPLIES=TEXT     replies, one a line (a file name, or the lines)
//   FAKE_LLAMA_VULKAN=1         "... Vulkan 1.2 required" and the ready line in
//                               one write
//   FAKE_LLAMA_NEVER_READY=1    never writes a ready line
//   FAKE_LLAMA_READY_TEXT=TEXT  the ready line to write instead of the default
//   FAKE_LLAMA_AFTER_READY=TEXT more output shortly after the ready line
//   FAKE_LLAMA_IGNORE_TERM=1    ignores SIGTERM
//   FAKE_LLAMA_STATUS=N         answers every request with this HTTP status
//   FAKE_LLAMA_NOISE_BYTES=N    about N bytes of log lines before the ready
//                               line, ending with "noise done"
#include "loopbackhttpserver.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

void onTerm(int) { _exit(0); }

// Writes the whole text with one write call, so a reader sees it as one piece.
void writeErr(const QByteArray& text)
{
    qsizetype done = 0;
    while (done < text.size()) {
        const ssize_t n =
            ::write(STDERR_FILENO, text.constData() + done, size_t(text.size() - done));
        if (n <= 0)
            return;
        done += n;
    }
}

QStringList readReplies()
{
    const QString value = qEnvironmentVariable("FAKE_LLAMA_REPLIES");
    if (value.isEmpty())
        return {};
    QByteArray text = value.toUtf8();
    if (QFileInfo(value).isFile()) {
        QFile file(value);
        if (file.open(QIODevice::ReadOnly))
            text = file.readAll();
    }
    QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QByteArray chatCompletion(const QString& model, const QString& content)
{
    const QJsonObject out{
        {"id", "chatcmpl-fake-llama"},
        {"object", "chat.completion"},
        {"created", QDateTime::currentSecsSinceEpoch()},
        {"model", model},
        {"choices",
         QJsonArray{
             QJsonObject{{"index", 0},
                         {"message", QJsonObject{{"role", "assistant"}, {"content", content}}},
                         {"finish_reason", "stop"}}}},
        {"usage",
         QJsonObject{{"prompt_tokens", 1}, {"completion_tokens", 1}, {"total_tokens", 2}}}};
    return QJsonDocument(out).toJson(QJsonDocument::Compact);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariable("FAKE_LLAMA_IGNORE_TERM") == QLatin1String("1"))
        std::signal(SIGTERM, SIG_IGN);
    else
        std::signal(SIGTERM, onTerm);

    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();

    const QString argvFile = qEnvironmentVariable("FAKE_LLAMA_ARGV");
    if (!argvFile.isEmpty()) {
        QFile file(argvFile);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(args.join(QLatin1Char('\n')).toUtf8() + '\n');
    }

    QString model;
    int port = -1;
    const QStringList numeric = {"--n-gpu-layers", "--ctx-size", "--threads", "--batch-size"};
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (i + 1 >= args.size()) {
            writeErr("error: option " + a.toUtf8() + " needs a value\n");
            return 1;
        }
        const QString value = args.at(++i);
        bool ok = true;
        if (a == QLatin1String("-m"))
            model = value;
        else if (a == QLatin1String("--port"))
            port = value.toInt(&ok);
        else if (numeric.contains(a))
            value.toInt(&ok);
        else {
            writeErr("error: unknown option " + a.toUtf8() + "\n");
            return 1;
        }
        if (!ok) {
            writeErr("error: invalid value for " + a.toUtf8() + ": " + value.toUtf8() + "\n");
            return 1;
        }
    }
    if (port < 1 || port > 65535) {
        writeErr("error: --port N is required\n");
        return 1;
    }

    writeErr("build: 0 (fake) with a stand-in compiler for the tests\n"
             "main: loading model\n");
    QFile modelFile(model);
    if (model.isEmpty() || !modelFile.open(QIODevice::ReadOnly) || modelFile.read(4) != "GGUF") {
        writeErr("llama_model_load: error loading model: failed to open or read '" + model.toUtf8()
                 + "' as a GGUF file\nmain: exiting due to model loading error\n");
        return 1;
    }
    modelFile.close();
    writeErr("llama_model_loader: loaded meta data from " + model.toUtf8() + "\n");

    const int status = qEnvironmentVariableIntValue("FAKE_LLAMA_STATUS");
    QStringList replies = readReplies();
    LoopbackHttpServer server;
    server.setHandler([&](const LoopbackHttpServer::Request& request,
                          LoopbackHttpServer::Response* response) {
        if (status >= 400) {
            *response = LoopbackHttpServer::Response::json(
                status,
                R"({"error":{"code":)" + QByteArray::number(status)
                    + R"(,"message":"Loading model","type":"unavailable_error"}})");
            return true;
        }
        if (request.method == "GET" && request.path == QLatin1String("/health")) {
            *response = LoopbackHttpServer::Response::json(200, R"({"status":"ok"})");
            return true;
        }
        if (request.method == "POST" && request.path == QLatin1String("/v1/chat/completions")) {
            const QJsonDocument doc = QJsonDocument::fromJson(request.body);
            const QJsonArray messages = doc.object().value("messages").toArray();
            if (!doc.isObject() || messages.isEmpty()) {
                *response = LoopbackHttpServer::Response::json(
                    400,
                    R"({"error":{"code":400,"message":"invalid request","type":"invalid_request_error"}})");
                return true;
            }
            const QString content = replies.isEmpty()
                ? QStringLiteral("Echo: ") + messages.last().toObject().value("content").toString()
                : replies.takeFirst();
            *response = LoopbackHttpServer::Response::json(200, chatCompletion(model, content));
            return true;
        }
        *response = LoopbackHttpServer::Response::json(
            404, R"({"error":{"code":404,"message":"File Not Found","type":"not_found_error"}})");
        return true;
    });
    if (!server.listen(quint16(port))) {
        writeErr("main: couldn't bind HTTP server socket, hostname: 127.0.0.1, port: "
                 + QByteArray::number(port) + "\n");
        return 1;
    }

    if (const qint64 noise = qEnvironmentVariable("FAKE_LLAMA_NOISE_BYTES").toLongLong()) {
        const QByteArray line = "slot update: a server that talks and talks without an end\n";
        QByteArray block;
        while (block.size() < 64 * 1024)
            block += line;
        for (qint64 written = 0; written < noise; written += block.size())
            writeErr(block);
        writeErr("noise done\n");
    }

    if (qEnvironmentVariable("FAKE_LLAMA_NEVER_READY") != QLatin1String("1")) {
        QByteArray ready = "main: server is listening on http://127.0.0.1:"
            + QByteArray::number(port) + " - starting the main loop\n";
        const QString readyText = qEnvironmentVariable("FAKE_LLAMA_READY_TEXT");
        if (!readyText.isEmpty())
            ready = readyText.toUtf8() + "\n";
        if (qEnvironmentVariable("FAKE_LLAMA_VULKAN") == QLatin1String("1"))
            ready = "ggml_vulkan: Error: Vulkan 1.2 required\n" + ready;
        writeErr(ready);

        const QByteArray after = qEnvironmentVariable("FAKE_LLAMA_AFTER_READY").toUtf8();
        if (!after.isEmpty())
            QTimer::singleShot(300, [after] { writeErr(after + "\n"); });
    }
    return app.exec();
}
