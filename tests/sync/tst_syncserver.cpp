// The sync server contract, checked against the test server (or, with
// QLY_SYNC_SERVER_URL set, the cases that need no knob against that server).

#include "synctestsupport.h"
#include "testenv.h"
#include "testsyncserver.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QUuid>
#include <QtTest>

using namespace SyncTest;

namespace {

// Fills the buffer byte by byte from the global generator with values from 0 to 255, so every call
// yields fresh key, salt or bundle material of exactly n bytes.
QByteArray randomBytes(int n)
{
    QByteArray bytes(n, '\0');
    for (char& c : bytes)
        c = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// Encodes with the standard base64 alphabet and '=' padding; the signupFields rows show that the
// server is expected to reject the unpadded and URL-alphabet forms.
QString b64(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// Makes every call a new, unused address by embedding a random UUID written as 32 hex digits with
// no braces or dashes, so tests never collide on email_taken.
QString freshEmail()
{
    return QStringLiteral("conf-%1@example.org").arg(QUuid::createUuid().toString(QUuid::Id128));
}

// Gives a name that depends only on the seed: SHA-256 yields 32 bytes, and unpadded base64url
// turns them into 43 characters. putChecksInOrder uses this to show that 42 and 44 characters are
// both rejected.
QString nameOf(const QByteArray& seed)
{
    return QString::fromLatin1(QCryptographicHash::hash(seed, QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QPair<QByteArray, QByteArray> header(const QByteArray& name, const QByteArray& value)
{
    return {name, value};
}

// Lower-case hex SHA-256, the form the X-Content-SHA256 header must carry; putChecksInOrder
// expects the upper-case form of the same digest to be rejected.
QByteArray hexDigest(const QByteArray& body)
{
    return QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
}

// Holds the inputs of one signup together with what the server sent back. token stays empty and
// deviceId stays 0 when the signup did not answer 200, and tests check those fields to detect a
// failed signup.
struct Signup {
    QString email;
    QByteArray authKey;
    QByteArray salt;
    QByteArray bundle;
    QString token;
    int deviceId = 0;
};

} // namespace

class TestSyncServerContract : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestSyncServer> m_server;
    // Base URL with no trailing slash, so url() can append paths that begin with '/'.
    QString m_base;
    // True when the tests run against QLY_SYNC_SERVER_URL. In that case m_server stays null, and
    // tests that turn server knobs skip themselves or narrow what they check.
    bool m_external = false;

    QString url(const QString& path) const { return m_base + path; }

    Http post(const QString& path, const QJsonObject& body, const HeaderList& headers = {})
    {
        return request("POST", url(path), QJsonDocument(body).toJson(QJsonDocument::Compact), headers);
    }

    // Builds a valid signup body. t and m become the Argon2id parameters, and the server must
    // store them and return them from prelogin. p is fixed at 1 because signupFields expects p 2
    // to be rejected.
    QJsonObject signupBody(const Signup& s, int t = 3, int m = 65536) const
    {
        return QJsonObject{{"email", s.email},
                           {"auth_key", b64(s.authKey)},
                           {"kdf_salt", b64(s.salt)},
                           {"kdf_params", QJsonObject{{"alg", "argon2id"}, {"t", t}, {"m", m}, {"p", 1}}},
                           {"key_bundle", b64(s.bundle)},
                           {"device_name", "first computer"}};
    }

    // Signs up with fresh random key material. An empty email means a fresh unique address. The
    // result is returned even on failure, with token and deviceId left at their defaults, so
    // callers can assert on it.
    Signup signup(const QString& email = QString(), int t = 3, int m = 65536)
    {
        Signup s;
        s.email = email.isEmpty() ? freshEmail() : email;
        s.authKey = randomBytes(32);
        s.salt = randomBytes(16);
        s.bundle = randomBytes(151);
        const Http r = post("/api/v1/signup", signupBody(s, t, m));
        if (r.status == 200) {
            s.token = r.json().value("token").toString();
            s.deviceId = r.json().value("device_id").toInt();
        }
        return s;
    }

    Http login(const Signup&, const QString& email, const QByteArray& authKey, const QString& device = "another")
    {
        return post("/api/v1/login", {{"email", email}, {"auth_key", b64(authKey)}, {"device_name", device}});
    }

    // An empty digest means the correct digest of body is sent. Callers pass an explicit digest
    // only to force a mismatch or a bad format. The base is sent as the X-Base-Version header.
    Http put(const QString& token, const QString& name, const QByteArray& body, qint64 base,
             const QByteArray& digest = QByteArray())
    {
        HeaderList headers = bearer(token);
        headers.append(header("X-Base-Version", QByteArray::number(base)));
        headers.append(header("X-Content-SHA256", digest.isEmpty() ? hexDigest(body) : digest));
        headers.append(header("Content-Type", "application/octet-stream"));
        return request("PUT", url("/api/v1/files/" + name), body, headers);
    }

    // DELETE carries no body and no digest, only the base version, which must match the file's
    // current version.
    Http remove(const QString& token, const QString& name, qint64 base)
    {
        HeaderList headers = bearer(token);
        headers.append(header("X-Base-Version", QByteArray::number(base)));
        return request("DELETE", url("/api/v1/files/" + name), QByteArray(), headers);
    }

    Http get(const QString& token, const QString& path)
    {
        return request("GET", url(path), QByteArray(), bearer(token));
    }


private slots:
    void initTestCase()
    {
        TestEnv::prepare();
        // Called before any request, so the test HTTP client reaches the local or external server
        // directly.
        bypassProxies();
        const QString external = qEnvironmentVariable("QLY_SYNC_SERVER_URL");
        if (!external.isEmpty()) {
            m_external = true;
            m_base = external;
            while (m_base.endsWith('/'))
                m_base.chop(1);
            return;
        }
        // One server serves the whole run, so state such as accounts and files outlives each test
        // function. Tests therefore use fresh emails and email-derived file names.
        m_server = std::make_unique<TestSyncServer>();
        QVERIFY(m_server->start());
        m_base = m_server->baseUrl();
    }

    void init()
    {
        // Runs before every test function. It puts back the knobs that earlier tests may have
        // changed, such as the quota of 100 in sizeAndQuotaChecks or page size 1 in feedPages, so
        // no setting leaks into the next test.
        if (m_server) {
            m_server->setPageSize(TestSyncServer::DefaultPageSize);
            m_server->setQuota(TestSyncServer::DefaultQuotaBytes);
            m_server->setMaxBlobSize(TestSyncServer::DefaultMaxBlobBytes);
            m_server->setSignupEnabled(true);
            m_server->setLoginRateLimit(TestSyncServer::DefaultLoginFailuresPerMinute);
        }
    }

    void signupPreloginLogin()
    {
        const QString email = freshEmail();
        // Signs up with the address padded with spaces and upper-cased. Later steps use the bare
        // lower-case form, so the server is expected to trim it and ignore case.
        const Signup s = signup("  " + email.toUpper() + " ", 4, 9000);
        QVERIFY(!s.token.isEmpty());
        QVERIFY(s.deviceId > 0);
        // Tokens must be exactly 43 characters from the URL-safe base64 alphabet, with no padding.
        QVERIFY(QRegularExpression("^[A-Za-z0-9_-]{43}$").match(s.token).hasMatch());

        // Taken, whatever the case.
        Signup again = s;
        // Keeps the same key material but uses the bare lower-case email, which is the normalised
        // form of the first signup.
        again.email = email;
        Http r = post("/api/v1/signup", signupBody(again));
        QCOMPARE(r.status, 409);
        QCOMPARE(r.json().value("error").toString(), QString("email_taken"));

        r = post("/api/v1/prelogin", {{"email", email}});
        QCOMPARE(r.status, 200);
        // Prelogin must return the salt and the non-default t 4 and m 9000 exactly as stored, not
        // defaults.
        QCOMPARE(r.json().value("kdf_salt").toString(), b64(s.salt));
        QCOMPARE(r.json().value("kdf_params").toObject(),
                 (QJsonObject{{"alg", "argon2id"}, {"t", 4}, {"m", 9000}, {"p", 1}}));

        r = login(s, email.toUpper(), s.authKey);
        QCOMPARE(r.status, 200);
        // Each login registers a new device, and its id is expected to be larger than the signup
        // device's id.
        QVERIFY(r.json().value("device_id").toInt() > s.deviceId);
        QCOMPARE(r.json().value("key_bundle").toString(), b64(s.bundle));
        const QString second = r.json().value("token").toString();
        QVERIFY(!second.isEmpty() && second != s.token);
        QCOMPARE(get(second, "/api/v1/account").status, 200);

        // A wrong key for a real account and a right key for an unknown account must give the same
        // 401 body, so the response does not reveal whether an account exists.
        r = login(s, email, randomBytes(32));
        QCOMPARE(r.status, 401);
        QCOMPARE(r.json().value("error").toString(), QString("invalid_credentials"));
        r = login(s, freshEmail(), s.authKey);
        QCOMPARE(r.status, 401);
        QCOMPARE(r.json().value("error").toString(), QString("invalid_credentials"));
    }

    void unknownEmailGetsAFixedFakeSalt()
    {
        const QString email = freshEmail();
        const Http first = post("/api/v1/prelogin", {{"email", email}});
        const Http upper = post("/api/v1/prelogin", {{"email", email.toUpper()}});
        const Http other = post("/api/v1/prelogin", {{"email", freshEmail()}});
        QCOMPARE(first.status, 200);
        // For an unknown email the salt must still be a well-formed 16-byte value, the same size
        // as a real salt.
        const QByteArray salt = QByteArray::fromBase64(first.json().value("kdf_salt").toString().toLatin1());
        QCOMPARE(salt.size(), 16);
        // The fake salt must be stable for the same address in any case, yet differ between
        // addresses. It must come with the default t 3, m 65536 parameters.
        QCOMPARE(upper.json().value("kdf_salt"), first.json().value("kdf_salt"));
        QVERIFY(other.json().value("kdf_salt") != first.json().value("kdf_salt"));
        QCOMPARE(first.json().value("kdf_params").toObject(),
                 (QJsonObject{{"alg", "argon2id"}, {"t", 3}, {"m", 65536}, {"p", 1}}));
    }

    void signupFields_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<int>("status");
        // Each row replaces one field of an otherwise valid body. 400 rows must be refused as
        // bad_request, while the last two rows confirm the accepted bounds: t from 1 to 10 and m
        // from 8192 to 1048576.
        const QString key31 = b64(randomBytes(31));
        QTest::newRow("auth_key 31 bytes") << "auth_key" << QJsonValue(key31) << 400;
        QTest::newRow("auth_key unpadded") << "auth_key" << QJsonValue(b64(randomBytes(32)).remove('=')) << 400;
        QTest::newRow("auth_key url alphabet")
            << "auth_key"
            << QJsonValue(QString::fromLatin1(QByteArray(32, char(0xfb)).toBase64(QByteArray::Base64UrlEncoding)))
            << 400;
        QTest::newRow("auth_key number") << "auth_key" << QJsonValue(5) << 400;
        QTest::newRow("salt 15 bytes") << "kdf_salt" << QJsonValue(b64(randomBytes(15))) << 400;
        QTest::newRow("salt 17 bytes") << "kdf_salt" << QJsonValue(b64(randomBytes(17))) << 400;
        QTest::newRow("bundle 150 bytes") << "key_bundle" << QJsonValue(b64(randomBytes(150))) << 400;
        QTest::newRow("bundle not base64") << "key_bundle" << QJsonValue("!!!!") << 400;
        // A null value makes signupFields remove the field, so this row tests a body with no email
        // at all.
        QTest::newRow("email missing") << "email" << QJsonValue() << 400;
        auto params = [](const QJsonValue& alg, int t, int m, const QJsonValue& p) {
            QJsonObject o{{"alg", alg}, {"t", t}, {"m", m}};
            if (!p.isUndefined())
                o.insert("p", p);
            return QJsonValue(o);
        };
        QTest::newRow("argon2i") << "kdf_params" << params("argon2i", 3, 65536, 1) << 400;
        QTest::newRow("t 0") << "kdf_params" << params("argon2id", 0, 65536, 1) << 400;
        QTest::newRow("t 11") << "kdf_params" << params("argon2id", 11, 65536, 1) << 400;
        QTest::newRow("m 8191") << "kdf_params" << params("argon2id", 3, 8191, 1) << 400;
        QTest::newRow("m 1048577") << "kdf_params" << params("argon2id", 3, 1048577, 1) << 400;
        QTest::newRow("p 2") << "kdf_params" << params("argon2id", 3, 65536, 2) << 400;
        QTest::newRow("params not an object") << "kdf_params" << QJsonValue("argon2id") << 400;
        QTest::newRow("t 1 m 8192") << "kdf_params" << params("argon2id", 1, 8192, 1) << 200;
        QTest::newRow("t 10 m 1048576") << "kdf_params" << params("argon2id", 10, 1048576, 1) << 200;
    }
    void signupFields()
    {
        QFETCH(QString, field);
        QFETCH(QJsonValue, value);
        QFETCH(int, status);
        Signup s;
        s.email = freshEmail();
        s.authKey = randomBytes(32);
        s.salt = randomBytes(16);
        s.bundle = randomBytes(151);
        QJsonObject body = signupBody(s);
        // Undefined or null means remove the field rather than send JSON null, which is how the
        // "email missing" row is expressed.
        if (value.isUndefined() || value.isNull())
            body.remove(field);
        else
            body.insert(field, value);
        const Http r = post("/api/v1/signup", body);
        QCOMPARE(r.status, status);
        // Only refused rows carry an error code. Rows with 200 return a normal signup response.
        if (status == 400)
            QCOMPARE(r.json().value("error").toString(), QString("bad_request"));
    }

    void bodiesThatAreNotObjects()
    {
        // Covers valid JSON that is not an object and bytes that are not JSON, both posted with no
        // headers. All must get a 400 bad_request JSON body.
        for (const QByteArray& body : {QByteArray("[]"), QByteArray("nonsense"), QByteArray("\"x\"")}) {
            const Http r = request("POST", url("/api/v1/signup"), body);
            QCOMPARE(r.status, 400);
            QCOMPARE(r.json().value("error").toString(), QString("bad_request"));
        }
    }

    void devicesAndSessions()
    {
        const Signup s = signup();
        // Two more logins give three devices in total: the signup device, then laptop, then
        // tablet.
        const Http second = login(s, s.email, s.authKey, "laptop");
        const Http third = login(s, s.email, s.authKey, "tablet");
        const QString laptop = second.json().value("token").toString();
        const QString tablet = third.json().value("token").toString();
        const int laptopId = second.json().value("device_id").toInt();

        Http r = get(laptop, "/api/v1/devices");
        QCOMPARE(r.status, 200);
        const QJsonArray devices = r.json().value("devices").toArray();
        QCOMPARE(devices.size(), 3);
        QList<int> ids;
        for (const QJsonValue& d : devices) {
            const QJsonObject device = d.toObject();
            ids << device.value("id").toInt();
            QVERIFY(device.value("last_seen").isDouble());
            // current must be true only for the device whose token made the request, here the
            // laptop.
            QCOMPARE(device.value("current").toBool(), device.value("id").toInt() == laptopId);
        }
        QVERIFY(std::is_sorted(ids.begin(), ids.end()));
        // Ids are sorted ascending, so index 1 is the second device created, which is the laptop.
        QCOMPARE(devices.at(1).toObject().value("name").toString(), QString("laptop"));

        // Removing a computer shuts its sessions out.
        r = request("DELETE", url(QString("/api/v1/devices/%1").arg(laptopId)), QByteArray(), bearer(tablet));
        // A device can be removed using another device's token. Success answers with an empty JSON
        // object.
        QCOMPARE(r.status, 200);
        QCOMPARE(r.json(), QJsonObject());
        QCOMPARE(get(laptop, "/api/v1/account").status, 401);
        QCOMPARE(get(tablet, "/api/v1/devices").json().value("devices").toArray().size(), 2);
        // Removing the same device again, or an id that never existed, gives 404.
        r = request("DELETE", url(QString("/api/v1/devices/%1").arg(laptopId)), QByteArray(), bearer(tablet));
        QCOMPARE(r.status, 404);
        r = request("DELETE", url("/api/v1/devices/999999"), QByteArray(), bearer(tablet));
        QCOMPARE(r.status, 404);

        // Logging out ends this session and removes its computer.
        r = request("POST", url("/api/v1/logout"), QByteArray(), bearer(tablet));
        // Logout also answers with an empty object. Afterwards only the signup device remains:
        // three devices, minus laptop, minus tablet.
        QCOMPARE(r.status, 200);
        QCOMPARE(r.json(), QJsonObject());
        QCOMPARE(get(tablet, "/api/v1/account").status, 401);
        QCOMPARE(get(s.token, "/api/v1/devices").json().value("devices").toArray().size(), 1);
    }

    void authedEndpointsRefuse_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        // Names here are well formed, so 401 cannot come from name validation. The "put bad name"
        // row shows that the auth check runs before the name check.
        const QString name = nameOf("any");
        QTest::newRow("logout") << QByteArray("POST") << "/api/v1/logout";
        QTest::newRow("account") << QByteArray("GET") << "/api/v1/account";
        QTest::newRow("devices") << QByteArray("GET") << "/api/v1/devices";
        QTest::newRow("remove device") << QByteArray("DELETE") << "/api/v1/devices/1";
        QTest::newRow("changes") << QByteArray("GET") << "/api/v1/changes?since=0";
        QTest::newRow("get file") << QByteArray("GET") << "/api/v1/files/" + name;
        QTest::newRow("put file") << QByteArray("PUT") << "/api/v1/files/" + name;
        QTest::newRow("delete file") << QByteArray("DELETE") << "/api/v1/files/" + name;
        QTest::newRow("put bad name") << QByteArray("PUT") << "/api/v1/files/short";
    }
    void authedEndpointsRefuse()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        const Signup s = signup();
        // Signs up, logs in a second device, and then removes that second device using the first
        // token. The second device's token, kept in other, is therefore revoked.
        const Signup removed = signup();
        const Http other = login(removed, removed.email, removed.authKey);
        QCOMPARE(request("DELETE", url(QString("/api/v1/devices/%1").arg(other.json().value("device_id").toInt())),
                         QByteArray(), bearer(removed.token)).status, 200);
        const Signup loggedOut = signup();
        QCOMPARE(request("POST", url("/api/v1/logout"), QByteArray(), bearer(loggedOut.token)).status, 200);

        // Nine ways to be refused: no header, "Bearer" with no token, "Basic" or no scheme, a
        // token with characters appended, a token followed by an extra word, a revoked device's
        // token, and a logged-out token.
        const QList<HeaderList> refused = {
            {},
            {{"Authorization", "Bearer"}},
            {{"Authorization", "Bearer "}},
            {{"Authorization", "Basic " + s.token.toUtf8()}},
            {{"Authorization", s.token.toUtf8()}},
            {{"Authorization", "Bearer " + s.token.toUtf8() + "x"}},
            {{"Authorization", "Bearer " + s.token.toUtf8() + " extra"}},
            {{"Authorization", "Bearer " + other.json().value("token").toString().toUtf8()}},
            {{"Authorization", "Bearer " + loggedOut.token.toUtf8()}},
        };
        const QByteArray body(64, 'x');
        // Takes a copy of each header list, then adds a valid base and digest, so a PUT would pass
        // every other check and only authorisation can make it fail.
        for (HeaderList headers : refused) {
            headers.append(header("X-Base-Version", "0"));
            headers.append(header("X-Content-SHA256", hexDigest(body)));
            const Http r = request(method, url(path), method == "PUT" ? body : QByteArray(), headers);
            QCOMPARE(r.status, 401);
            QCOMPARE(r.json().value("error").toString(), QString("unauthorized"));
        }
    }

    void putAndDeleteVersions()
    {
        const Signup s = signup();
        const QString name = nameOf(s.email.toUtf8());
        const QByteArray blob1(64, '1');
        const QByteArray blob2(80, '2');

        // A file that does not exist accepts only base 0. Any other base is a conflict.
        QCOMPARE(put(s.token, name, blob1, 1).status, 409);
        Http r = put(s.token, name, blob1, 0);
        QCOMPARE(r.status, 200);
        const qint64 v1 = r.json().value("version").toInteger();
        QVERIFY(v1 >= 1);
        // Once the file exists, base 0 and bases above the current version are both conflicts.
        // Only the exact current version v1 is accepted, and that PUT returns v1 + 1.
        QCOMPARE(put(s.token, name, blob2, 0).status, 409);
        QCOMPARE(put(s.token, name, blob2, v1 + 1).status, 409);
        r = put(s.token, name, blob2, v1);
        QCOMPARE(r.status, 200);
        const qint64 v2 = r.json().value("version").toInteger();
        QCOMPARE(v2, v1 + 1);

        r = get(s.token, "/api/v1/files/" + name);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.body, blob2);
        // GET returns the latest blob and repeats its digest. Headers are looked up in lower case.
        QCOMPARE(r.headers.value("x-content-sha256"), hexDigest(blob2));

        QCOMPARE(remove(s.token, name, v1).status, 409);
        r = remove(s.token, name, v2);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.json(), QJsonObject());
        // After the delete at v2 the file counts as gone, so a later delete gives 404, not 409.
        QCOMPARE(remove(s.token, name, v2 + 1).status, 404);
        QCOMPARE(get(s.token, "/api/v1/files/" + name).status, 404);
        // The deletion itself takes a version, v2 + 1, and that version is what a tombstone base
        // must match.
        const qint64 tomb = v2 + 1;

        // A tombstone takes base 0 or its own version, nothing else.
        QCOMPARE(put(s.token, name, blob1, tomb + 5).status, 409);
        // Checks that the old live version v2 is no longer accepted as a base once the file is a
        // tombstone.
        QCOMPARE(put(s.token, name, blob1, v2).status, 409);
        r = put(s.token, name, blob1, tomb);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.json().value("version").toInteger(), tomb + 1);
        QCOMPARE(remove(s.token, name, tomb + 1).status, 200);
        // Worked trace: rewriting on tomb gives tomb + 1, deleting that gives tomb + 2, and a
        // base-0 PUT onto the new tombstone gives tomb + 3.
        QCOMPARE(put(s.token, name, blob1, 0).json().value("version").toInteger(), tomb + 3);

        // The feed lists the file once, at the version the PUT answered.
        r = get(s.token, "/api/v1/changes?since=0");
        // The feed shows only the newest state of the file, not its earlier versions or deletions.
        QCOMPARE(r.json().value("changes").toArray(),
                 (QJsonArray{QJsonObject{{"name", name}, {"version", tomb + 3}}}));
        QCOMPARE(remove(s.token, nameOf("never there"), 0).status, 404);
    }

    void putChecksInOrder()
    {
        const Signup s = signup();
        const QString name = nameOf("order" + s.email.toUtf8());
        const QByteArray body(64, 'b');
        const QByteArray wrong = hexDigest("other");

        // With an empty token and a bad name the answer is 401, so authentication is checked
        // first.
        QCOMPARE(put(QString(), "bad", body, 0).status, 401);
        QCOMPARE(put(s.token, "bad", body, 0, wrong).status, 400);
        // Names must be exactly 43 characters: 42 and 44 are both refused.
        QCOMPARE(put(s.token, name.left(42), body, 0).status, 400);
        QCOMPARE(put(s.token, name + "A", body, 0).status, 400);
        HeaderList headers = bearer(s.token);
        headers.append(header("X-Content-SHA256", hexDigest(body)));
        // No X-Base-Version header at all is a 400.
        QCOMPARE(request("PUT", url("/api/v1/files/" + name), body, headers).status, 400);
        // The base must be a non-negative integer written plainly. Negative, non-numeric and
        // decimal forms are refused.
        for (const QByteArray& base : {QByteArray("-1"), QByteArray("x"), QByteArray("1.0")}) {
            HeaderList h = headers;
            h.append(header("X-Base-Version", base));
            QCOMPARE(request("PUT", url("/api/v1/files/" + name), body, h).status, 400);
        }
        QCOMPARE(put(s.token, name, body, 0, wrong).status, 400);
        // Upper-case hex of the correct digest is still refused, so the digest must be in lower
        // case.
        QCOMPARE(put(s.token, name, body, 0, hexDigest(body).toUpper()).status, 400);
        // Bodies shorter than 40 bytes are refused. The final PUT of exactly 40 bytes is the
        // smallest accepted.
        QCOMPARE(put(s.token, name, QByteArray(39, 'b'), 0).status, 400);
        // Digest before version.
        QCOMPARE(put(s.token, name, body, 7, wrong).status, 400);
        QCOMPARE(put(s.token, name, QByteArray(40, 'b'), 0).status, 200);
    }

    void sizeAndQuotaChecks()
    {
        if (m_external)
            QSKIP("needs a knob of the in-process test server");
        const Signup s = signup();
        // The quota is 100 bytes and the largest blob is 120 bytes. That gap lets a 110-byte body
        // pass the size check but exceed the quota.
        m_server->setQuota(100);
        m_server->setMaxBlobSize(120);
        const QString a = nameOf("a" + s.email.toUtf8());
        const QString b = nameOf("b" + s.email.toUtf8());

        // 413 comes after the name and base checks and before the digest.
        QCOMPARE(put(s.token, "bad", QByteArray(200, 'x'), 0).status, 400);
        // 200 bytes is above the 120-byte limit, and a wrong digest is also sent, so 413 shows
        // that size is checked before the digest.
        Http r = put(s.token, a, QByteArray(200, 'x'), 0, hexDigest("other"));
        QCOMPARE(r.status, 413);
        // 409 comes before 507.
        QCOMPARE(put(s.token, a, QByteArray(110, 'x'), 3).status, 409);

        // 101 bytes is within the blob limit but over the 100-byte quota.
        QCOMPARE(put(s.token, a, QByteArray(101, 'x'), 0).status, 507);
        r = put(s.token, a, QByteArray(100, 'x'), 0);
        QCOMPARE(r.status, 200);
        const qint64 v = r.json().value("version").toInteger();
        // The blob it replaces no longer counts.
        r = put(s.token, a, QByteArray(100, 'y'), v);
        // Replacing a's 100 bytes with 100 new bytes keeps usage at 100. Adding b's 40 bytes would
        // make it 140, which the quota refuses.
        QCOMPARE(r.status, 200);
        r = put(s.token, b, QByteArray(40, 'z'), 0);
        QCOMPARE(r.status, 507);
        QCOMPARE(r.json().value("error").toString(), QString("quota_exceeded"));
        r = get(s.token, "/api/v1/account");
        QCOMPARE(r.json(), (QJsonObject{{"quota_bytes", 100}, {"used_bytes", 100}}));
        // Deleting a frees its bytes, so usage drops to zero.
        QCOMPARE(remove(s.token, a, v + 1).status, 200);
        QCOMPARE(get(s.token, "/api/v1/account").json().value("used_bytes").toInteger(), 0);
    }

    void feedPages()
    {
        if (m_external)
            QSKIP("needs a knob of the in-process test server");
        // Page size 1 forces one change per page. Since the account is fresh, its versions count
        // from 1 across all its files, as the trailing notes show.
        m_server->setPageSize(1);
        const Signup s = signup();
        const QString n1 = nameOf("1" + s.email.toUtf8()), n2 = nameOf("2" + s.email.toUtf8()),
                      n3 = nameOf("3" + s.email.toUtf8());
        QCOMPARE(put(s.token, n1, QByteArray(40, '1'), 0).status, 200);   // v1
        QCOMPARE(put(s.token, n2, QByteArray(40, '2'), 0).status, 200);   // v2
        QCOMPARE(put(s.token, n3, QByteArray(40, '3'), 0).status, 200);   // v3
        QCOMPARE(remove(s.token, n2, 2).status, 200);                       // v4
        QCOMPARE(put(s.token, n1, QByteArray(40, '4'), 1).status, 200);   // v5

        QList<QJsonObject> pages;
        qint64 since = 0;
        // The cap of ten pages stops a server that keeps saying more from looping forever. Each
        // cursor becomes the next since.
        for (int i = 0; i < 10; ++i) {
            const Http r = get(s.token, QString("/api/v1/changes?since=%1").arg(since));
            QCOMPARE(r.status, 200);
            pages << r.json();
            since = r.json().value("cursor").toInteger();
            if (!r.json().value("more").toBool())
                break;
        }
        // Only three entries survive out of five writes. n1 appears only at v5 and n2 only as its
        // v4 tombstone, each in version order.
        QCOMPARE(pages.size(), 3);
        QCOMPARE(pages[0].value("changes").toArray(), (QJsonArray{QJsonObject{{"name", n3}, {"version", 3}}}));
        QCOMPARE(pages[0].value("cursor").toInteger(), 3);
        QCOMPARE(pages[1].value("changes").toArray(),
                 (QJsonArray{QJsonObject{{"name", n2}, {"version", 4}, {"deleted", true}}}));
        QCOMPARE(pages[2].value("changes").toArray(), (QJsonArray{QJsonObject{{"name", n1}, {"version", 5}}}));
        QCOMPARE(pages[2].value("more").toBool(), false);
        QVERIFY(!pages[0].contains("reset"));

        Http r = get(s.token, "/api/v1/changes?since=5");
        // Asking from the latest version gives an empty page. Asking from a version beyond it, 6,
        // makes the server answer reset instead of changes.
        QCOMPARE(r.json(), (QJsonObject{{"changes", QJsonArray()}, {"cursor", 5}, {"more", false}}));
        r = get(s.token, "/api/v1/changes?since=6");
        QCOMPARE(r.json().value("reset").toBool(), true);
        // since must be a plain non-negative integer. An empty value, a value that decodes to a
        // leading space, and a missing parameter are all refused.
        for (const char* bad : {"x", "-1", "1.5", "", "%201"}) {
            r = get(s.token, QString("/api/v1/changes?since=") + bad);
            QCOMPARE(r.status, 400);
        }
        QCOMPARE(get(s.token, "/api/v1/changes").status, 400);
    }

    // Checks only what holds at any page size, so it can also run against an external server.
    void feedWithoutKnobs()
    {
        const Signup s = signup();
        QStringList names;
        for (int i = 0; i < 3; ++i) {
            names << nameOf(QByteArray::number(i) + s.email.toUtf8());
            QCOMPARE(put(s.token, names.last(), QByteArray(48, 'f'), 0).status, 200);
        }
        QStringList seen;
        qint64 since = 0;
        for (int i = 0; i < 10; ++i) {
            const Http r = get(s.token, QString("/api/v1/changes?since=%1").arg(since));
            QCOMPARE(r.status, 200);
            for (const QJsonValue& c : r.json().value("changes").toArray())
                seen << c.toObject().value("name").toString();
            // The cursor never moves backwards, and the names come back in write order.
            QVERIFY(r.json().value("cursor").toInteger() >= since);
            since = r.json().value("cursor").toInteger();
            if (!r.json().value("more").toBool())
                break;
        }
        QCOMPARE(seen, names);
        // One past the last cursor is ahead of the account's history, so the server must answer
        // with reset.
        QCOMPARE(get(s.token, QString("/api/v1/changes?since=%1").arg(since + 1)).json().value("reset").toBool(), true);
    }

    void accountsAreIsolated()
    {
        const Signup a = signup();
        const Signup b = signup();
        const QString name = nameOf("shared" + a.email.toUtf8());
        const QByteArray blob(64, 'a');
        QCOMPARE(put(a.token, name, blob, 0).status, 200);

        QCOMPARE(get(b.token, "/api/v1/files/" + name).status, 404);
        // Deleting another account's file gives 404 rather than 409, so the file is not visible to
        // b at all.
        QCOMPARE(remove(b.token, name, 1).status, 404);
        QCOMPARE(get(b.token, "/api/v1/changes?since=0").json().value("changes").toArray().size(), 0);
        QCOMPARE(get(b.token, "/api/v1/account").json().value("used_bytes").toInteger(), 0);
        const QJsonArray devices = get(b.token, "/api/v1/devices").json().value("devices").toArray();
        QCOMPARE(devices.size(), 1);
        QCOMPARE(devices.first().toObject().value("id").toInt(), b.deviceId);
        // b cannot remove a's device, and a's session still works afterwards.
        Http r = request("DELETE", url(QString("/api/v1/devices/%1").arg(a.deviceId)), QByteArray(), bearer(b.token));
        QCOMPARE(r.status, 404);
        QCOMPARE(get(a.token, "/api/v1/account").status, 200);

        // B's file of the same name is B's own.
        r = put(b.token, name, QByteArray(64, 'b'), 0);
        QCOMPARE(r.status, 200);
        // The same name is stored separately for each account, so a's blob is unchanged.
        QCOMPARE(get(a.token, "/api/v1/files/" + name).body, blob);
        QCOMPARE(get(b.token, "/api/v1/files/" + name).body, QByteArray(64, 'b'));
    }

    void requestsWithoutBodies()
    {
        const Signup s = signup();
        // GET with Content-Length 0, and GET or POST carrying a "{}" body, are all accepted.
        QCOMPARE(request("GET", url("/api/v1/account"), QByteArray(), bearer(s.token) + HeaderList{{"Content-Length", "0"}}).status, 200);
        QCOMPARE(request("GET", url("/api/v1/devices"), "{}", bearer(s.token)).status, 200);
        QCOMPARE(request("POST", url("/api/v1/logout"), "{}", bearer(s.token)).status, 200);
    }

    void parallelKeepAliveConnections()
    {
        const Signup s = signup();
        const QUrl base(m_base);
        // Raw sockets keep six HTTP/1.1 connections open at once. Parenting them to the test
        // object means they are still deleted if a QVERIFY returns early, before qDeleteAll.
        QList<QTcpSocket*> sockets;
        for (int i = 0; i < 6; ++i) {
            auto* socket = new QTcpSocket(this);
            socket->connectToHost(base.host(), quint16(base.port()));
            QVERIFY(socket->waitForConnected(5000));
            sockets << socket;
        }
        // Keeps any path prefix of the base URL, so a server mounted under a prefix is also
        // reached.
        const QByteArray path = base.path().toUtf8() + "/api/v1/account";
        // All six requests are written before any reply is read, and this is done in three rounds
        // on the same sockets. The server must therefore serve concurrent connections and keep
        // each one open between requests.
        for (int round = 0; round < 3; ++round) {
            for (QTcpSocket* socket : sockets)
                socket->write("GET " + path + " HTTP/1.1\r\nHost: " + base.host().toUtf8()
                              + "\r\nAuthorization: Bearer " + s.token.toUtf8() + "\r\n\r\n");
            for (QTcpSocket* socket : sockets) {
                QByteArray reply;
                QElapsedTimer timer;
                timer.start();
                // Reads until the body shows used_bytes or 5 seconds pass, because a reply may
                // arrive in several chunks.
                while (!reply.contains("used_bytes") && timer.elapsed() < 5000) {
                    socket->waitForReadyRead(200);
                    reply += socket->readAll();
                }
                QVERIFY2(reply.startsWith("HTTP/1.1 200"), reply.constData());
                QCOMPARE(socket->state(), QAbstractSocket::ConnectedState);
            }
        }
        qDeleteAll(sockets);
    }

    void prefixesAndUnknownPaths()
    {
        if (m_external) {
            const Signup s = signup();
            QCOMPARE(get(s.token, "/api/v1/nothing").status, 404);
            return;
        }
        // A second, separate server mounted under a prefix. Only paths under the prefix and under
        // /api/v1 are served.
        TestSyncServer::Options options;
        options.prefix = "/sync/v";
        TestSyncServer prefixed(options);
        QVERIFY(prefixed.start());
        QVERIFY(prefixed.baseUrl().endsWith(":" + QString::number(prefixed.port()) + "/sync/v"));
        const QString token = prefixed.createAccount("p@example.org");
        const QString root = QString("http://127.0.0.1:%1").arg(prefixed.port());
        QCOMPARE(request("GET", prefixed.baseUrl() + "/api/v1/account", QByteArray(), bearer(token)).status, 200);
        QCOMPARE(request("GET", root + "/api/v1/account", QByteArray(), bearer(token)).status, 404);
        QCOMPARE(request("GET", prefixed.baseUrl() + "/api/v2/account", QByteArray(), bearer(token)).status, 404);
        // A known path with a method it does not support gives 405, not 404.
        QCOMPARE(request("PATCH", prefixed.baseUrl() + "/api/v1/account", QByteArray(), bearer(token)).status, 405);
    }

    void accountKnobs()
    {
        if (m_external)
            QSKIP("needs a knob of the in-process test server");
        Signup s;
        s.email = freshEmail();
        s.authKey = randomBytes(32);
        s.salt = randomBytes(16);
        s.bundle = randomBytes(151);
        m_server->setSignupEnabled(false);
        // A refused signup stores nothing, so the same body succeeds once signup is turned back
        // on.
        Http r = post("/api/v1/signup", signupBody(s));
        QCOMPARE(r.status, 403);
        QCOMPARE(r.json().value("error").toString(), QString("signup_disabled"));
        m_server->setSignupEnabled(true);
        QCOMPARE(post("/api/v1/signup", signupBody(s)).status, 200);

        m_server->setAccountDisabled(s.email, true);
        r = login(s, s.email, s.authKey);
        QCOMPARE(r.status, 403);
        QCOMPARE(r.json().value("error").toString(), QString("account_disabled"));
        m_server->setAccountDisabled(s.email, false);

        // With a limit of 2, two failed logins make even a correct login, and prelogin for the
        // same email, answer 429.
        m_server->setLoginRateLimit(2);
        QCOMPARE(login(s, s.email, randomBytes(32)).status, 401);
        QCOMPARE(login(s, s.email, randomBytes(32)).status, 401);
        r = login(s, s.email, s.authKey);
        QCOMPARE(r.status, 429);
        QCOMPARE(r.json().value("error").toString(), QString("too_many_requests"));
        QCOMPARE(post("/api/v1/prelogin", {{"email", s.email}}).status, 429);
        // The remaining logins in this test expect normal answers after the limit is set to 0.
        m_server->setLoginRateLimit(0);

        // Each trick applies to one login only. The Foreign bundle keeps the length of 151 bytes
        // and must start with byte 1. The Garbled bundle must not decode to 151 bytes. The third
        // login gets the real bundle back.
        m_server->setNextLoginBundle(TestSyncServer::BundleTrick::Foreign);
        r = login(s, s.email, s.authKey);
        const QByteArray foreign = QByteArray::fromBase64(r.json().value("key_bundle").toString().toLatin1());
        QCOMPARE(foreign.size(), 151);
        QVERIFY(foreign != s.bundle);
        QCOMPARE(foreign.left(1), QByteArray(1, 1));
        m_server->setNextLoginBundle(TestSyncServer::BundleTrick::Garbled);
        r = login(s, s.email, s.authKey);
        QVERIFY(QByteArray::fromBase64(r.json().value("key_bundle").toString().toLatin1()).size() != 151);
        r = login(s, s.email, s.authKey);
        QCOMPARE(r.json().value("key_bundle").toString(), b64(s.bundle));

        const int device = r.json().value("device_id").toInt();
        const QString token = r.json().value("token").toString();
        // Revoking the device from the server side makes its token fail on the next request.
        m_server->revokeDevice(device);
        QCOMPARE(get(token, "/api/v1/account").status, 401);

        const QString fresh = login(s, s.email, s.authKey).json().value("token").toString();
        // The reset applies to one feed request only. The same query straight after it gets a
        // normal page with no reset field.
        m_server->resetOnNextFeed();
        QCOMPARE(get(fresh, "/api/v1/changes?since=0").json().value("reset").toBool(), true);
        QVERIFY(!get(fresh, "/api/v1/changes?since=0").json().contains("reset"));
    }

    void requestLogAndDirectAccounts()
    {
        if (m_external)
            QSKIP("needs a knob of the in-process test server");
        int device = 0;
        // The account is created directly, without a signup request. The log records its email in
        // lower case.
        const QString token = m_server->createAccount("Direct@Example.org", &device);
        QVERIFY(device > 0);
        // The log is cleared first, so it holds exactly the one request that follows.
        m_server->clearRequestLog();
        QCOMPARE(get(token, "/api/v1/account").status, 200);
        const auto log = m_server->requestLog();
        QCOMPARE(log.size(), 1);
        QCOMPARE(log.first().method, QByteArray("GET"));
        QCOMPARE(log.first().path, QString("/api/v1/account"));
        QCOMPARE(log.first().account, QString("direct@example.org"));
        QCOMPARE(log.first().status, 200);
        // Header names in the log are looked up in lower case, and the header value is recorded
        // exactly as sent.
        QCOMPARE(log.first().header("authorization"), "Bearer " + token.toUtf8());
    }
};

QTEST_GUILESS_MAIN(TestSyncServerContract)
#include "tst_syncserver.moc"
