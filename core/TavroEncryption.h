#pragma once

#include "TavroError.h"

#include <QByteArray>
#include <QUrl>

#include <optional>

// AES-256-GCM sealing of stored values. A sealed blob is the 12-byte nonce, the
// ciphertext (as long as the plaintext) and the 16-byte tag, in that order. The
// key is the SHA-256 digest of the build's pass phrase, or, when the build sets
// none, of a random pass phrase kept per user in the application's data folder.
// The seal keeps casual editors out; it is no secret from the user's own account.
namespace TavroEncryption {

inline constexpr int nonceSize = 12;
inline constexpr int tagSize = 16;
inline constexpr int overhead = nonceSize + tagSize;
inline constexpr int passphraseLength = 24;

// A failure of the crypto library, or data that does not open.
class CryptoError : public PlatformError {
public:
    explicit CryptoError(const QString& message) : PlatformError(message, QStringLiteral("Crypto")) {}
};

// The 256-bit key, derived once per process on first success. Throws CryptoError
// when the per-user pass phrase can be neither read nor kept: nothing is sealed
// with a phrase that would be gone at the next start.
QByteArray key();

// Seals with key() and a new random nonce. Throws CryptoError.
QByteArray encrypt(const QByteArray& plaintext);
// Opens a blob sealed with key(). Throws CryptoError when it is shorter than 28
// bytes or does not authenticate (wrong key, altered or truncated data).
QByteArray decrypt(const QByteArray& sealed);

// The same with an explicit key and nonce (known-answer checks, other keys).
QByteArray seal(const QByteArray& plaintext, const QByteArray& key, const QByteArray& nonce);
QByteArray open(const QByteArray& sealed, const QByteArray& key);
// SHA-256 of the pass phrase's bytes.
QByteArray keyFromPassphrase(const QByteArray& passphrase);

// The file that keeps the per-user pass phrase; absent when the build sets the
// pass phrase or there is no data folder.
std::optional<QUrl> passphraseFileURL();

} // namespace TavroEncryption
