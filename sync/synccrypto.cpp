/*
 * Wraps libsodium for sync: Argon2id turns a password into a password key and an auth key,
 * XChaCha20-Poly1305 seals data, keyed BLAKE2b names files, and a KDF splits the data key into
 * subkeys. A key bundle is a version byte followed by typed entries, each a 3-byte header and a
 * sealed copy of the data key; makeKeyBundle writes the password entry and then the recovery
 * entry, and unlockEntry finds one entry by type and opens it with the bundle's fixed associated
 * data. Recovery keys move between bytes and grouped Crockford base32 text. Buffers holding
 * secrets are zeroed with sodium_memzero before they are released.
 */
#include "synccrypto.h"

#include <QJsonValue>

#include <sodium.h>

#include <climits>
#include <cstring>

namespace SyncCrypto {

// The public constants are tied to libsodium's sizes, so a libsodium whose sizes differ stops the
// build.
static_assert(KeyBytes == crypto_aead_xchacha20poly1305_ietf_KEYBYTES, "seal key length");
static_assert(KeyBytes == crypto_kdf_KEYBYTES, "subkey master key length");
static_assert(KeyBytes >= crypto_kdf_BYTES_MIN && KeyBytes <= crypto_kdf_BYTES_MAX,
              "subkey length");
static_assert(SubkeyContextBytes == crypto_kdf_CONTEXTBYTES, "subkey context length");
static_assert(SaltBytes == crypto_pwhash_SALTBYTES, "Argon2id salt length");

namespace {

constexpr int NonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;  // 24
constexpr int TagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;       // 16
constexpr int SealOverhead = NonceBytes + TagBytes;                        // 40
constexpr int ServerNameDigestBytes = 32;
constexpr int PwhashOutputBytes = 2 * KeyBytes;
constexpr int EntryHeaderBytes = 3;  // type, length high byte, length low byte

static_assert(SealOverhead == 40, "sealed blobs carry 40 bytes of overhead");

const unsigned char* ucharData(const QByteArray& bytes)
{
    return reinterpret_cast<const unsigned char*>(bytes.constData());
}

QByteArray bundleAd()
{
    return QByteArray::fromRawData(BundleAd, BundleAdBytes);
}

QByteArray sealWithAd(const QByteArray& plain, const QByteArray& key, const QByteArray& ad)
{
    // The size check keeps plain.size() + 40 from overflowing an int. A wrong key length returns
    // an empty blob rather than sealing under a bad key.
    if (key.size() != KeyBytes || plain.size() > INT_MAX - SealOverhead)
        return QByteArray();

    // Example: a 32-byte data key seals into a 72-byte blob, laid out as a 24-byte random nonce,
    // 32 ciphertext bytes and a 16-byte tag.
    QByteArray blob(plain.size() + SealOverhead, Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(blob.data());
    randombytes_buf(nonce, NonceBytes);

    unsigned long long written = 0;
    // The ciphertext and the tag are written directly after the nonce in the same buffer. An empty
    // associated data is passed as a null pointer with length 0.
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        nonce + NonceBytes, &written, ucharData(plain), static_cast<unsigned long long>(plain.size()),
        ad.isEmpty() ? nullptr : ucharData(ad), static_cast<unsigned long long>(ad.size()),
        nullptr, nonce, ucharData(key));
    // The written count must be exactly the plaintext plus the tag; anything else gives an empty
    // result.
    if (written != static_cast<unsigned long long>(plain.size() + TagBytes))
        return QByteArray();
    return blob;
}

bool openWithAd(const QByteArray& blob, const QByteArray& key, QByteArray& out,
                const QByteArray& ad)
{
    // Anything shorter than a nonce plus a tag cannot hold a sealed message, so it fails before
    // libsodium is called.
    if (key.size() != KeyBytes || blob.size() < SealOverhead)
        return false;

    const unsigned char* nonce = ucharData(blob);
    QByteArray plain(blob.size() - SealOverhead, Qt::Uninitialized);
    unsigned long long plainLen = 0;
    // The authenticated part is everything after the nonce, that is the ciphertext and the tag. A
    // wrong key, a wrong associated data or any changed byte makes rc non-zero.
    const int rc = crypto_aead_xchacha20poly1305_ietf_decrypt(
        reinterpret_cast<unsigned char*>(plain.data()), &plainLen, nullptr,
        nonce + NonceBytes, static_cast<unsigned long long>(blob.size() - NonceBytes),
        ad.isEmpty() ? nullptr : ucharData(ad), static_cast<unsigned long long>(ad.size()),
        nonce, ucharData(key));
    // On failure the partly written plaintext is zeroed, and `out` is assigned only on success, so
    // the caller's array keeps its old value.
    if (rc != 0 || plainLen != static_cast<unsigned long long>(plain.size())) {
        wipe(plain);
        return false;
    }
    out = plain;
    return true;
}

void appendEntry(QByteArray& bundle, char type, const QByteArray& blob)
{
    // Entry header: the type byte, then the blob length as two big-endian bytes. The length is
    // limited to 16 bits, and a 72-byte sealed key gives the bytes 0x00 0x48.
    bundle.append(type);
    bundle.append(static_cast<char>((blob.size() >> 8) & 0xff));
    bundle.append(static_cast<char>(blob.size() & 0xff));
    bundle.append(blob);
}

QByteArray findEntry(const QByteArray& bundle, char type)
{
    // Only bundles whose first byte is BundleVersion are read. An empty array or any other version
    // finds no entry.
    if (bundle.isEmpty() || bundle.at(0) != BundleVersion)
        return QByteArray();

    const auto* bytes = ucharData(bundle);
    qsizetype pos = 1;
    // The loop walks the entries from the first one, after the version byte, and stops when fewer
    // than 3 bytes remain for a header. A length that runs past the end of the bundle stops the
    // search with no result, even when a later entry would have matched. The first entry of the
    // wanted type wins.
    while (bundle.size() - pos >= EntryHeaderBytes) {
        const char entryType = bundle.at(pos);
        const qsizetype len = (qsizetype(bytes[pos + 1]) << 8) | qsizetype(bytes[pos + 2]);
        const qsizetype dataStart = pos + EntryHeaderBytes;
        if (len > bundle.size() - dataStart)
            return QByteArray();
        if (entryType == type)
            return bundle.mid(dataStart, len);
        pos = dataStart + len;
    }
    return QByteArray();
}

bool unlockEntry(const QByteArray& bundle, char type, const QByteArray& key, QByteArray& dataKey)
{
    const QByteArray entry = findEntry(bundle, type);
    if (entry.isEmpty())
        return false;
    QByteArray opened;
    if (!openWithAd(entry, key, opened, bundleAd()))
        return false;
    // The opened entry must be exactly a 32-byte data key; any other size is wiped and refused.
    if (opened.size() != KeyBytes) {
        wipe(opened);
        return false;
    }
    dataKey = opened;
    return true;
}

// Zeroes the UTF-16 buffer of this copy of a text before it is released.
void wipeText(QString& text)
{
    // Calling data() gives this QString its own buffer before zeroing, so other copies that shared
    // it keep their text.
    if (!text.isEmpty())
        sodium_memzero(text.data(), size_t(text.size()) * sizeof(QChar));
    text.clear();
}

} // namespace

bool init()
{
    // sodium_init() answers 0 when it has just initialised and 1 when it was already initialised,
    // so both count as ready; only a negative value is a failure.
    return sodium_init() >= 0;
}

QByteArray randomBytes(int n)
{
    // Zero or a negative count gives an empty array.
    if (n <= 0)
        return QByteArray();
    QByteArray bytes(n, Qt::Uninitialized);
    randombytes_buf(bytes.data(), size_t(n));
    return bytes;
}

bool deriveKeys(const QString& password, const QByteArray& salt, const KdfParams& params,
                DerivedKeys& out)
{
    if (salt.size() != SaltBytes)
        return false;
    // Argon2id would refuse these anyway; refusing here keeps negative values
    // from wrapping into huge unsigned limits.
    if (params.t <= 0 || params.m <= 0)
        return false;

    // The same password must give the same keys whichever way the keyboard or
    // the operating system composed its characters.
    QString normalized = password.normalized(QString::NormalizationForm_KC);
    QByteArray utf8 = normalized.toUtf8();
    wipeText(normalized);

    // 64 bytes of output: the first 32 become the password key and the last 32 become the auth
    // key.
    QByteArray raw(PwhashOutputBytes, '\0');
    // m is in KiB and libsodium takes bytes. The default 65536 gives 67108864 bytes (64 MiB), and
    // the accepted maximum of 1048576 KiB gives 1 GiB.
    const quint64 memlimit = quint64(params.m) * 1024u;
    const int rc = crypto_pwhash(
        reinterpret_cast<unsigned char*>(raw.data()), static_cast<unsigned long long>(raw.size()),
        utf8.constData(), static_cast<unsigned long long>(utf8.size()), ucharData(salt),
        static_cast<unsigned long long>(params.t), static_cast<size_t>(memlimit),
        crypto_pwhash_ALG_ARGON2ID13);
    // The UTF-8 copy of the password is zeroed whatever Argon2id answered.
    wipe(utf8);
    if (rc != 0) {
        wipe(raw);
        return false;
    }

    // Deep copies, so that wiping the raw output cannot leave a live slice of it.
    out.passwordKey = QByteArray(raw.constData(), KeyBytes);
    out.authKey = QByteArray(raw.constData() + KeyBytes, KeyBytes);
    wipe(raw);
    return true;
}

QJsonObject kdfParamsToJson(const KdfParams& params)
{
    QJsonObject json;
    json.insert(QStringLiteral("alg"), QStringLiteral("argon2id"));
    json.insert(QStringLiteral("t"), params.t);
    json.insert(QStringLiteral("m"), params.m);
    // The lane count is written as 1 only for the server's benefit; parseKdfParams accepts 1 or an
    // absent value.
    json.insert(QStringLiteral("p"), 1);
    return json;
}

bool parseKdfParams(const QJsonObject& json, KdfParams& params, QString* error)
{
    const auto fail = [error](const char* message) {
        if (error)
            *error = QString::fromLatin1(message);
        return false;
    };
    static const char unsupported[] = "The server asked for an unsupported password setting.";

    // A missing "alg" reads as an empty string and is refused like any other algorithm.
    if (json.value(QStringLiteral("alg")).toString() != QLatin1String("argon2id"))
        return fail(unsupported);
    if (json.contains(QStringLiteral("p")) && json.value(QStringLiteral("p")).toInt(0) != 1)
        return fail(unsupported);

    // Bounds keep a hostile or broken server from making sign-in hang or
    // exhaust memory, and from weakening the derivation below useful cost.
    const int t = json.value(QStringLiteral("t")).toInt(0);
    const int m = json.value(QStringLiteral("m")).toInt(0);
    if (t < 1 || t > 10 || m < 8192 || m > 1048576)
        return fail("The server sent unexpected password settings.");

    params.t = t;
    params.m = m;
    return true;
}

QByteArray seal(const QByteArray& plain, const QByteArray& key, const QByteArray& ad)
{
    return sealWithAd(plain, key, ad);
}

bool open(const QByteArray& blob, const QByteArray& key, QByteArray& out, const QByteArray& ad)
{
    return openWithAd(blob, key, out, ad);
}

QByteArray deriveSubkey(const QByteArray& dataKey, Subkey which)
{
    if (dataKey.size() != KeyBytes)
        return QByteArray();
    QByteArray subkey(KeyBytes, '\0');
    // The subkey id is the enum value and the context is SubkeyContext, so the same data key
    // always gives the same name key and the same content key on every computer.
    if (crypto_kdf_derive_from_key(reinterpret_cast<unsigned char*>(subkey.data()), size_t(KeyBytes),
                                   static_cast<uint64_t>(which), SubkeyContext,
                                   ucharData(dataKey))
        != 0) {
        wipe(subkey);
        return QByteArray();
    }
    return subkey;
}

QString serverFileName(const QByteArray& nameKey, const QString& relativePath)
{
    // Without a proper key BLAKE2b would still produce a name, but one anybody
    // could compute from a guessed path; better no name at all.
    if (nameKey.size() < int(crypto_generichash_KEYBYTES_MIN)
        || nameKey.size() > int(crypto_generichash_KEYBYTES_MAX))
        return QString();

    // Paths are NFC-normalised so that composed and decomposed spellings of the same path give the
    // same server name.
    const QByteArray path = relativePath.normalized(QString::NormalizationForm_C).toUtf8();
    QByteArray digest(ServerNameDigestBytes, '\0');
    if (crypto_generichash(reinterpret_cast<unsigned char*>(digest.data()), size_t(digest.size()),
                           ucharData(path), static_cast<unsigned long long>(path.size()),
                           ucharData(nameKey), size_t(nameKey.size()))
        != 0)
        return QString();
    return QString::fromLatin1(
        digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QByteArray makeKeyBundle(const QByteArray& dataKey, const QByteArray& passwordKey,
                         const QByteArray& recoveryKey)
{
    // A bundle around anything but a whole data key could never be unlocked,
    // and an account created with it would be lost at the next sign-in.
    if (dataKey.size() != KeyBytes)
        return QByteArray();

    const QByteArray ad = bundleAd();
    const QByteArray byPassword = sealWithAd(dataKey, passwordKey, ad);
    const QByteArray byRecovery = sealWithAd(dataKey, recoveryKey, ad);
    if (byPassword.isEmpty() || byRecovery.isEmpty())
        return QByteArray();

    QByteArray bundle;
    // Example: with two 72-byte sealed keys the bundle is 1 + 2×3 + 144 = 151 bytes.
    bundle.reserve(1 + 2 * EntryHeaderBytes + byPassword.size() + byRecovery.size());
    bundle.append(BundleVersion);
    appendEntry(bundle, EntryPassword, byPassword);
    appendEntry(bundle, EntryRecovery, byRecovery);
    return bundle;
}

bool unlockKeyBundle(const QByteArray& bundle, const QByteArray& passwordKey, QByteArray& dataKey)
{
    return unlockEntry(bundle, EntryPassword, passwordKey, dataKey);
}

bool unlockKeyBundleWithRecoveryKey(const QByteArray& bundle, const QByteArray& recoveryKey,
                                    QByteArray& dataKey)
{
    return unlockEntry(bundle, EntryRecovery, recoveryKey, dataKey);
}

QString formatRecoveryKey(const QByteArray& bytes)
{
    QString plain;
    // Example: 32 bytes are 256 bits, which give 51 full 5-bit symbols and one more holding the
    // last bit padded with zeros: 52 symbols, reserved as (256 + 4) / 5.
    plain.reserve(int((bytes.size() * 8 + 4) / 5));
    quint32 buffer = 0;
    int bits = 0;
    for (const char c : bytes) {
        buffer = (buffer << 8) | quint32(quint8(c));
        bits += 8;
        // Whenever at least 5 bits are buffered, the top 5 bits become a symbol. At most 4 bits
        // stay behind, so the buffer never needs more than 12 bits.
        while (bits > 4) {
            plain.append(QLatin1Char(Base32Alphabet[(buffer >> (bits - 5)) & 0x1f]));
            bits -= 5;
        }
    }
    if (bits > 0)
        plain.append(QLatin1Char(Base32Alphabet[(buffer << (5 - bits)) & 0x1f]));

    QString grouped;
    // A dash goes before every fourth symbol after the first; 52 symbols become 13 groups with 12
    // dashes, 64 characters in all.
    grouped.reserve(plain.size() + plain.size() / 4);
    for (qsizetype i = 0; i < plain.size(); ++i) {
        if (i > 0 && i % 4 == 0)
            grouped.append(QLatin1Char('-'));
        grouped.append(plain.at(i));
    }
    wipeText(plain);
    return grouped;
}

QByteArray parseRecoveryKey(const QString& text)
{
    QString upper = text.toUpper();
    QByteArray bytes;
    bytes.reserve(KeyBytes + 1);
    quint32 buffer = 0;
    int bits = 0;
    bool valid = true;
    for (const QChar ch : std::as_const(upper)) {
        if (ch == QLatin1Char('-') || ch.isSpace())
            continue;
        char16_t c = ch.unicode();
        if (c == u'O')
            c = u'0';
        else if (c == u'I' || c == u'L')
            c = u'1';
        // Characters outside Latin-1 cannot be in the alphabet and are refused without searching.
        // The search leaves out the alphabet's terminating NUL.
        const auto* hit = c > 0xff ? nullptr
                                   : static_cast<const char*>(std::memchr(
                                         Base32Alphabet, int(c), sizeof(Base32Alphabet) - 1));
        if (!hit) {
            valid = false;
            break;
        }
        // The mask keeps the low 12 bits, which is enough because at most 7 bits stay behind when
        // a 5-bit symbol is added.
        buffer = ((buffer << 5) | quint32(hit - Base32Alphabet)) & 0xfff;
        bits += 5;
        if (bits >= 8) {
            bytes.append(static_cast<char>((buffer >> (bits - 8)) & 0xff));
            bits -= 8;
        }
    }
    wipeText(upper);
    // Only input that yields exactly 32 bytes is accepted. The 52 symbols of a formatted key carry
    // 260 bits, giving 32 bytes and 4 leftover bits that make no byte; any more symbols give more
    // bytes and are refused.
    if (!valid || bytes.size() != KeyBytes) {
        wipe(bytes);
        return QByteArray();
    }
    return bytes;
}

void wipe(QByteArray& bytes)
{
    // Only this holder's buffer is zeroed (data() gives it its own copy first), and the array is
    // then emptied.
    if (!bytes.isEmpty())
        sodium_memzero(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

} // namespace SyncCrypto
