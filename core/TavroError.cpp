/*
 * Turns errors into the text users and logs see. prefix() gives each TavroError kind a fixed
 * English lead, and errorDescription() appends the payload to it. The constructor stores that text
 * as UTF-8 once, so what() can hand out a pointer that stays valid as long as the error does.
 * localizedDescription() picks the text by the error's dynamic type. fullDescription() adds a
 * decoding error's kind and coding path, or a platform error's domain and code.
 */
#include "TavroError.h"

#include "TavroJson.h"
#include "TavroPaths.h"

namespace {

// Kinds that carry a payload end in ": " so the payload reads straight after; kinds without one
// are whole sentences.
QString prefix(TavroError::Kind kind)
{
    using K = TavroError::Kind;
    switch (kind) {
    case K::toolNotExist:
        return QStringLiteral("Tool not found: ");
    case K::toolRunFailed:
        return QStringLiteral("Tool execution failed: ");
    case K::parseOutput:
        return QStringLiteral("Failed to parse tool output: ");
    case K::readTempOutput:
        return QStringLiteral("Failed to read temp output: ");
    case K::jsonParse:
        return QStringLiteral("Failed to parse JSON: ");
    case K::itemAlreadyExists:
        return QStringLiteral("Item already exists: ");
    case K::outputFileExists:
        return QStringLiteral("Output file already exists: ");
    case K::notImplemented:
        return QStringLiteral("Not implemented: ");
    case K::dataIsEmpty:
        return QStringLiteral("Data is empty: ");
    case K::outOfMemory:
        return QStringLiteral("Out of memory: ");
    case K::itemNotFound:
        return QStringLiteral("Item not found: ");
    case K::mediaItemMismatch:
        return QStringLiteral("Media item type mismatch: ");
    case K::toolStdoutNotUtf8:
        return QStringLiteral("Tool output is not valid UTF-8");
    case K::noAudioStream:
        return QStringLiteral("No audio stream found in file");
    case K::outputFolderNotConfigured:
        return QStringLiteral("Output folder is not set");
    case K::unsupportedFileType:
        return QStringLiteral("Unsupported file type");
    case K::standardPathNotExist:
        return QStringLiteral("Application support path does not exist");
    case K::unknownId3Version:
        return QStringLiteral("Unknown ID3 tag version");
    case K::userCancelled:
        return QStringLiteral("Operation cancelled by user");
    }
    // Reached only for a value outside the declared cases, which then gets an empty prefix.
    return {};
}

// dataCorrupted falls out of the switch to the shared return, which also names any undeclared
// value as dataCorrupted.
QString decodingKindName(TavroJson::DecodingError::Kind kind)
{
    using Kind = TavroJson::DecodingError::Kind;
    switch (kind) {
    case Kind::keyNotFound:
        return QStringLiteral("keyNotFound");
    case Kind::valueNotFound:
        return QStringLiteral("valueNotFound");
    case Kind::typeMismatch:
        return QStringLiteral("typeMismatch");
    case Kind::dataCorrupted:
        break;
    }
    return QStringLiteral("dataCorrupted");
}

} // namespace

// m_what is built from errorDescription(), which reads m_kind and m_payload; it works because both
// are declared, and so initialised, before m_what.
TavroError::TavroError(Kind kind, Payload payload)
    : m_kind(kind), m_payload(std::move(payload)), m_what(errorDescription().toUtf8())
{
}

QString TavroError::errorDescription() const
{
    QString text = prefix(m_kind);
    if (const auto* s = std::get_if<QString>(&m_payload))
        text += *s;
    else if (const auto* u = std::get_if<QUrl>(&m_payload))
        text += TavroPaths::lastPathComponent(*u);
    return text;
}

QString localizedDescription(const std::exception& error)
{
    // The first matching cast wins; an error of none of these types falls back to its what() text,
    // read as UTF-8.
    if (const auto* e = dynamic_cast<const TavroError*>(&error))
        return e->errorDescription();
    if (const auto* e = dynamic_cast<const PlatformError*>(&error))
        return e->message();
    if (const auto* e = dynamic_cast<const TavroJson::DecodingError*>(&error))
        return e->localizedDescription();
    return QString::fromUtf8(error.what());
}

QString localizedDescription(const std::exception_ptr& error)
{
    // A null pointer gives an empty string rather than throwing.
    if (!error)
        return {};
    // Rethrowing is the only way to recover the stored exception's type; anything not derived from
    // std::exception becomes "Unknown error".
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return localizedDescription(e);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

QString fullDescription(const std::exception_ptr& error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const TavroJson::DecodingError& e) {
        // For example kind typeMismatch with path ["items", "0", "name"] reads "typeMismatch at
        // items.0.name: " followed by the description.
        QString text = decodingKindName(e.kind());
        if (!e.codingPath().isEmpty())
            text += QStringLiteral(" at ") + e.codingPath().join(u'.');
        return text + QStringLiteral(": ") + e.description();
    } catch (const PlatformError& e) {
        if (e.domain().isEmpty())
            return e.message();
        // A CryptoError reads, for instance, "message (Crypto 3)", where 3 stands for whatever
        // code() returns.
        return e.message() + QStringLiteral(" (") + e.domain() + u' ' + QString::number(e.code()) + u')';
    } catch (const std::exception& e) {
        return localizedDescription(e);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}
