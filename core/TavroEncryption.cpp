/*
 * Seals bytes with AES-256-GCM under a key hashed from a pass phrase. The phrase comes from the
 * build when one is set, otherwise from a file in the application's data folder that gets a random
 * phrase on first use. Sealed data is the nonce, then the ciphertext, then the authentication tag.
 * encrypt draws a fresh nonce for each call, and decrypt reads it back from the front. key()
 * caches the derived key under a mutex, so every caller in the process shares one phrase.
 */
#include "TavroEncryption.h"

#include "TavroFileUtilities.h"
#include "TavroPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace TavroEncryption {
namespace {

const char buildPassphrase[] = TAVRO_SEAL_PASSPHRASE;

// Reports the earliest queued OpenSSL error and clears the rest, so a later failure does not pick
// up a leftover message.
[[noreturn]] void throwLibraryError(const char* what)
{
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    QString text = QString::fromUtf8(what);
    if (code != 0) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        text += QStringLiteral(": ") + QString::fromUtf8(buffer);
    }
    throw CryptoError(text);
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext newContext()
{
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context)
        throwLibraryError("Cannot create a cipher context");
    return context;
}

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, '\0');
    // RAND_bytes returns 1 only on success; anything else means the generator could not supply the
    // bytes.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1)
        throwLibraryError("No random bytes available");
    return bytes;
}

// 24 characters from the 94 printable ASCII characters other than the blank,
// drawn without modulo bias.
QByteArray randomPassphrase()
{
    QByteArray phrase;
    while (phrase.size() < passphraseLength) {
        for (const char c : randomBytes(passphraseLength)) {
            const auto byte = static_cast<unsigned char>(c);
            // 188 is twice 94, so each kept byte maps evenly onto the 94 characters. Byte 100
            // gives 100 % 94 = 6, the character six past '!'. Byte 200 is dropped and replaced in
            // a later round.
            if (byte < 188 && phrase.size() < passphraseLength)
                phrase.append(static_cast<char>('!' + byte % 94));
        }
    }
    return phrase;
}

QString passphrasePath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty())
        return {};
    return QDir(folder).filePath(QStringLiteral("seal_passphrase"));
}

std::optional<QByteArray> readPassphrase(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray phrase = file.readAll();
    // An empty file counts as no phrase; storePassphrase then writes over it.
    if (phrase.isEmpty())
        return std::nullopt;
    return phrase;
}

[[noreturn]] void throwNotKept(const QString& path, int error)
{
    throw CryptoError(QStringLiteral("The pass phrase for sealing could not be kept in %1: %2")
                          .arg(path, QString::fromLocal8Bit(std::strerror(error))));
}

// Writes the phrase to a private temporary file and moves it into place without
// replacing, so a reader never sees a partial file and of two processes starting
// at once the first one's phrase wins. Gives the phrase that is in place afterwards.
// Throws when no phrase can be kept: what it sealed could not be opened again.
QByteArray storePassphrase(const QString& path, const QByteArray& phrase)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray target = QFile::encodeName(path);
    QByteArray temp = target + ".XXXXXX";
    // mkstemp turns the Xs into a unique name beside the target, so the later move stays within
    // one folder.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        throwNotKept(path, errno);
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    int error = 0;
    // A short write or a failed fsync is reported by errno, or as EIO when errno holds nothing.
    if (::write(fd, phrase.constData(), static_cast<size_t>(phrase.size())) != phrase.size() ||
        ::fsync(fd) != 0)
        error = errno != 0 ? errno : EIO;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0) {
        error = TavroFileUtilities::moveWithoutReplacing(QFile::decodeName(temp), path);
        if (error == 0)
            return phrase;
        // EEXIST means another process stored its phrase first. Reading that phrase back makes
        // both processes seal with the same key. Only a file that yields no phrase is replaced, by
        // rename().
        if (error == EEXIST) {
            if (const auto existing = readPassphrase(path)) {
                ::unlink(temp.constData());
                return *existing;
            }
            // An empty or unreadable file stands in the way: nothing can be opened with it.
            if (::rename(temp.constData(), target.constData()) == 0)
                return phrase;
            error = errno;
        }
    }
    ::unlink(temp.constData());
    throwNotKept(path, error);
}

QByteArray passphrase()
{
    // A phrase set at build time overrides the file and is never written to disk.
    if (buildPassphrase[0] != '\0')
        return QByteArray(buildPassphrase);
    const QString path = passphrasePath();
    if (path.isEmpty())
        throw CryptoError(QStringLiteral("There is no data folder to keep the pass phrase for sealing in."));
    if (const auto stored = readPassphrase(path))
        return *stored;
    return storePassphrase(path, randomPassphrase());
}

} // namespace

QByteArray keyFromPassphrase(const QByteArray& phrase)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(phrase.constData(), static_cast<size_t>(phrase.size()), digest, &length, EVP_sha256(),
                   nullptr) != 1)
        throwLibraryError("SHA-256 failed");
    // SHA-256 yields 32 bytes, the key size that seal and open require.
    return QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length));
}

QByteArray key()
{
    // Derived once, but only once a phrase is kept: until then every call tries
    // again, so sealing works as soon as the data folder can be written.
    static QMutex mutex;
    static QByteArray derived;
    const QMutexLocker lock(&mutex);
    // An empty value means no key yet. Because a throw from passphrase() leaves it empty, the next
    // call tries again. The mutex also keeps threads from reading or writing the phrase file at
    // the same time.
    if (derived.isEmpty())
        derived = keyFromPassphrase(passphrase());
    return derived;
}

std::optional<QUrl> passphraseFileURL()
{
    // There is no file URL when the build supplies the phrase, since nothing is stored on disk
    // then.
    if (buildPassphrase[0] != '\0')
        return std::nullopt;
    const QString path = passphrasePath();
    if (path.isEmpty())
        return std::nullopt;
    return TavroPaths::fileUrl(path);
}

QByteArray seal(const QByteArray& plaintext, const QByteArray& key, const QByteArray& nonce)
{
    if (key.size() != 32 || nonce.size() != nonceSize)
        throw CryptoError(QStringLiteral("Invalid key or nonce size"));
    const auto context = newContext();
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* nonceBytes = reinterpret_cast<const unsigned char*>(nonce.constData());
    if (EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, nonceSize, nullptr) != 1 ||
        EVP_EncryptInit_ex(context.get(), nullptr, nullptr, keyBytes, nonceBytes) != 1)
        throwLibraryError("Sealing failed");

    // The output starts with the nonce; GCM ciphertext has the plaintext's length, so the tag
    // follows it directly.
    QByteArray out = nonce;
    out.resize(nonceSize + plaintext.size() + tagSize);
    auto* cipher = reinterpret_cast<unsigned char*>(out.data() + nonceSize);
    int length = 0;
    // Empty plaintext skips the update; the final call still yields a tag.
    if (!plaintext.isEmpty() &&
        EVP_EncryptUpdate(context.get(), cipher, &length,
                          reinterpret_cast<const unsigned char*>(plaintext.constData()),
                          static_cast<int>(plaintext.size())) != 1)
        throwLibraryError("Sealing failed");
    int finalLength = 0;
    // GCM finalization writes no further bytes, so the tag goes right after plaintext.size() bytes
    // of ciphertext.
    if (EVP_EncryptFinal_ex(context.get(), cipher + length, &finalLength) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, tagSize, cipher + plaintext.size()) != 1)
        throwLibraryError("Sealing failed");
    return out;
}

QByteArray open(const QByteArray& sealed, const QByteArray& key)
{
    if (sealed.size() < overhead)
        throw CryptoError(QStringLiteral("The sealed data is too short."));
    if (key.size() != 32)
        throw CryptoError(QStringLiteral("Invalid key size"));
    // Everything between the leading nonce and the trailing tag is ciphertext.
    const qsizetype cipherSize = sealed.size() - overhead;
    const auto* bytes = reinterpret_cast<const unsigned char*>(sealed.constData());
    const auto context = newContext();
    // The nonce is taken from the front of the sealed data, where seal put it.
    if (EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, nonceSize, nullptr) != 1 ||
        EVP_DecryptInit_ex(context.get(), nullptr, nullptr,
                           reinterpret_cast<const unsigned char*>(key.constData()), bytes) != 1)
        throwLibraryError("Opening failed");

    QByteArray plain(cipherSize, '\0');
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    int length = 0;
    if (cipherSize > 0 &&
        EVP_DecryptUpdate(context.get(), out, &length, bytes + nonceSize, static_cast<int>(cipherSize)) != 1)
        throwLibraryError("Opening failed");
    // The library takes the expected tag through a non-const pointer.
    QByteArray tag = sealed.right(tagSize);
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, tagSize, tag.data()) != 1)
        throwLibraryError("Opening failed");
    int finalLength = 0;
    // A tag mismatch fails here and the decrypted bytes are discarded, so altered data never
    // reaches the caller.
    if (EVP_DecryptFinal_ex(context.get(), out + length, &finalLength) != 1) {
        ERR_clear_error();
        throw CryptoError(
            QStringLiteral("Authentication failed: the data was altered or sealed with another key."));
    }
    return plain;
}

QByteArray encrypt(const QByteArray& plaintext)
{
    // A fresh random nonce for each call keeps a nonce from being reused under the shared key, as
    // GCM requires.
    return seal(plaintext, key(), randomBytes(nonceSize));
}

QByteArray decrypt(const QByteArray& sealed)
{
    return open(sealed, key());
}

} // namespace TavroEncryption
