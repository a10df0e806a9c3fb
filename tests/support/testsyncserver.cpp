// The contract side of the test sync server: accounts, sessions, devices,
// the change feed and blobs, and the knobs. The HTTP side is in
// testsyncserver_http.cpp.

#include "testsyncserver_p.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

using TestSyncServerDetail::HttpRequest;
using TestSyncServerDetail::HttpResponse;
using TestSyncServerDetail::Plan;

namespace {

// Only the first mebibyte of a body is kept in the log, while bodySize still records the full
// length.
constexpr int KeptBodyBytes = 1024 * 1024;
// Qt's HTTP layer sends a request once more, at once and on a new connection,
// when the connection closes before any answer (as long as that connection's
// resend budget lasts). That one resend is dropped too, so the client sees the
// failure. The window and the "client moved on" rule keep a later request of
// the same kind from being taken for a resend.
constexpr int DroppedResends = 1;
// Measured from the moment the drop is planned; a matching request after that counts as new.
constexpr int ResendWindowMs = 1000;

// Raw 32-byte digest, not hex; used as the key of sessions and as the client identity in admit.
QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// Fills whole 32-bit words first, then the n % 4 tail bytes one at a time; for n = 34 that is 8
// words (32 bytes) plus 2 single bytes.
QByteArray randomBytes(int n)
{
    QByteArray bytes(n, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), n / 4);
    for (int i = n - n % 4; i < n; ++i)
        bytes[i] = char(QRandomGenerator::system()->bounded(256));
    return bytes;
}

// 32 random bytes give 43 URL-safe base64 characters once the single '=' is dropped.
QString newToken()
{
    return QString::fromLatin1(
        randomBytes(32).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Differing sizes return at once; otherwise every byte is visited and the XORs are ORed together,
// so the loop time depends only on the length.
bool constantTimeEqual(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (int i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// Standard base64 with padding, and nothing else.
bool strictBase64(const QJsonValue& value, int expectedBytes, QByteArray* out)
{
    if (!value.isString())
        return false;
    const QByteArray text = value.toString().toLatin1();
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    // Re-encoding the decoded bytes and comparing them to the input rejects the URL-safe alphabet,
    // missing padding and stray characters; 32 bytes must arrive as exactly 44 characters.
    if (!decoded || decoded.decoded.size() != expectedBytes || decoded.decoded.toBase64() != text)
        return false;
    *out = decoded.decoded;
    return true;
}

// At most 18 digits keeps the value inside qint64, so the later toLongLong cannot overflow; empty
// text is rejected.
bool isDecimal(const QByteArray& text)
{
    if (text.isEmpty() || text.size() > 18)
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// Exactly the form toHex() gives a SHA-256 digest: 64 lowercase hex digits.
bool isLowerHex64(const QByteArray& text)
{
    if (text.size() != 64)
        return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// 43 characters from the URL-safe base64 alphabet, the unpadded length of 32 bytes.
bool isServerName(const QByteArray& name)
{
    if (name.size() != 43)
        return false;
    for (char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
                        || c == '-' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

// Compact JSON body with the given status; the other response fields keep their defaults.
HttpResponse json(int status, const QJsonObject& object)
{
    HttpResponse response;
    response.status = status;
    response.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return response;
}

// Every error body has an "error" code and, only when given, a "message".
HttpResponse error(int status, const char* code, const QString& message = QString())
{
    QJsonObject object{{QStringLiteral("error"), QString::fromLatin1(code)}};
    if (!message.isEmpty())
        object.insert(QStringLiteral("message"), message);
    return json(status, object);
}

HttpResponse badRequest(const QString& message)
{
    return error(400, "bad_request", message);
}

HttpResponse unauthorized()
{
    return error(401, "unauthorized", QStringLiteral("Not signed in."));
}

// Builds 1 + 2 × (1 + 1 + 1 + 72) = 151 bytes: a leading byte 1, then sections of type 1 and 2,
// each followed by bytes 0 and 72 and 72 random bytes. That is the size signup demands for
// key_bundle, yet it belongs to no account.
QByteArray wellFormedForeignBundle()
{
    QByteArray bundle(1, char(1));
    for (char type : {char(1), char(2)}) {
        bundle.append(type);
        bundle.append(char(0));
        bundle.append(char(72));
        bundle.append(randomBytes(72));
    }
    return bundle;
}

// Trims and lowercases, so " Bob@X " and "bob@x" name one account.
QString lowerEmail(const QJsonValue& value)
{
    return value.toString().trimmed().toLower();
}

// The first value of a header, its name compared in any case; empty when absent.
QByteArray headerValue(const TestSyncServer::HeaderList& headers, const QByteArray& name)
{
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return QByteArray();
}

} // namespace

QByteArray TestSyncServerDetail::HttpRequest::header(const QByteArray& name) const
{
    return headerValue(headers, name);
}

QByteArray TestSyncServer::LoggedRequest::header(const QByteArray& name) const
{
    return headerValue(headers, name);
}

// ---------------------------------------------------------------- admission

Plan TestSyncServer::Shared::admit(const HttpRequest& request)
{
    // The counter is bumped first, so the first request gets index 1 and its log entry sits at
    // index - 1, as setLoggedStatus and loggedRequest assume.
    Plan plan;
    plan.index = ++requestCounter;

    // With the prefix stripped, logged paths and fault patterns see "/api/v1/..." whether or not
    // the server runs under a prefix.
    const QByteArray prefix = options.prefix.toUtf8();
    const QString path = QString::fromUtf8(
        request.target.startsWith(prefix) ? request.target.mid(prefix.size()) : request.target);

    LoggedRequest entry;
    entry.index = plan.index;
    entry.method = request.method;
    entry.path = path;
    entry.headers = request.headers;
    entry.body = request.body.left(KeptBodyBytes);
    entry.bodySize = request.bodySize;
    const QByteArray authorization = request.header("Authorization");
    // The account is filled in only when the header names a live session; the first seven
    // characters are skipped here without being checked.
    if (authorization.size() > 7) {
        const auto session = sessions.constFind(sha256(authorization.mid(7)));
        if (session != sessions.constEnd())
            entry.account = session->email;
    }
    log.append(entry);

    // A request without Authorization hashes the empty value, so all such requests share one
    // client identity.
    const QByteArray client = sha256(request.header("Authorization"));
    // Method, full target and body digest: a resent copy of the same request yields the same key.
    const QByteArray key = request.method + ' ' + request.target + ' ' + sha256(request.body);
    const qint64 now = nowMs();
    // An armed guard disarms past its window; for the same client it drops a request with the same
    // key once more and disarms on any other. A request from another client leaves it armed.
    if (resendGuard.remaining > 0) {
        if (now > resendGuard.untilMs) {
            resendGuard.remaining = 0;
        } else if (resendGuard.client == client) {
            if (resendGuard.key == key) {
                --resendGuard.remaining;
                plan.dropResend = true;
                // The dropped resend returns before the fault loop, so it adds no match to any
                // fault.
                return plan;
            }
            resendGuard.remaining = 0;  // the client has moved on
        }
    }

    // Every fault that matches counts the request, even after an earlier one is chosen, so each
    // keeps its own count; the earliest added fault that is due wins.
    for (FaultState& state : faults) {
        if (!state.fault.method.isEmpty() && state.fault.method != request.method)
            continue;
        if (!state.fault.pathPattern.isEmpty() && !state.pattern.match(path).hasMatch())
            continue;
        ++state.matched;
        const int nth = state.fault.nth;
        // Due on matches nth through nth + times - 1, or from nth on when times is negative; nth 2
        // with times 1 hits only the second matching request.
        const bool due = state.matched >= nth
                         && (state.fault.times < 0 || state.matched < nth + state.fault.times);
        if (due && !plan.hasFault) {
            plan.hasFault = true;
            plan.fault = state.fault;
        }
    }

    // Only the two drop kinds arm the guard, for DroppedResends requests within ResendWindowMs.
    if (plan.hasFault
        && (plan.fault.kind == FaultKind::Drop || plan.fault.kind == FaultKind::DropAfterApply)) {
        resendGuard.key = key;
        resendGuard.client = client;
        resendGuard.remaining = DroppedResends;
        resendGuard.untilMs = now + ResendWindowMs;
    }
    return plan;
}

// The index is 1-based as admit assigns it; an index out of range, as after clearRequestLog, is
// ignored.
void TestSyncServer::Shared::setLoggedStatus(int index, int status)
{
    if (index >= 1 && index <= log.size())
        log[index - 1].status = status;
}

void TestSyncServer::Shared::setLoggedAccount(int index, const QString& account)
{
    // An empty account never overwrites the one admit found.
    if (index >= 1 && index <= log.size() && !account.isEmpty())
        log[index - 1].account = account;
}

// Out of range gives a default entry, whose account is empty.
TestSyncServer::LoggedRequest TestSyncServer::Shared::loggedRequest(int index) const
{
    if (index >= 1 && index <= log.size())
        return log.at(index - 1);
    return LoggedRequest();
}

// ---------------------------------------------------------------- accounts

QString TestSyncServer::Shared::newSession(const QString& email, const QString& deviceName,
                                           int* deviceId)
{
    // Each session gets a new device from nextDeviceId. Only the token's SHA-256 is kept as the
    // session key; the plain token is returned to the caller.
    const QString token = newToken();
    Device device;
    device.id = nextDeviceId++;
    device.email = email;
    device.name = deviceName;
    device.lastSeen = QDateTime::currentSecsSinceEpoch();
    devices.insert(device.id, device);
    sessions.insert(sha256(token.toLatin1()), Session{email, device.id});
    if (deviceId)
        *deviceId = device.id;
    return token;
}

// The device's sessions go with it, so their tokens fail at once; an unknown id changes nothing.
void TestSyncServer::Shared::removeDevice(int deviceId)
{
    for (auto it = sessions.begin(); it != sessions.end();) {
        if (it->deviceId == deviceId)
            it = sessions.erase(it);
        else
            ++it;
    }
    devices.remove(deviceId);
}

const TestSyncServer::Shared::Session* TestSyncServer::Shared::sessionFor(const HttpRequest& request)
{
    const QByteArray value = request.header("Authorization");
    // Accepts "Bearer " in any case followed by a non-empty token without spaces.
    if (value.size() <= 7 || value.left(7).compare("Bearer ", Qt::CaseInsensitive) != 0)
        return nullptr;
    const QByteArray token = value.mid(7);
    if (token.contains(' '))
        return nullptr;
    const auto it = sessions.constFind(sha256(token));
    // A session whose device is gone is treated as signed out.
    if (it == sessions.constEnd() || !devices.contains(it->deviceId))
        return nullptr;
    devices[it->deviceId].lastSeen = QDateTime::currentSecsSinceEpoch();
    // Each accepted request refreshes its device's lastSeen, in seconds. The returned pointer
    // points into sessions, so handle copies the session before it erases any.
    return &it.value();
}

// Gives the name a fresh version: its old feed entry leaves byVersion, and a live old blob's size
// leaves used before the new size is added. A tombstone's size is not taken off again. A live
// 100-byte file at version 3 replaced by 60 bytes with counter 7 moves from version 3 to 8, and
// used drops by 40.
qint64 TestSyncServer::Shared::storeBlob(Account& account, const QString& name, const QByteArray& blob)
{
    FileRec& file = account.files[name];
    if (file.version > 0)
        account.byVersion.remove(file.version);
    if (!file.deleted && file.version > 0)
        account.used -= file.blob.size();
    file.version = ++account.counter;
    file.deleted = false;
    file.blob = blob;
    file.digest = QCryptographicHash::hash(blob, QCryptographicHash::Sha256).toHex();
    account.used += blob.size();
    account.byVersion.insert(file.version, name);
    return file.version;
}

// ---------------------------------------------------------------- endpoints

HttpResponse TestSyncServer::Shared::handle(const HttpRequest& request, QString* accountOut)
{
    // Anything outside prefix + "/api/v1/" is 404.
    const QByteArray apiPrefix = options.prefix.toUtf8() + "/api/v1/";
    if (!request.target.startsWith(apiPrefix))
        return error(404, "not_found", QStringLiteral("No such endpoint."));
    QByteArray route = request.target.mid(apiPrefix.size());
    QByteArray query;
    // The query is cut off the route, so "changes?since=4" routes as "changes".
    const int q = route.indexOf('?');
    if (q >= 0) {
        query = route.mid(q + 1);
        route = route.left(q);
    }
    const QByteArray& method = request.method;

    // An empty or blank body counts as an empty object, so missing fields fail their own checks
    // below; JSON that is not an object is rejected.
    auto jsonBody = [&request](QJsonObject* out) {
        if (request.body.trimmed().isEmpty()) {
            *out = QJsonObject();
            return true;
        }
        const QJsonDocument doc = QJsonDocument::fromJson(request.body);
        if (!doc.isObject())
            return false;
        *out = doc.object();
        return true;
    };
    auto tooLarge = [] { return error(413, "payload_too_large", QStringLiteral("The request is too large.")); };

    // ----- without a session
    if (route == "signup" || route == "prelogin" || route == "login") {
        if (method != "POST")
            return error(405, "method_not_allowed");
        // A body flagged bodyDiscarded gets 413 before any parsing.
        if (request.bodyDiscarded)
            return tooLarge();
        QJsonObject body;
        if (!jsonBody(&body))
            return badRequest(QStringLiteral("The body must be a JSON object."));
        const QJsonValue emailValue = body.value(QStringLiteral("email"));
        const QString email = lowerEmail(emailValue);
        if (!emailValue.isString() || email.isEmpty())
            return badRequest(QStringLiteral("An e-mail address is needed."));
        *accountOut = email;
        const QJsonValue deviceValue = body.value(QStringLiteral("device_name"));
        if (!deviceValue.isUndefined() && !deviceValue.isString())
            return badRequest(QStringLiteral("device_name must be text."));

        const qint64 now = nowMs();
        // Failures older than 60 seconds are pruned on each check; with a limit of 3, the next
        // attempt after three failures in a minute gets 429. A limit of 0 or less, or an unknown
        // e-mail, never limits.
        auto rateLimited = [&](const QString& who) {
            if (loginLimit <= 0 || !accounts.contains(who))
                return false;
            QList<qint64>& failures = accounts[who].failedLogins;
            while (!failures.isEmpty() && failures.first() < now - 60000)
                failures.removeFirst();
            return failures.size() >= loginLimit;
        };

        if (route == "signup") {
            if (!signupEnabled)
                return error(403, "signup_disabled", QStringLiteral("Sign-up is closed."));
            // Field checks run before the duplicate check, so a malformed sign-up for a taken
            // e-mail gets 400, not 409.
            Account account;
            account.email = email;
            QByteArray authKey;
            if (!strictBase64(body.value(QStringLiteral("auth_key")), 32, &authKey))
                return badRequest(QStringLiteral("auth_key must be 32 bytes in base64."));
            if (!strictBase64(body.value(QStringLiteral("kdf_salt")), 16, &account.salt))
                return badRequest(QStringLiteral("kdf_salt must be 16 bytes in base64."));
            if (!strictBase64(body.value(QStringLiteral("key_bundle")), 151, &account.keyBundle))
                return badRequest(QStringLiteral("key_bundle must be 151 bytes in base64."));
            const QJsonValue paramsValue = body.value(QStringLiteral("kdf_params"));
            const QJsonObject params = paramsValue.toObject();
            const QJsonValue t = params.value(QStringLiteral("t"));
            const QJsonValue m = params.value(QStringLiteral("m"));
            const QJsonValue p = params.value(QStringLiteral("p"));
            // Only argon2id with t from 1 to 10, m from 8192 to 1048576 and p exactly 1 passes; a
            // field that is not a number fails isDouble.
            if (!paramsValue.isObject()
                || params.value(QStringLiteral("alg")).toString() != QLatin1String("argon2id")
                || !t.isDouble() || t.toInteger(-1) < 1 || t.toInteger(-1) > 10 || !m.isDouble()
                || m.toInteger(-1) < 8192 || m.toInteger(-1) > 1048576 || !p.isDouble()
                || p.toInteger(-1) != 1)
                return badRequest(QStringLiteral("kdf_params are not acceptable."));
            account.t = int(t.toInteger());
            account.m = int(m.toInteger());
            if (accounts.contains(email))
                return error(409, "email_taken", QStringLiteral("This e-mail address has an account."));
            // Only the hash of auth_key is stored; login compares hashes.
            account.authKeyHash = sha256(authKey);
            accounts.insert(email, account);
            int deviceId = 0;
            const QString token = newSession(email, deviceValue.toString(), &deviceId);
            return json(200, {{QStringLiteral("token"), token}, {QStringLiteral("device_id"), deviceId}});
        }

        if (route == "prelogin") {
            if (rateLimited(email))
                return error(429, "too_many_requests");
            const auto kdfReply = [](const QByteArray& salt, int t, int m) {
                return json(200, {{QStringLiteral("kdf_salt"), QString::fromLatin1(salt.toBase64())},
                                  {QStringLiteral("kdf_params"),
                                   QJsonObject{{QStringLiteral("alg"), QStringLiteral("argon2id")},
                                               {QStringLiteral("t"), t},
                                               {QStringLiteral("m"), m},
                                               {QStringLiteral("p"), 1}}}});
            };
            const auto it = accounts.constFind(email);
            // An unknown e-mail gets a salt made by HMAC of the e-mail under the server secret, so
            // repeated prelogins for it return the same 16 bytes, with t 3 and m 65536.
            if (it == accounts.constEnd()) {
                const QByteArray fake =
                    QMessageAuthenticationCode::hash(email.toUtf8(), secret, QCryptographicHash::Sha256)
                        .left(16);
                return kdfReply(fake, 3, 65536);
            }
            return kdfReply(it->salt, it->t, it->m);
        }

        // login
        QByteArray authKey;
        // auth_key is checked before the rate limit, and only a wrong key for an existing account
        // adds a failure.
        if (!strictBase64(body.value(QStringLiteral("auth_key")), 32, &authKey))
            return badRequest(QStringLiteral("auth_key must be 32 bytes in base64."));
        if (rateLimited(email))
            return error(429, "too_many_requests");
        auto it = accounts.find(email);
        if (it == accounts.end() || !constantTimeEqual(sha256(authKey), it->authKeyHash)) {
            if (it != accounts.end())
                it->failedLogins.append(now);
            return error(401, "invalid_credentials", QStringLiteral("Wrong e-mail or password."));
        }
        // The disabled check comes after the key check, so only the right key learns that the
        // account is disabled.
        if (it->disabled)
            return error(403, "account_disabled", QStringLiteral("This account is disabled."));
        int deviceId = 0;
        const QString token = newSession(email, deviceValue.toString(), &deviceId);
        QJsonObject reply{{QStringLiteral("token"), token}, {QStringLiteral("device_id"), deviceId}};
        // bundleTrick shapes the key_bundle of one successful login and then returns to None.
        switch (bundleTrick) {
        case BundleTrick::None:
            reply.insert(QStringLiteral("key_bundle"), QString::fromLatin1(it->keyBundle.toBase64()));
            break;
        case BundleTrick::Foreign:
            reply.insert(QStringLiteral("key_bundle"),
                         QString::fromLatin1(wellFormedForeignBundle().toBase64()));
            break;
        case BundleTrick::Garbled:
            reply.insert(QStringLiteral("key_bundle"), QStringLiteral("%%not base64%%"));
            break;
        }
        bundleTrick = BundleTrick::None;
        return json(200, reply);
    }

    // ----- with a session
    const bool filesRoute = route.startsWith("files/");
    const bool devicesItem = route.startsWith("devices/");
    const bool known = route == "logout" || route == "account" || route == "devices"
                       || route == "changes" || filesRoute || devicesItem;
    if (!known)
        return error(404, "not_found", QStringLiteral("No such endpoint."));
    const bool methodOk = (route == "logout" && method == "POST")
                          || ((route == "account" || route == "devices" || route == "changes")
                              && method == "GET")
                          || (devicesItem && method == "DELETE")
                          || (filesRoute && (method == "GET" || method == "PUT" || method == "DELETE"));
    if (!methodOk)
        return error(405, "method_not_allowed");

    const Session* session = sessionFor(request);
    if (!session)
        return unauthorized();
    // Copied because logout and device removal below erase the session it points to.
    const Session current = *session;
    *accountOut = current.email;
    Account& account = accounts[current.email];

    if (route == "logout") {
        // Only this token and its device go; the account's other sessions keep working.
        sessions.remove(sha256(request.header("Authorization").mid(7)));
        devices.remove(current.deviceId);
        return json(200, QJsonObject());
    }
    if (route == "account") {
        return json(200, {{QStringLiteral("quota_bytes"), options.quotaBytes},
                          {QStringLiteral("used_bytes"), account.used}});
    }
    if (route == "devices") {
        QJsonArray list;
        // Lists only the caller's devices, and "current" marks the one this token belongs to.
        for (const Device& device : qAsConst(devices)) {
            if (device.email != current.email)
                continue;
            list.append(QJsonObject{{QStringLiteral("id"), device.id},
                                    {QStringLiteral("name"), device.name},
                                    {QStringLiteral("last_seen"), device.lastSeen},
                                    {QStringLiteral("current"), device.id == current.deviceId}});
        }
        return json(200, {{QStringLiteral("devices"), list}});
    }
    if (devicesItem) {
        const QByteArray idText = route.mid(8);
        // A non-decimal id becomes 0 and gets the same 404 as an unknown id or another account's
        // device.
        const int id = isDecimal(idText) ? idText.toInt() : 0;
        const auto device = devices.constFind(id);
        if (id <= 0 || device == devices.constEnd() || device->email != current.email)
            return error(404, "not_found", QStringLiteral("No such computer."));
        removeDevice(id);
        return json(200, QJsonObject());
    }
    if (route == "changes") {
        QByteArray sinceText;
        bool seen = false;
        // The last "since=" in the query wins.
        for (const QByteArray& pair : query.split('&')) {
            if (pair.startsWith("since=")) {
                sinceText = pair.mid(6);
                seen = true;
            }
        }
        if (!seen || !isDecimal(sinceText))
            return badRequest(QStringLiteral("since must be a whole number."));
        qint64 since = sinceText.toLongLong();
        QJsonObject reply;
        // A cursor beyond the account's counter, or a pending resetOnNextFeed, restarts the feed
        // at 0 with reset true; the first feed request of any account clears the flag.
        if (since > account.counter || resetNext) {
            resetNext = false;
            reply.insert(QStringLiteral("reset"), true);
            since = 0;
        }
        QJsonArray changes;
        qint64 cursor = since;
        // byVersion holds each name once, at its latest version, so the feed lists names in
        // ascending version order. Since 4 with page size 2 over versions 3, 5, 6 and 9 returns 5
        // and 6, cursor 6 and more true.
        auto it = account.byVersion.upperBound(since);
        // A page size below 1 is taken as 1.
        const int pageSize = qMax(1, options.pageSize);
        for (; it != account.byVersion.constEnd() && changes.size() < pageSize; ++it) {
            QJsonObject change{{QStringLiteral("name"), it.value()},
                               {QStringLiteral("version"), it.key()}};
            if (account.files.value(it.value()).deleted)
                change.insert(QStringLiteral("deleted"), true);
            changes.append(change);
            cursor = it.key();
        }
        reply.insert(QStringLiteral("changes"), changes);
        reply.insert(QStringLiteral("cursor"), cursor);
        reply.insert(QStringLiteral("more"), it != account.byVersion.constEnd());
        return json(200, reply);
    }

    // files/{name}
    const QByteArray nameBytes = route.mid(6);
    // The name must be 43 URL-safe base64 characters; anything else is 400 before any lookup.
    if (!isServerName(nameBytes))
        return badRequest(QStringLiteral("Not a file name."));
    const QString name = QString::fromLatin1(nameBytes);

    if (method == "GET") {
        const auto file = account.files.constFind(name);
        if (file == account.files.constEnd() || file->deleted)
            return error(404, "not_found", QStringLiteral("No such file."));
        HttpResponse response;
        response.body = file->blob;
        response.contentType = "application/octet-stream";
        response.headers.append({"X-Content-SHA256", file->digest});
        return response;
    }

    // GET needs no base version; DELETE and PUT both need X-Base-Version as a decimal.
    const QByteArray baseText = request.header("X-Base-Version");
    if (!isDecimal(baseText))
        return badRequest(QStringLiteral("X-Base-Version must be a whole number."));
    const qint64 base = baseText.toLongLong();
    auto file = account.files.find(name);

    if (method == "DELETE") {
        if (file == account.files.end() || file->deleted)
            return error(404, "not_found", QStringLiteral("No such file."));
        // DELETE must name the current version; the tombstone then takes a new version so the feed
        // reports the deletion.
        if (base != file->version)
            return error(409, "conflict", QStringLiteral("The file has changed."));
        account.byVersion.remove(file->version);
        account.used -= file->blob.size();
        file->version = ++account.counter;
        file->deleted = true;
        file->blob.clear();
        file->digest.clear();
        account.byVersion.insert(file->version, name);
        return json(200, QJsonObject());
    }

    // PUT
    if (request.bodyDiscarded)
        return tooLarge();
    const QByteArray digest = request.header("X-Content-SHA256");
    // Bodies under 40 bytes are rejected, and the header must equal the body's SHA-256 in
    // lowercase hex.
    if (request.body.size() < 40 || !isLowerHex64(digest)
        || digest != QCryptographicHash::hash(request.body, QCryptographicHash::Sha256).toHex())
        return badRequest(QStringLiteral("The body does not match X-Content-SHA256."));
    const bool absent = file == account.files.end();
    // A new name needs base 0, a live file its current version, a tombstone 0 or its own version.
    // A file deleted as version 8 accepts base 0 or 8 and answers base 5 with 409.
    const bool accepted = absent ? base == 0
                                 : (file->deleted ? (base == 0 || base == file->version)
                                                  : base == file->version);
    if (!accepted)
        return error(409, "conflict", QStringLiteral("The file has changed."));
    const qint64 replaced = (!absent && !file->deleted) ? file->blob.size() : 0;
    // Quota counts the new size minus the live size it replaces; with quota 1000 and used 900,
    // replacing 200 bytes by 250 gives 950 and is accepted.
    if (account.used - replaced + request.body.size() > options.quotaBytes)
        return error(507, "quota_exceeded", QStringLiteral("The storage is full."));
    const qint64 version = storeBlob(account, name, request.body);
    return json(200, {{QStringLiteral("version"), version}});
}

// Acts only on a planned fault over a successful file GET, rewriting the body or digest header
// after handle has built the reply.
void TestSyncServer::Shared::adjustDownload(const Plan& plan, const HttpRequest& request,
                                            HttpResponse& response)
{
    if (!plan.hasFault || request.method != "GET" || response.status != 200
        || !request.target.contains("/api/v1/files/"))
        return;
    const QString own = QString::fromLatin1(request.target.mid(request.target.lastIndexOf('/') + 1));
    auto serve = [&response](const FileRec& file) {
        response.body = file.blob;
        response.headers = {{"X-Content-SHA256", file.digest}};
    };
    switch (plan.fault.kind) {
    case FaultKind::WrongDigest:
        // The header carries the digest of the body plus "x", so it cannot match the body sent.
        response.headers = {{"X-Content-SHA256", QCryptographicHash::hash(response.body + "x",
                                                                          QCryptographicHash::Sha256)
                                                     .toHex()}};
        break;
    // Serves the first other live file of the account named in this request's log entry, with that
    // file's own digest, so the digest check passes and only the name differs. Without such a file
    // the reply stays as is.
    case FaultKind::OtherNameBlob: {
        const Account account = accounts.value(loggedRequest(plan.index).account);
        for (auto it = account.files.constBegin(); it != account.files.constEnd(); ++it) {
            if (it.key() != own && !it->deleted) {
                serve(*it);
                break;
            }
        }
        break;
    }
    // Serves the first live file found in any other account; when there is none the reply stays as
    // is.
    case FaultKind::OtherAccountBlob: {
        const QString email = loggedRequest(plan.index).account;
        for (const Account& other : qAsConst(accounts)) {
            if (other.email == email)
                continue;
            for (const FileRec& file : other.files) {
                if (!file.deleted) {
                    serve(file);
                    return;
                }
            }
        }
        break;
    }
    default:
        break;
    }
}

// ---------------------------------------------------------------- facade

TestSyncServer::TestSyncServer(QObject* parent)
    : TestSyncServer(Options(), parent)
{
}

TestSyncServer::TestSyncServer(const Options& options, QObject* parent)
    : QObject(parent)
    , m_shared(std::make_unique<Shared>())
{
    // A fresh secret per server makes the salts made up for unknown e-mails differ between
    // servers.
    m_shared->options = options;
    m_shared->secret = randomBytes(32);
    m_prefix = options.prefix;
    // Trailing slashes go, so "/sync/" and "/sync" give the same baseUrl and route prefix.
    while (m_prefix.endsWith(QLatin1Char('/')))
        m_prefix.chop(1);
    m_shared->options.prefix = m_prefix;
}

TestSyncServer::~TestSyncServer()
{
    stop();
}

QString TestSyncServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(m_prefix);
}

quint16 TestSyncServer::port() const
{
    return m_port;
}

bool TestSyncServer::isRunning() const
{
    return m_thread != nullptr;
}

// Each facade member below holds the shared mutex for its whole body.
#define LOCKED QMutexLocker locker(&m_shared->mutex)

void TestSyncServer::setPageSize(int size) { LOCKED; m_shared->options.pageSize = size; }
void TestSyncServer::setQuota(qint64 bytes) { LOCKED; m_shared->options.quotaBytes = bytes; }
void TestSyncServer::setMaxBlobSize(qint64 bytes) { LOCKED; m_shared->options.maxBlobBytes = bytes; }
void TestSyncServer::setSignupEnabled(bool enabled) { LOCKED; m_shared->signupEnabled = enabled; }
void TestSyncServer::setLoginRateLimit(int failuresPerMinute) { LOCKED; m_shared->loginLimit = failuresPerMinute; }
void TestSyncServer::resetOnNextFeed() { LOCKED; m_shared->resetNext = true; }
void TestSyncServer::setNextLoginBundle(BundleTrick trick) { LOCKED; m_shared->bundleTrick = trick; }
void TestSyncServer::setPreReplyHook(Hook hook) { LOCKED; m_shared->preReplyHook = std::move(hook); }
void TestSyncServer::setRequestObserver(Hook observer) { LOCKED; m_shared->observer = std::move(observer); }

// The e-mail is only lowercased here; an unknown one changes nothing.
void TestSyncServer::setAccountDisabled(const QString& email, bool disabled)
{
    LOCKED;
    auto it = m_shared->accounts.find(email.toLower());
    if (it != m_shared->accounts.end())
        it->disabled = disabled;
}

void TestSyncServer::revokeDevice(int deviceId)
{
    LOCKED;
    m_shared->removeDevice(deviceId);
}

int TestSyncServer::addFault(const Fault& fault)
{
    LOCKED;
    Shared::FaultState state;
    state.fault = fault;
    // A status of 0 becomes 200 for Garbage and 500 for any other kind.
    if (state.fault.status == 0)
        state.fault.status = fault.kind == FaultKind::Garbage ? 200 : 500;
    state.pattern = QRegularExpression(fault.pathPattern);
    m_shared->faults.append(state);
    // The returned index is the fault's position in the list, and clearFaults empties that list.
    return m_shared->faults.size() - 1;
}

void TestSyncServer::clearFaults()
{
    LOCKED;
    m_shared->faults.clear();
    // Also disarms any pending resend drop.
    m_shared->resendGuard = Shared::ResendGuard();
}

QList<TestSyncServer::LoggedRequest> TestSyncServer::requestLog() const
{
    LOCKED;
    return m_shared->log;
}

int TestSyncServer::requestCount() const
{
    LOCKED;
    return m_shared->requestCounter;
}

void TestSyncServer::clearRequestLog()
{
    LOCKED;
    m_shared->log.clear();
    // Resetting the counter with the log keeps indexes 1-based and in step with admit.
    m_shared->requestCounter = 0;
}

QString TestSyncServer::createAccount(const NewAccount& details, int* deviceId)
{
    LOCKED;
    Shared::Account account;
    account.email = details.email.trimmed().toLower();
    // Missing key, salt or bundle are filled with random bytes or a foreign bundle; an account
    // with the same e-mail is replaced outright before a session is opened.
    account.authKeyHash = sha256(details.authKey.isEmpty() ? randomBytes(32) : details.authKey);
    account.salt = details.salt.isEmpty() ? randomBytes(16) : details.salt;
    account.t = details.t;
    account.m = details.m;
    account.keyBundle = details.keyBundle.isEmpty() ? wellFormedForeignBundle() : details.keyBundle;
    m_shared->accounts.insert(account.email, account);
    return m_shared->newSession(account.email, details.deviceName, deviceId);
}

QString TestSyncServer::createAccount(const QString& email, int* deviceId)
{
    NewAccount details;
    details.email = email;
    return createAccount(details, deviceId);
}

QString TestSyncServer::addSession(const QString& email, const QString& deviceName, int* deviceId)
{
    LOCKED;
    // An unknown account gets an empty token and no session.
    if (!m_shared->accounts.contains(email.toLower()))
        return QString();
    return m_shared->newSession(email.toLower(), deviceName, deviceId);
}

QStringList TestSyncServer::liveNames(const QString& email) const
{
    LOCKED;
    QStringList names;
    const Shared::Account account = m_shared->accounts.value(email.toLower());
    // Tombstoned names are left out; an unknown e-mail gives an empty list.
    for (auto it = account.files.constBegin(); it != account.files.constEnd(); ++it) {
        if (!it->deleted)
            names.append(it.key());
    }
    return names;
}

QByteArray TestSyncServer::blob(const QString& email, const QString& name) const
{
    LOCKED;
    return m_shared->accounts.value(email.toLower()).files.value(name).blob;
}

qint64 TestSyncServer::fileVersion(const QString& email, const QString& name) const
{
    LOCKED;
    const auto& files = m_shared->accounts.value(email.toLower()).files;
    // -1 only when the name was never stored; a tombstone reports the version of its deletion.
    return files.contains(name) ? files.value(name).version : -1;
}

bool TestSyncServer::isTombstone(const QString& email, const QString& name) const
{
    LOCKED;
    return m_shared->accounts.value(email.toLower()).files.value(name).deleted;
}

qint64 TestSyncServer::head(const QString& email) const
{
    LOCKED;
    return m_shared->accounts.value(email.toLower()).counter;
}

qint64 TestSyncServer::usedBytes(const QString& email) const
{
    LOCKED;
    return m_shared->accounts.value(email.toLower()).used;
}

qint64 TestSyncServer::putBlob(const QString& email, const QString& name, const QByteArray& bytes)
{
    LOCKED;
    auto it = m_shared->accounts.find(email.toLower());
    if (it == m_shared->accounts.end())
        return -1;
    return m_shared->storeBlob(*it, name, bytes);
}

int TestSyncServer::takeSnapshot(const QString& email)
{
    LOCKED;
    const auto it = m_shared->accounts.constFind(email.toLower());
    // An unknown e-mail gives 0; otherwise the whole account is copied under a new id.
    if (it == m_shared->accounts.constEnd())
        return 0;
    const int id = m_shared->nextSnapshot++;
    m_shared->snapshots.insert(id, it.value());
    return id;
}

bool TestSyncServer::restoreSnapshot(const QString& email, int id)
{
    LOCKED;
    const auto it = m_shared->accounts.find(email.toLower());
    const auto kept = m_shared->snapshots.constFind(id);
    // A snapshot restores only the account it was taken from; keys, salt, login failures and the
    // disabled flag also stay as they are now.
    if (it == m_shared->accounts.end() || kept == m_shared->snapshots.constEnd()
        || kept->email != it->email)
        return false;
    // Files and feed only: sessions and devices are as they are now.
    it->files = kept->files;
    it->byVersion = kept->byVersion;
    it->counter = kept->counter;
    it->used = kept->used;
    return true;
}

#undef LOCKED
