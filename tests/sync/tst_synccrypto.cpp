/*
 * Exercises the SyncCrypto functions: random bytes, sealing and opening blobs under a 32-byte key
 * and associated data, the key bundle that wraps the data key twice, recovery key text, KDF
 * parameter parsing, password-to-key derivation, subkeys and server file names. initTestCase
 * initialises the library and builds one bundle from three random keys, and several slots read
 * those members. Each data-driven slot pairs a _data function that adds rows with the slot that
 * fetches them. On refusal, an output argument preset to Untouched must come back unchanged, which
 * shows that a failing call writes nothing partial. Known-answer rows pin outputs that existing
 * accounts rely on.
 */
#include "sync/synccrypto.h"
#include "testenv.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

using namespace SyncCrypto;

namespace {

// Bytes start, start + 1, ... (mod 256): readable fixed keys and salts.
QByteArray sequence(int start, int count)
{
    // The `& 0xff` wraps the count around, so sequence(0xf0, 32) gives f0..ff followed by 00..0f;
    // sequence(7, 32) gives 07..26.
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes.append(static_cast<char>((start + i) & 0xff));
    return bytes;
}

// The array is taken by value, so the caller's copy stays as it was; index must lie inside the
// array, and a value such as 0x80 lands as the char with only the top bit set.
QByteArray withByte(QByteArray bytes, int index, int value)
{
    bytes[index] = static_cast<char>(value);
    return bytes;
}

// The fixed associated data of the key bundle, spelled out here so that a
// change of the compiled-in value is noticed: old bundles would stop opening.
const QByteArray PinnedBundleAd = QByteArrayLiteral("QLY-keybundle-v1");

// Lays out one bundle entry as a type byte, a two-byte big-endian length and the blob. A 72-byte
// blob gives type, 0x00, 0x48, then the 72 bytes: 75 bytes in all, and lengths up to 65535 fit the
// header.
QByteArray bundleEntry(char type, const QByteArray& blob)
{
    QByteArray entry;
    entry.append(type);
    entry.append(static_cast<char>((blob.size() >> 8) & 0xff));
    entry.append(static_cast<char>(blob.size() & 0xff));
    entry.append(blob);
    return entry;
}

// Preset into output arguments before a call that should fail; comparing afterwards shows whether
// the function wrote to them.
const QByteArray Untouched = QByteArrayLiteral("untouched");

} // namespace

// One slot per behaviour; the slots named like SyncCrypto functions hide them inside the class, so
// the bodies call those functions with the SyncCrypto:: prefix.
class TestSyncCrypto : public QObject
{
    Q_OBJECT

private:
    // The keys and bundle made once in initTestCase and read by the key bundle slots, so every row
    // of those slots refers to the same bundle.
    QByteArray m_dataKey;
    QByteArray m_passwordKey;
    QByteArray m_recoveryKey;
    QByteArray m_bundle;

private slots:
    void initTestCase();

    void randomBytesAreFreshEachCall();

    void sealOpenRoundTrip_data();
    void sealOpenRoundTrip();
    void openRefusesTamperedBlob_data();
    void openRefusesTamperedBlob();
    void sealRefusesBadKeyLength_data();
    void sealRefusesBadKeyLength();

    void keyBundleLayout();
    void unlockKeyBundle_data();
    void unlockKeyBundle();
    void unlockKeyBundleRefuses_data();
    void unlockKeyBundleRefuses();
    void makeKeyBundleRefusesBadKeys_data();
    void makeKeyBundleRefusesBadKeys();

    void formatRecoveryKey_data();
    void formatRecoveryKey();
    void parseRecoveryKey_data();
    void parseRecoveryKey();
    void recoveryKeyRoundTrip();

    void kdfParamsToJson();
    void parseKdfParams_data();
    void parseKdfParams();

    void deriveKeysKnownAnswer_data();
    void deriveKeysKnownAnswer();
    void deriveKeysRefuses_data();
    void deriveKeysRefuses();
    void deriveKeysNormalisesPassword_data();
    void deriveKeysNormalisesPassword();
    void deriveKeysSeparatesInputs();

    void deriveSubkeyKnownAnswer_data();
    void deriveSubkeyKnownAnswer();
    void deriveSubkeyRefusesBadKey_data();
    void deriveSubkeyRefusesBadKey();

    void serverFileNameKnownAnswer_data();
    void serverFileNameKnownAnswer();
    void serverFileNameKeyLengths_data();
    void serverFileNameKeyLengths();
    void serverFileNameShape();

    void wipe();
};

// Runs once before any other slot, so the library is initialised and the shared members are filled
// before the tests that read them.
void TestSyncCrypto::initTestCase()
{
    TestEnv::prepare();
    QVERIFY(init());
    QVERIFY(init());  // a second start-up call must not be taken for a failure

    m_dataKey = randomBytes(KeyBytes);
    m_passwordKey = randomBytes(KeyBytes);
    m_recoveryKey = randomBytes(KeyBytes);
    m_bundle = makeKeyBundle(m_dataKey, m_passwordKey, m_recoveryKey);
    // 151 = 1 version byte + 2 entries × (3 header bytes + 72-byte blob), where each blob is the
    // 32-byte data key plus the 40 bytes that seal adds.
    QCOMPARE(m_bundle.size(), 151);
}

void TestSyncCrypto::randomBytesAreFreshEachCall()
{
    const QByteArray a = randomBytes(32);
    const QByteArray b = randomBytes(32);
    QCOMPARE(a.size(), 32);
    QCOMPARE(b.size(), 32);
    // Two fresh 32-byte draws matching would point at a generator that repeats or returns a fixed
    // buffer.
    QVERIFY(a != b);
    // Checks that the bytes are really filled in, not only sized.
    QVERIFY(a != QByteArray(32, '\0'));
    QVERIFY(randomBytes(0).isEmpty());
}

// ---- seal / open ---------------------------------------------------------

void TestSyncCrypto::sealOpenRoundTrip_data()
{
    // Rows cover empty plaintext with and without associated data, binary data with NUL bytes, and
    // a 64 KiB payload.
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("ad");

    QTest::newRow("empty, no ad") << QByteArray() << QByteArray();
    QTest::newRow("empty, with ad") << QByteArray() << QByteArrayLiteral("some/file.txt");
    QTest::newRow("text, no ad") << QByteArrayLiteral("In the beginning") << QByteArray();
    QTest::newRow("binary, with ad") << QByteArray("\0\1\2\0\xff", 5) << PinnedBundleAd;
    QTest::newRow("64 KiB") << randomBytes(65536) << QByteArrayLiteral("x");
}

void TestSyncCrypto::sealOpenRoundTrip()
{
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, ad);
    // A fresh key per row; nothing in this slot depends on a particular key.
    const QByteArray key = randomBytes(KeyBytes);

    const QByteArray blob = seal(plain, key, ad);
    // Sealing adds a fixed 40 bytes whatever the input: the 24-byte nonce at the front, which the
    // comparison below reads, and 16 more bytes.
    QCOMPARE(blob.size(), plain.size() + 40);

    // Presetting out makes the comparison prove that open replaced it, even for empty plaintext
    // where out must end empty.
    QByteArray out = Untouched;
    QVERIFY(open(blob, key, out, ad));
    QCOMPARE(out, plain);
    QCOMPARE(out.size(), plain.size());

    // A fixed nonce would repeat the keystream across files.
    const QByteArray again = seal(plain, key, ad);
    QVERIFY(again.left(24) != blob.left(24));
    QVERIFY(again != blob);
}

void TestSyncCrypto::openRefusesTamperedBlob_data()
{
    QTest::addColumn<QByteArray>("blob");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("ad");

    // A fixed key keeps the rows readable, but the blob still differs per run because seal draws a
    // fresh nonce; every row is derived from the one blob made here.
    const QByteArray key = sequence(7, KeyBytes);
    const QByteArray ad = QByteArrayLiteral("Notes/a.txt");
    const QByteArray blob = seal(QByteArrayLiteral("hello"), key, ad);
    // 45 = 5 bytes of "hello" + 40 bytes of overhead, so the loop below adds 45 rows, flip byte 0
    // to flip byte 44.
    QCOMPARE(blob.size(), 45);

    // Nonce, ciphertext and tag alike: every byte is covered by authentication.
    for (int i = 0; i < blob.size(); ++i) {
        // Flipping only the lowest bit is the smallest change a byte can take, and open must still
        // refuse it.
        QTest::addRow("flip byte %d", i)
            << withByte(blob, i, static_cast<unsigned char>(blob.at(i)) ^ 0x01) << key << ad;
    }
    QTest::newRow("wrong ad") << blob << key << QByteArrayLiteral("Notes/b.txt");
    QTest::newRow("ad left out") << blob << key << QByteArray();
    // The blob carries no associated data yet is opened with some: associated data must match
    // exactly in both directions.
    QTest::newRow("ad not sealed in")
        << seal(QByteArrayLiteral("hello"), key) << key << ad;
    // Flipping the top bit of the first key byte gives a 32-byte key of the right length but the
    // wrong value.
    QTest::newRow("wrong key") << blob << withByte(key, 0, key.at(0) ^ 0x80) << ad;
    QTest::newRow("key of 31 bytes") << blob << key.left(31) << ad;
    QTest::newRow("key of 33 bytes") << blob << key + QByteArray(1, '\0') << ad;
    QTest::newRow("empty key") << blob << QByteArray() << ad;
    QTest::newRow("blob cut by a byte") << blob.left(blob.size() - 1) << key << ad;
    QTest::newRow("byte appended") << blob + QByteArray(1, '\0') << key << ad;
    // 39 bytes is one short of the 40 that even an empty plaintext seals to, so no valid blob can
    // be that small.
    QTest::newRow("39-byte blob") << seal(QByteArray(), key, ad).left(39) << key << ad;
    QTest::newRow("empty blob") << QByteArray() << key << ad;
}

void TestSyncCrypto::openRefusesTamperedBlob()
{
    QFETCH(QByteArray, blob);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, ad);

    QByteArray out = Untouched;
    // A refused open must return false and leave out exactly as it was, so callers never see
    // half-decrypted bytes.
    QVERIFY(!open(blob, key, out, ad));
    QCOMPARE(out, Untouched);
}

void TestSyncCrypto::sealRefusesBadKeyLength_data()
{
    // Lengths around and far from 32 bytes; only KeyBytes may seal.
    QTest::addColumn<int>("keyLength");
    QTest::newRow("0") << 0;
    QTest::newRow("16") << 16;
    QTest::newRow("31") << 31;
    QTest::newRow("33") << 33;
    QTest::newRow("64") << 64;
}

void TestSyncCrypto::sealRefusesBadKeyLength()
{
    QFETCH(int, keyLength);
    // An empty result is the refusal signal; it cannot be mistaken for output, because a real blob
    // is never shorter than 40 bytes.
    QVERIFY(seal(QByteArrayLiteral("data"), QByteArray(keyLength, 'k')).isEmpty());
    // Checked again with empty plaintext and associated data, so neither argument changes the key
    // length rule.
    QVERIFY(seal(QByteArray(), QByteArray(keyLength, 'k'), PinnedBundleAd).isEmpty());
}

// ---- key bundle ----------------------------------------------------------

void TestSyncCrypto::keyBundleLayout()
{
    // Layout traced from the numbers: byte 0 is the version 1; the password entry's header sits at
    // bytes 1 to 3 and its blob at 4 to 75; the recovery entry's header starts at 76 and its blob
    // runs from 79 to 150.
    const QByteArray& b = m_bundle;
    QCOMPARE(b.size(), 151);
    QCOMPARE(int(b.at(0)), 1);
    // Entry 1: type 1, length 72 big-endian.
    QCOMPARE(int(b.at(1)), 1);
    QCOMPARE(int(b.at(2)), 0);
    QCOMPARE(int(b.at(3)), 72);
    // Entry 2 follows at 1 + 3 + 72.
    QCOMPARE(int(b.at(76)), 2);
    QCOMPARE(int(b.at(77)), 0);
    QCOMPARE(int(b.at(78)), 72);

    // Each entry is an ordinary sealed blob under the fixed associated data,
    // which another computer of the account must be able to open.
    QByteArray out;
    // Type 1 holds the data key sealed under the password key, type 2 the same key sealed under
    // the recovery key.
    QVERIFY(open(b.mid(4, 72), m_passwordKey, out, PinnedBundleAd));
    QCOMPARE(out, m_dataKey);
    out.clear();
    QVERIFY(open(b.mid(79, 72), m_recoveryKey, out, PinnedBundleAd));
    QCOMPARE(out, m_dataKey);
    // Opening without the fixed associated data fails, so the bundle constant is bound into every
    // entry.
    QVERIFY(!open(b.mid(4, 72), m_passwordKey, out, QByteArray()));

    // Freshly sealed each time.
    QVERIFY(makeKeyBundle(m_dataKey, m_passwordKey, m_recoveryKey) != b);
}

void TestSyncCrypto::unlockKeyBundle_data()
{
    QTest::addColumn<QByteArray>("bundle");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<bool>("withRecoveryKey");

    // Entries built by hand with bundleEntry so that their order, types and contents can differ
    // from what makeKeyBundle writes.
    const QByteArray byPassword = bundleEntry(1, seal(m_dataKey, m_passwordKey, PinnedBundleAd));
    const QByteArray byRecovery = bundleEntry(2, seal(m_dataKey, m_recoveryKey, PinnedBundleAd));
    const QByteArray otherKey = randomBytes(KeyBytes);
    // A type 1 entry that opens under the password key but holds some other key; it tells which of
    // two openable entries supplies the result.
    const QByteArray decoy = bundleEntry(1, seal(otherKey, m_passwordKey, PinnedBundleAd));

    QTest::newRow("password key") << m_bundle << m_passwordKey << false;
    QTest::newRow("recovery key") << m_bundle << m_recoveryKey << true;
    // QByteArray(1, 1) is the version byte; the password entry is found even when it comes second.
    QTest::newRow("entries in reverse order")
        << QByteArray(1, 1) + byRecovery + byPassword << m_passwordKey << false;
    // The type 9 entry is passed over by its declared length of 5, so reading resumes at the
    // recovery entry three plus five bytes later.
    QTest::newRow("unknown entry type skipped")
        << QByteArray(1, 1) + bundleEntry(9, QByteArray(5, 'x')) + byRecovery << m_recoveryKey
        << true;
    // Two type 1 entries both open; the first one's content is returned and the decoy after it is
    // never used.
    QTest::newRow("first matching entry wins")
        << QByteArray(1, 1) + byPassword + decoy << m_passwordKey << false;
    // Two bytes after the last entry, too short for a header, do not stop the recovery key from
    // unlocking.
    QTest::newRow("trailing bytes after the entries")
        << m_bundle + QByteArrayLiteral("\x01\x00") << m_recoveryKey << true;
}

void TestSyncCrypto::unlockKeyBundle()
{
    QFETCH(QByteArray, bundle);
    QFETCH(QByteArray, key);
    QFETCH(bool, withRecoveryKey);

    QByteArray dataKey = Untouched;
    // withRecoveryKey picks the function: the password-key unlock reads type 1 entries, the
    // recovery-key unlock reads type 2.
    const bool ok = withRecoveryKey ? unlockKeyBundleWithRecoveryKey(bundle, key, dataKey)
                                    : SyncCrypto::unlockKeyBundle(bundle, key, dataKey);
    QVERIFY(ok);
    QCOMPARE(dataKey, m_dataKey);
}

void TestSyncCrypto::unlockKeyBundleRefuses_data()
{
    QTest::addColumn<QByteArray>("bundle");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<bool>("withRecoveryKey");

    const QByteArray& b = m_bundle;
    const QByteArray& pk = m_passwordKey;
    const QByteArray& rk = m_recoveryKey;
    // 151 - 4 = 147 bytes follow the first header: 148 runs one byte past the end.
    const QByteArray pastEnd = withByte(withByte(b, 2, 0), 3, 148);

    // Only version 1 is read; 0 and 2 are refused with either kind of key.
    QTest::newRow("first byte 2, password") << withByte(b, 0, 2) << pk << false;
    QTest::newRow("first byte 2, recovery") << withByte(b, 0, 2) << rk << true;
    QTest::newRow("first byte 0") << withByte(b, 0, 0) << pk << false;
    QTest::newRow("first entry past end, password") << pastEnd << pk << false;
    QTest::newRow("first entry past end, recovery") << pastEnd << rk << true;
    // A length of 0xffff (65535) runs far past the 147 bytes that follow the header.
    QTest::newRow("first entry length ffff") << withByte(withByte(b, 2, 0xff), 3, 0xff) << pk
                                             << false;
    // 150 bytes leaves the recovery entry's blob at 71 of its 72 bytes.
    QTest::newRow("second entry cut short") << b.left(150) << rk << true;
    // The bytes that are there would open: only the declared length is wrong.
    QTest::newRow("sole entry declares one byte too many")
        << withByte(b.left(76), 3, 73) << pk << false;
    QTest::newRow("empty bundle") << QByteArray() << pk << false;
    QTest::newRow("version byte only") << QByteArray(1, 1) << pk << false;
    // Three bytes hold the version, a type and only the first length byte.
    QTest::newRow("half a header") << b.left(3) << pk << false;
    // A single flipped bit in the last key byte is enough to refuse.
    QTest::newRow("wrong password key") << b << withByte(pk, 31, pk.at(31) ^ 0x01) << false;
    QTest::newRow("wrong recovery key") << b << withByte(rk, 0, rk.at(0) ^ 0x01) << true;
    // Each key unlocks only its own entry type; the recovery key is not tried against type 1, nor
    // the password key against type 2.
    QTest::newRow("recovery key as password") << b << rk << false;
    QTest::newRow("password key as recovery") << b << pk << true;
    QTest::newRow("key of 31 bytes") << b << pk.left(31) << false;
    QTest::newRow("empty key") << b << QByteArray() << true;
    // A bundle with only a recovery entry gives the password key nothing to open: no other entry
    // type is tried in its place.
    QTest::newRow("password entry missing")
        << QByteArray(1, 1) + bundleEntry(2, seal(m_dataKey, rk, PinnedBundleAd)) << pk << false;
    // An entry sealed with no associated data is refused even though the key is right.
    QTest::newRow("entry sealed without the bundle ad")
        << QByteArray(1, 1) + bundleEntry(1, seal(m_dataKey, pk)) << pk << false;
    // These entries open, but their content is not 32 bytes long; such a result is refused, so the
    // unlocked key has KeyBytes length in every accepted row.
    QTest::newRow("entry holds 31 bytes")
        << QByteArray(1, 1) + bundleEntry(1, seal(m_dataKey.left(31), pk, PinnedBundleAd)) << pk
        << false;
    QTest::newRow("entry holds 33 bytes")
        << QByteArray(1, 1) + bundleEntry(1, seal(m_dataKey + "x", pk, PinnedBundleAd)) << pk
        << false;
    // A declared length of 0 leaves nothing to open.
    QTest::newRow("entry of length 0") << QByteArray(1, 1) + bundleEntry(1, QByteArray()) << pk
                                       << false;
}

void TestSyncCrypto::unlockKeyBundleRefuses()
{
    QFETCH(QByteArray, bundle);
    QFETCH(QByteArray, key);
    QFETCH(bool, withRecoveryKey);

    QByteArray dataKey = Untouched;
    const bool ok = withRecoveryKey ? unlockKeyBundleWithRecoveryKey(bundle, key, dataKey)
                                    : SyncCrypto::unlockKeyBundle(bundle, key, dataKey);
    // Every refusal leaves dataKey as it was, so a caller cannot keep part of a key after a
    // failure.
    QVERIFY(!ok);
    QCOMPARE(dataKey, Untouched);
}

void TestSyncCrypto::makeKeyBundleRefusesBadKeys_data()
{
    QTest::addColumn<QByteArray>("dataKey");
    QTest::addColumn<QByteArray>("passwordKey");
    QTest::addColumn<QByteArray>("recoveryKey");

    // k is 00..1f; each row shortens or lengthens one of the three keys and keeps the other two at
    // 32 bytes.
    const QByteArray k = sequence(0, KeyBytes);
    QTest::newRow("password key 31") << k << k.left(31) << k;
    QTest::newRow("password key empty") << k << QByteArray() << k;
    QTest::newRow("recovery key 33") << k << k << k + "x";
    QTest::newRow("recovery key empty") << k << k << QByteArray();
    // Such a bundle would never unlock; the account would be lost at sign-in.
    QTest::newRow("data key 31") << k.left(31) << k << k;
    QTest::newRow("data key empty") << QByteArray() << k << k;
}

void TestSyncCrypto::makeKeyBundleRefusesBadKeys()
{
    QFETCH(QByteArray, dataKey);
    QFETCH(QByteArray, passwordKey);
    QFETCH(QByteArray, recoveryKey);
    // An empty array is the refusal signal, as for seal.
    QVERIFY(makeKeyBundle(dataKey, passwordKey, recoveryKey).isEmpty());
}

// ---- recovery key text ---------------------------------------------------

// Expected texts computed independently with Python's base64.b32encode
// translated to the Crockford alphabet.
void TestSyncCrypto::formatRecoveryKey_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    // 32 bytes are 256 bits, which make 52 five-bit digits (51 × 5 = 255, plus one digit for the
    // last bit), shown as 13 groups of 4 joined by 12 dashes.
    QTest::newRow("32 zero bytes")
        << QByteArray(32, '\0')
        << QStringLiteral("0000-0000-0000-0000-0000-0000-0000-0000-0000-0000-0000-0000-0000");
    QTest::newRow("bytes 00..1f")
        << sequence(0, 32)
        << QStringLiteral("000G-40R4-0M30-E209-185G-R38E-1W81-24GK-2GAH-C5RR-34D1-P70X-3RFG");
    // The last digit carries one real bit followed by four zero bits, so all-ones ends in G rather
    // than Z.
    QTest::newRow("32 bytes ff")
        << QByteArray(32, '\xff')
        << QStringLiteral("ZZZZ-ZZZZ-ZZZZ-ZZZZ-ZZZZ-ZZZZ-ZZZZ-ZZZZ-ZZZZ-ZZZZ-ZZZZ-ZZZZ-ZZZG");
    // One byte gives 8 bits, so two digits and no dash.
    QTest::newRow("one byte ff") << QByteArray(1, '\xff') << QStringLiteral("ZW");
    // Five bytes give 40 bits, exactly 8 digits, so two groups of four.
    QTest::newRow("five bytes") << QByteArray::fromHex("0123456789") << QStringLiteral("04HM-ASW9");
    QTest::newRow("nothing") << QByteArray() << QString();
}

void TestSyncCrypto::formatRecoveryKey()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(SyncCrypto::formatRecoveryKey(bytes), text);
}

void TestSyncCrypto::parseRecoveryKey_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    const QByteArray zero(32, '\0');
    const QString zeroText =
        QStringLiteral("0000-0000-0000-0000-0000-0000-0000-0000-0000-0000-0000-0000-0000");
    const QByteArray seq = sequence(0, 32);
    const QString seqText =
        QStringLiteral("000G-40R4-0M30-E209-185G-R38E-1W81-24GK-2GAH-C5RR-34D1-P70X-3RFG");
    QString noDashes = seqText;
    noDashes.remove(QLatin1Char('-'));
    QString spaced = seqText;
    // Each dash becomes a space and a tab, so any run of white space may stand where a dash goes.
    spaced.replace(QLatin1Char('-'), QStringLiteral(" \t"));
    QString withO = zeroText;
    withO.replace(QLatin1Char('0'), QLatin1Char('O'));
    QString withLowerO = zeroText;
    withLowerO.replace(QLatin1Char('0'), QLatin1Char('o'));
    QString withI = seqText;
    withI.replace(QLatin1Char('1'), QLatin1Char('I'));
    QString withL = seqText;
    withL.replace(QLatin1Char('1'), QLatin1Char('l'));

    QTest::newRow("zero text") << zeroText << zero;
    QTest::newRow("canonical") << seqText << seq;
    QTest::newRow("lower case") << seqText.toLower() << seq;
    QTest::newRow("no dashes") << noDashes << seq;
    QTest::newRow("spaces and tabs") << spaced << seq;
    QTest::newRow("surrounding white space") << QStringLiteral("\n  ") + seqText + QStringLiteral(" \r\n")
                                             << seq;
    // Dashes may fall anywhere and repeat; only the digits count.
    QTest::newRow("regrouped") << noDashes.left(10) + "--" + noDashes.mid(10) << seq;
    QTest::newRow("O for 0") << withO << zero;
    QTest::newRow("o for 0") << withLowerO << zero;
    QTest::newRow("I for 1") << withI << seq;
    QTest::newRow("l for 1") << withL << seq;

    QString withU = seqText;
    // U is left out of the Crockford alphabet, so it is refused in either case.
    withU[0] = QLatin1Char('U');
    QString withCyrillic = seqText;
    withCyrillic[5] = QChar(0x0416);  // Ж
    QString withAccent = seqText;
    withAccent[5] = QChar(0x00c9);  // É: Latin-1, yet not a digit of the alphabet
    QTest::newRow("U") << withU << QByteArray();
    QTest::newRow("lower u") << withU.toLower() << QByteArray();
    QTest::newRow("non-Latin-1 character") << withCyrillic << QByteArray();
    QTest::newRow("Latin-1 letter outside the alphabet") << withAccent << QByteArray();
    // In these rows, 51 digits (one fewer), 53 and 56 are refused while exactly 52 parse, so a key
    // of another length is not accepted from text.
    QTest::newRow("one character fewer") << seqText.chopped(1) << QByteArray();
    QTest::newRow("one character more") << seqText + QLatin1Char('0') << QByteArray();
    QTest::newRow("one group more") << seqText + QStringLiteral("-0000") << QByteArray();
    // Characters other than digits, dashes and white space are refused rather than skipped.
    QTest::newRow("punctuation") << seqText.left(10) + QLatin1Char('.') + seqText.mid(10)
                                 << QByteArray();
    // Refusal returns an empty array; four dashes with no digits count as empty input.
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("only dashes") << QStringLiteral("----") << QByteArray();
}

void TestSyncCrypto::parseRecoveryKey()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(SyncCrypto::parseRecoveryKey(text), bytes);
}

void TestSyncCrypto::recoveryKeyRoundTrip()
{
    // The character class is the Crockford alphabet without I, L, O and U; one group of four is
    // followed by twelve more, each after a dash.
    static const QRegularExpression shape(
        QStringLiteral("^[0-9A-HJKMNP-TV-Z]{4}(-[0-9A-HJKMNP-TV-Z]{4}){12}$"));
    // Fifty random keys cover digit values that the fixed rows above do not reach.
    for (int i = 0; i < 50; ++i) {
        const QByteArray key = randomBytes(KeyBytes);
        const QString text = SyncCrypto::formatRecoveryKey(key);
        // 64 = 52 digits + 12 dashes.
        QCOMPARE(text.size(), 64);
        QVERIFY2(shape.match(text).hasMatch(), qPrintable(text));
        QCOMPARE(SyncCrypto::parseRecoveryKey(text), key);
        // Lower-case text must parse to the same key, since people may type it so.
        QCOMPARE(SyncCrypto::parseRecoveryKey(text.toLower()), key);
    }
}

// ---- KDF parameters ------------------------------------------------------

void TestSyncCrypto::kdfParamsToJson()
{
    // p appears in the output as 1 even though only t and m are set on KdfParams.
    const QJsonObject expected{{"alg", "argon2id"}, {"t", 4}, {"m", 131072}, {"p", 1}};
    KdfParams params;
    params.t = 4;
    params.m = 131072;
    QCOMPARE(SyncCrypto::kdfParamsToJson(params), expected);

    // The defaults are t 3 and m 65536; kdfParamsToJson writes whatever the fields hold.
    const KdfParams defaults;
    QCOMPARE(defaults.t, 3);
    QCOMPARE(defaults.m, 65536);

    KdfParams back;
    // The JSON written above must parse back to the same t and m.
    QVERIFY(SyncCrypto::parseKdfParams(expected, back));
    QCOMPARE(back.t, 4);
    QCOMPARE(back.m, 131072);
}

void TestSyncCrypto::parseKdfParams_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("t");
    QTest::addColumn<int>("m");
    QTest::addColumn<QString>("message");

    // Problems with alg or p give the first message; a t or m out of range or of the wrong type
    // gives the second.
    const QString unsupported = QStringLiteral("The server asked for an unsupported password setting.");
    const QString unexpected = QStringLiteral("The server sent unexpected password settings.");

    // p may be left out and defaults to acceptance.
    QTest::newRow("defaults without p")
        << QJsonObject{{"alg", "argon2id"}, {"t", 3}, {"m", 65536}} << true << 3 << 65536
        << QString();
    QTest::newRow("p 1") << QJsonObject{{"alg", "argon2id"}, {"t", 3}, {"m", 65536}, {"p", 1}}
                         << true << 3 << 65536 << QString();
    // JSON numbers are doubles, so p 1.0 counts the same as 1.
    QTest::newRow("p 1.0") << QJsonObject{{"alg", "argon2id"}, {"t", 2}, {"m", 65536}, {"p", 1.0}}
                           << true << 2 << 65536 << QString();
    // Accepted ranges, inclusive: t from 1 to 10 and m from 8192 to 1048576; the rows below step
    // one past each edge.
    QTest::newRow("upper bounds")
        << QJsonObject{{"alg", "argon2id"}, {"t", 10}, {"m", 1048576}} << true << 10 << 1048576
        << QString();
    QTest::newRow("lower bounds") << QJsonObject{{"alg", "argon2id"}, {"t", 1}, {"m", 8192}}
                                  << true << 1 << 8192 << QString();

    QTest::newRow("p 2") << QJsonObject{{"alg", "argon2id"}, {"t", 3}, {"m", 65536}, {"p", 2}}
                         << false << 0 << 0 << unsupported;
    QTest::newRow("p as text") << QJsonObject{{"alg", "argon2id"}, {"t", 3}, {"m", 65536}, {"p", "1"}}
                               << false << 0 << 0 << unsupported;
    // p present but null is not treated as missing.
    QTest::newRow("p null") << QJsonObject{{"alg", "argon2id"}, {"t", 3}, {"m", 65536}, {"p", QJsonValue()}}
                            << false << 0 << 0 << unsupported;
    QTest::newRow("alg missing") << QJsonObject{{"t", 3}, {"m", 65536}} << false << 0 << 0
                                 << unsupported;
    QTest::newRow("alg argon2i") << QJsonObject{{"alg", "argon2i"}, {"t", 3}, {"m", 65536}}
                                 << false << 0 << 0 << unsupported;
    // The algorithm name is compared with case.
    QTest::newRow("alg in capitals") << QJsonObject{{"alg", "ARGON2ID"}, {"t", 3}, {"m", 65536}}
                                     << false << 0 << 0 << unsupported;
    // alg and p are checked before the ranges, so these rows give the first message even though t
    // and m are also out of range.
    QTest::newRow("alg checked before range")
        << QJsonObject{{"alg", "scrypt"}, {"t", 99}, {"m", 1}} << false << 0 << 0 << unsupported;
    QTest::newRow("p checked before range")
        << QJsonObject{{"alg", "argon2id"}, {"t", 99}, {"m", 1}, {"p", 4}} << false << 0 << 0
        << unsupported;

    QTest::newRow("t 11") << QJsonObject{{"alg", "argon2id"}, {"t", 11}, {"m", 65536}} << false
                          << 0 << 0 << unexpected;
    QTest::newRow("t 0") << QJsonObject{{"alg", "argon2id"}, {"t", 0}, {"m", 65536}} << false << 0
                         << 0 << unexpected;
    QTest::newRow("m 8191") << QJsonObject{{"alg", "argon2id"}, {"t", 3}, {"m", 8191}} << false
                            << 0 << 0 << unexpected;
    QTest::newRow("m 1048577") << QJsonObject{{"alg", "argon2id"}, {"t", 3}, {"m", 1048577}}
                               << false << 0 << 0 << unexpected;
    QTest::newRow("m negative") << QJsonObject{{"alg", "argon2id"}, {"t", 3}, {"m", -65536}}
                                << false << 0 << 0 << unexpected;
    QTest::newRow("t missing") << QJsonObject{{"alg", "argon2id"}, {"m", 65536}} << false << 0
                               << 0 << unexpected;
    QTest::newRow("m missing") << QJsonObject{{"alg", "argon2id"}, {"t", 3}} << false << 0 << 0
                               << unexpected;
    QTest::newRow("m as text") << QJsonObject{{"alg", "argon2id"}, {"t", 3}, {"m", "65536"}}
                               << false << 0 << 0 << unexpected;
    // A number that is not a whole number is refused rather than rounded.
    QTest::newRow("t fractional") << QJsonObject{{"alg", "argon2id"}, {"t", 2.5}, {"m", 65536}}
                                  << false << 0 << 0 << unexpected;
    // 1e12 does not fit an int, so it is refused rather than truncated.
    QTest::newRow("m beyond int") << QJsonObject{{"alg", "argon2id"}, {"t", 3}, {"m", 1e12}}
                                  << false << 0 << 0 << unexpected;
}

void TestSyncCrypto::parseKdfParams()
{
    QFETCH(QJsonObject, json);
    QFETCH(bool, ok);
    QFETCH(int, t);
    QFETCH(int, m);
    QFETCH(QString, message);

    // Preset values that no row expects: success must leave error at "unchanged", and failure must
    // leave t and m at 7 and 12345.
    KdfParams params;
    params.t = 7;
    params.m = 12345;
    QString error = QStringLiteral("unchanged");
    QCOMPARE(SyncCrypto::parseKdfParams(json, params, &error), ok);
    if (ok) {
        QCOMPARE(params.t, t);
        QCOMPARE(params.m, m);
        QCOMPARE(error, QStringLiteral("unchanged"));
    } else {
        QCOMPARE(params.t, 7);
        QCOMPARE(params.m, 12345);
        QCOMPARE(error, message);
    }

    // The error pointer is optional.
    KdfParams again;
    // A null error pointer gives the same result and must not be written through.
    QCOMPARE(SyncCrypto::parseKdfParams(json, again, nullptr), ok);
}

// ---- password to keys ----------------------------------------------------

// Pinned: a change here means no existing account can sign in any more.
// Cross-checked by calling libsodium's crypto_pwhash directly (Python ctypes)
// on the NFKC UTF-8 password with the same t, m × 1024 and Argon2id 1.3.
void TestSyncCrypto::deriveKeysKnownAnswer_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("salt");
    QTest::addColumn<QByteArray>("passwordKey");
    QTest::addColumn<QByteArray>("authKey");

    // The slot below runs t 1 and m 8192, the smallest values parseKdfParams accepts (8192 × 1024
    // bytes = 8 MiB), which keeps the slow hash quick.
    QTest::newRow("ascii") << QStringLiteral("correct horse battery staple") << sequence(0, 16)
                           << QByteArray::fromHex("95796a82db1837b4ce7c31f0656c9cfd"
                                                  "1f8e940f744c287103e030751432a1b0")
                           << QByteArray::fromHex("b104ee0b108a4fe663104004d2673253"
                                                  "782e86327f59e7a73eaabd2fdaf06925");
    QTest::newRow("non-ascii")
        << QString::fromUtf8("\xc3\x9cn\xc3\xaf""c\xc3\xb6""d\xc3\xa9 p\xc3\xa4ssw\xc3\xb6rd \xef\xac\x81")
        << sequence(0x80, 16)
        << QByteArray::fromHex("c28658081953dcf1ebcc2dab82117404"
                               "53ef7ae8b5ef4b11185375f53b6cdc61")
        << QByteArray::fromHex("aae91ecb3a09403e696eb70756f5b9c1"
                               "ba99e2d6c0bd01ef9a56fe562ae9dd3b");
}

void TestSyncCrypto::deriveKeysKnownAnswer()
{
    QFETCH(QString, password);
    QFETCH(QByteArray, salt);
    QFETCH(QByteArray, passwordKey);
    QFETCH(QByteArray, authKey);

    KdfParams params;
    params.t = 1;
    params.m = 8192;
    DerivedKeys keys;
    QVERIFY(deriveKeys(password, salt, params, keys));
    // Comparing hex makes a failure print readable values.
    QCOMPARE(keys.passwordKey.toHex(), passwordKey.toHex());
    QCOMPARE(keys.authKey.toHex(), authKey.toHex());
}

void TestSyncCrypto::deriveKeysRefuses_data()
{
    QTest::addColumn<QByteArray>("salt");
    QTest::addColumn<int>("t");
    QTest::addColumn<int>("m");

    // The salt must be exactly 16 bytes; one byte either way is refused.
    QTest::newRow("salt of 15 bytes") << sequence(0, 15) << 1 << 8192;
    QTest::newRow("salt of 17 bytes") << sequence(0, 17) << 1 << 8192;
    QTest::newRow("empty salt") << QByteArray() << 1 << 8192;
    QTest::newRow("no passes") << sequence(0, 16) << 0 << 8192;
    QTest::newRow("negative passes") << sequence(0, 16) << -1 << 8192;
    QTest::newRow("no memory") << sequence(0, 16) << 1 << 0;
    QTest::newRow("negative memory") << sequence(0, 16) << 1 << -8192;
    // m 7 stands for 7 × 1024 bytes, under the smallest memory Argon2id takes, so deriveKeys
    // checks this itself as well as through parseKdfParams.
    QTest::newRow("below Argon2id's minimum memory") << sequence(0, 16) << 1 << 7;
}

void TestSyncCrypto::deriveKeysRefuses()
{
    QFETCH(QByteArray, salt);
    QFETCH(int, t);
    QFETCH(int, m);

    KdfParams params;
    params.t = t;
    params.m = m;
    DerivedKeys keys;
    keys.passwordKey = Untouched;
    keys.authKey = Untouched;
    // Both output keys keep Untouched on failure, so a partial derivation is never visible.
    QVERIFY(!deriveKeys(QStringLiteral("password"), salt, params, keys));
    QCOMPARE(keys.passwordKey, Untouched);
    QCOMPARE(keys.authKey, Untouched);
}

void TestSyncCrypto::deriveKeysNormalisesPassword_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("reference");

    // Each pair is the same text under NFKC: combining accents against composed letters,
    // full-width against plain letters, the fi ligature against "fi", and separate Hangul jamo
    // against the whole syllable.
    QTest::newRow("decomposed accent")
        << QString::fromUtf8("Cafe\xcc\x81 cre\xcc\x80me") << QString::fromUtf8("Caf\xc3\xa9 cr\xc3\xa8me");
    QTest::newRow("full-width letters")
        << QString::fromUtf8("\xef\xbc\xb3\xef\xbd\x85\xef\xbd\x83\xef\xbd\x92\xef\xbd\x85\xef\xbd\x94")
        << QStringLiteral("Secret");
    QTest::newRow("ligature") << QString::fromUtf8("\xef\xac\x81sh") << QStringLiteral("fish");
    QTest::newRow("composed Hangul")
        << QString::fromUtf8("\xe1\x84\x92\xe1\x85\xa1\xe1\x86\xab") << QString::fromUtf8("\xed\x95\x9c");
}

void TestSyncCrypto::deriveKeysNormalisesPassword()
{
    QFETCH(QString, typed);
    QFETCH(QString, reference);
    // The inputs must really differ, or equal keys would prove nothing about normalisation.
    QVERIFY(typed != reference);

    KdfParams params;
    params.t = 1;
    params.m = 8192;
    const QByteArray salt = sequence(0x30, 16);
    DerivedKeys a;
    DerivedKeys b;
    QVERIFY(deriveKeys(typed, salt, params, a));
    QVERIFY(deriveKeys(reference, salt, params, b));
    QCOMPARE(a.passwordKey, b.passwordKey);
    QCOMPARE(a.authKey, b.authKey);
}

void TestSyncCrypto::deriveKeysSeparatesInputs()
{
    KdfParams params;
    params.t = 1;
    params.m = 8192;
    const QString password = QStringLiteral("same password");

    DerivedKeys base;
    QVERIFY(deriveKeys(password, sequence(0, 16), params, base));
    // Both keys are KeyBytes long, the length that seal and the key bundle accept.
    QCOMPARE(base.passwordKey.size(), KeyBytes);
    QCOMPARE(base.authKey.size(), KeyBytes);
    // The server sees the auth key; it must tell nothing about the password key.
    QVERIFY(base.passwordKey != base.authKey);

    DerivedKeys otherSalt;
    QVERIFY(deriveKeys(password, sequence(1, 16), params, otherSalt));
    // Changing the salt must change both keys, so equal passwords on two accounts give unrelated
    // keys.
    QVERIFY(otherSalt.passwordKey != base.passwordKey);
    QVERIFY(otherSalt.authKey != base.authKey);

    DerivedKeys otherPassword;
    // Only the case of the first letter differs; the password is not folded to one case.
    QVERIFY(deriveKeys(QStringLiteral("Same password"), sequence(0, 16), params, otherPassword));
    QVERIFY(otherPassword.passwordKey != base.passwordKey);

    KdfParams morePasses = params;
    morePasses.t = 2;
    DerivedKeys otherCost;
    QVERIFY(deriveKeys(password, sequence(0, 16), morePasses, otherCost));
    // The pass count t goes into the hash, so the stored parameters must match at every sign-in.
    QVERIFY(otherCost.passwordKey != base.passwordKey);

    DerivedKeys again;
    // The same inputs give the same keys every time, which sign-in depends on.
    QVERIFY(deriveKeys(password, sequence(0, 16), params, again));
    QCOMPARE(again.passwordKey, base.passwordKey);
    QCOMPARE(again.authKey, base.authKey);
}

// ---- subkeys -------------------------------------------------------------

// Pinned and cross-checked with Python: hashlib.blake2b(b'', digest_size=32,
// key=master, salt=id as 8 little-endian bytes + 8 zero bytes,
// person=b"QLYsync1" + 8 zero bytes), which is libsodium's crypto_kdf.
void TestSyncCrypto::deriveSubkeyKnownAnswer_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QByteArray>("expected");

    // Subkey values travel as int so the column needs no registered enum type.
    QTest::newRow("name key") << int(NameKey)
                              << QByteArray::fromHex("343447f985433c3f921ca13e41a21eeb"
                                                     "f3da41d703d2ff2de2aa191e75d40593");
    QTest::newRow("content key") << int(ContentKey)
                                 << QByteArray::fromHex("c3c73b4e13a36eca1b19ed442e19cd9b"
                                                        "054910a2543e83b87bde24824180c8d5");
}

void TestSyncCrypto::deriveSubkeyKnownAnswer()
{
    QFETCH(int, which);
    QFETCH(QByteArray, expected);
    // The master key is 00..1f.
    QCOMPARE(deriveSubkey(sequence(0, 32), Subkey(which)).toHex(), expected.toHex());
}

void TestSyncCrypto::deriveSubkeyRefusesBadKey_data()
{
    QTest::addColumn<QByteArray>("dataKey");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("31 bytes") << sequence(0, 31);
    QTest::newRow("33 bytes") << sequence(0, 33);
}

void TestSyncCrypto::deriveSubkeyRefusesBadKey()
{
    QFETCH(QByteArray, dataKey);
    // A data key of any length but 32 yields an empty subkey of either kind.
    QVERIFY(deriveSubkey(dataKey, NameKey).isEmpty());
    QVERIFY(deriveSubkey(dataKey, ContentKey).isEmpty());
}

// ---- server file names ---------------------------------------------------

// Pinned and cross-checked with Python: base64url without padding of
// hashlib.blake2b(NFC UTF-8 path, digest_size=32, key=name key).
void TestSyncCrypto::serverFileNameKnownAnswer_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");

    QTest::newRow("ascii") << QStringLiteral("Sermons/2024/easter.qdoc")
                           << QStringLiteral("0ByRYD8V0WY_GB6ZEXrxJJDUMWmr05dbtKF4B1_lBko");
    QTest::newRow("composed")
        << QString::fromUtf8("Notes/Caf\xc3\xa9 \xc3\x9cn\xc3\xaf""code/\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt")
        << QStringLiteral("UxWwk02F2e6alqVJJ9EZkPHmS-GhYYbjlNbmwuO_4U0");
    // The decomposed spelling gives the same name as the composed one, since the path is
    // NFC-normalised before hashing.
    QTest::newRow("decomposed")
        << QString::fromUtf8("Notes/Cafe\xcc\x81 U\xcc\x88ni\xcc\x88""code/\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt")
        << QStringLiteral("UxWwk02F2e6alqVJJ9EZkPHmS-GhYYbjlNbmwuO_4U0");
}

void TestSyncCrypto::serverFileNameKnownAnswer()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    // The name key here is 40..5f.
    QCOMPARE(serverFileName(sequence(0x40, 32), path), expected);
}

void TestSyncCrypto::serverFileNameKeyLengths_data()
{
    QTest::addColumn<int>("keyLength");
    QTest::addColumn<bool>("ok");

    // An unkeyed or short-keyed hash would let anyone confirm a guessed path.
    QTest::newRow("no key") << 0 << false;
    QTest::newRow("15 bytes") << 15 << false;
    // Keys of 16 to 64 bytes are accepted, the key range of BLAKE2b.
    QTest::newRow("16 bytes") << 16 << true;
    QTest::newRow("32 bytes") << 32 << true;
    QTest::newRow("64 bytes") << 64 << true;
    QTest::newRow("65 bytes") << 65 << false;
}

void TestSyncCrypto::serverFileNameKeyLengths()
{
    QFETCH(int, keyLength);
    QFETCH(bool, ok);
    const QString name = serverFileName(sequence(1, keyLength), QStringLiteral("Notes/a.txt"));
    if (ok)
        QCOMPARE(name.size(), 43);
    else
        QVERIFY(name.isEmpty());
}

void TestSyncCrypto::serverFileNameShape()
{
    // Only base64url characters, so names are safe in URLs and file systems.
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    const QByteArray key = randomBytes(KeyBytes);
    const QStringList paths{QStringLiteral("a"), QStringLiteral("Sermons/2024/easter.qdoc"),
                            QStringLiteral("Settings/shared.ini"), QString::fromUtf8("\xe6\x97\xa5")};
    QSet<QString> seen;
    for (const QString& path : paths) {
        const QString name = serverFileName(key, path);
        QVERIFY2(shape.match(name).hasMatch(), qPrintable(name));
        // The same key and path always give the same name, so each computer of an account finds a
        // file under the same name.
        QCOMPARE(serverFileName(key, path), name);
        seen.insert(name);
    }
    // Four paths give four names; a collision would make two files share one server name.
    QCOMPARE(seen.size(), paths.size());
    // Another account's key gives unrelated names.
    QVERIFY(serverFileName(randomBytes(KeyBytes), paths.at(1)) != serverFileName(key, paths.at(1)));
}

// ---- wipe ----------------------------------------------------------------

void TestSyncCrypto::wipe()
{
    QByteArray empty;
    // Wiping an empty array must neither fail nor leave anything behind.
    SyncCrypto::wipe(empty);
    QVERIFY(empty.isEmpty());

    QByteArray key = sequence(0x10, KeyBytes);
    SyncCrypto::wipe(key);
    // The wiped array ends with size 0, not 32 zero bytes.
    QCOMPARE(key.size(), 0);

    // Another holder of the same bytes keeps its own copy intact.
    QByteArray original = sequence(0x10, KeyBytes);
    // QByteArray copies share their data until written, so a wipe that cleared the shared buffer
    // in place would also clear original; the check below shows it does not.
    QByteArray shared = original;
    SyncCrypto::wipe(shared);
    QVERIFY(shared.isEmpty());
    QCOMPARE(original, sequence(0x10, KeyBytes));
}

// Builds a main with a QCoreApplication and no GUI; the moc include below is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestSyncCrypto)
#include "tst_synccrypto.moc"
