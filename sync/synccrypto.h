#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// Every cryptographic decision of sync lives here: how a password becomes
// keys, how the account's data key is wrapped for the server, how the data
// key is split into a name key and a content key, what name the server sees
// for a file, how data is sealed and how the recovery key is written down.
//
// The functions are stateless and thread-safe once init() has succeeded.
// Failures are reported by an empty result or false; output arguments are
// left as they were whenever a call fails.
namespace SyncCrypto {

// Length of every key: data key, recovery key, password key, auth key, subkeys.
inline constexpr int KeyBytes = 32;
// Argon2id salt length.
inline constexpr int SaltBytes = 16;

// First byte of a key bundle, and the entry types inside it.
inline constexpr char BundleVersion = 1;
inline constexpr char EntryPassword = 1;  // data key sealed with the password key
inline constexpr char EntryRecovery = 2;  // data key sealed with the recovery key

// Crockford base32, as the recovery key is written (no I, L, O, U).
inline constexpr char Base32Alphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

// Fixed forever: every computer of an account must use exactly these bytes,
// or a bundle sealed on one computer will not open on another and the
// subkeys (hence every server file name and every sealed file) will not match.
// Changing either value orphans every existing account's data.
inline constexpr char BundleAd[] = "QLY-keybundle-v1";   // 16 bytes, without the NUL
inline constexpr char SubkeyContext[] = "QLYsync1";      // 8 bytes, without the NUL
inline constexpr int BundleAdBytes = int(sizeof(BundleAd)) - 1;
inline constexpr int SubkeyContextBytes = int(sizeof(SubkeyContext)) - 1;
static_assert(BundleAdBytes == 16, "the bundle's associated data is 16 bytes");
static_assert(SubkeyContextBytes == 8, "libsodium's key-derivation context is 8 bytes");
static_assert(sizeof(Base32Alphabet) == 33, "base32 needs 32 symbols");

// Argon2id cost. The lane count is always 1 and is not stored.
struct KdfParams {
    int t = 3;       // passes
    int m = 65536;   // memory in KiB (64 MiB)
};

struct DerivedKeys {
    QByteArray passwordKey;  // opens the password entry of the key bundle
    QByteArray authKey;      // the account's login proof sent to the server
};

// The numbers are libsodium subkey ids and must never change.
enum Subkey { NameKey = 1, ContentKey = 2 };

// Initialises libsodium; true when it is ready (also when it already was).
bool init();

QByteArray randomBytes(int n);

// Argon2id (v1.3, one lane, 64-byte output) over the NFKC-normalised UTF-8
// password. False when the salt is not SaltBytes long or Argon2id fails.
bool deriveKeys(const QString& password, const QByteArray& salt, const KdfParams& params,
                DerivedKeys& out);

QJsonObject kdfParamsToJson(const KdfParams& params);
// Accepts only what this program is willing to run; error may be null.
bool parseKdfParams(const QJsonObject& json, KdfParams& params, QString* error = nullptr);

// XChaCha20-Poly1305 (IETF): nonce(24) | ciphertext | tag(16).
QByteArray seal(const QByteArray& plain, const QByteArray& key, const QByteArray& ad = QByteArray());
bool open(const QByteArray& blob, const QByteArray& key, QByteArray& out,
          const QByteArray& ad = QByteArray());

QByteArray deriveSubkey(const QByteArray& dataKey, Subkey which);

// The only name the server ever sees for a file: keyed BLAKE2b of the NFC
// UTF-8 relative path, base64url without padding (43 characters). Empty when
// the name key is not usable as a BLAKE2b key, so that no guessable unkeyed
// hash can ever reach the server.
QString serverFileName(const QByteArray& nameKey, const QString& relativePath);

QByteArray makeKeyBundle(const QByteArray& dataKey, const QByteArray& passwordKey,
                         const QByteArray& recoveryKey);
bool unlockKeyBundle(const QByteArray& bundle, const QByteArray& passwordKey, QByteArray& dataKey);
bool unlockKeyBundleWithRecoveryKey(const QByteArray& bundle, const QByteArray& recoveryKey,
                                    QByteArray& dataKey);

QString formatRecoveryKey(const QByteArray& bytes);
QByteArray parseRecoveryKey(const QString& text);

// Zeroes this holder's bytes and empties the array. Other QByteArrays that
// shared the same data keep their copy; each holder wipes its own.
void wipe(QByteArray& bytes);

} // namespace SyncCrypto
