#pragma once

#include "PlatformError.h"

#include <QString>
#include <QUrl>

#include <exception>
#include <stdexcept>
#include <variant>

// The one error of the core and services layers. Every case has a fixed English
// message that reaches the user unchanged (alerts, item errors, log lines).
class TavroError : public std::exception {
public:
    // Declaration order is part of the contract: payload cases first.
    enum class Kind {
        toolNotExist,
        toolRunFailed,
        parseOutput,
        readTempOutput,
        jsonParse,
        itemAlreadyExists,
        outputFileExists,
        notImplemented,
        dataIsEmpty,
        outOfMemory,
        itemNotFound,
        mediaItemMismatch,
        toolStdoutNotUtf8,
        noAudioStream,
        outputFolderNotConfigured,
        unsupportedFileType,
        standardPathNotExist,
        unknownId3Version,
        userCancelled,
    };
    using Payload = std::variant<std::monostate, QString, QUrl>;

    static TavroError toolNotExist(const QString& text) { return {Kind::toolNotExist, text}; }
    static TavroError toolRunFailed(const QString& text) { return {Kind::toolRunFailed, text}; }
    static TavroError parseOutput(const QString& text) { return {Kind::parseOutput, text}; }
    static TavroError readTempOutput(const QString& text) { return {Kind::readTempOutput, text}; }
    static TavroError jsonParse(const QString& text) { return {Kind::jsonParse, text}; }
    static TavroError itemAlreadyExists(const QUrl& url) { return {Kind::itemAlreadyExists, url}; }
    static TavroError outputFileExists(const QUrl& url) { return {Kind::outputFileExists, url}; }
    static TavroError notImplemented(const QString& text) { return {Kind::notImplemented, text}; }
    static TavroError dataIsEmpty(const QString& text) { return {Kind::dataIsEmpty, text}; }
    static TavroError outOfMemory(const QString& text) { return {Kind::outOfMemory, text}; }
    static TavroError itemNotFound(const QUrl& url) { return {Kind::itemNotFound, url}; }
    static TavroError mediaItemMismatch(const QString& text) { return {Kind::mediaItemMismatch, text}; }
    static TavroError toolStdoutNotUtf8() { return {Kind::toolStdoutNotUtf8, {}}; }
    static TavroError noAudioStream() { return {Kind::noAudioStream, {}}; }
    static TavroError outputFolderNotConfigured() { return {Kind::outputFolderNotConfigured, {}}; }
    static TavroError unsupportedFileType() { return {Kind::unsupportedFileType, {}}; }
    static TavroError standardPathNotExist() { return {Kind::standardPathNotExist, {}}; }
    static TavroError unknownId3Version() { return {Kind::unknownId3Version, {}}; }
    static TavroError userCancelled() { return {Kind::userCancelled, {}}; }

    Kind kind() const { return m_kind; }
    const Payload& payload() const { return m_payload; }

    // The fixed message; never empty.
    QString errorDescription() const;
    QString localizedDescription() const { return errorDescription(); }
    QString message() const { return errorDescription(); }
    const char* what() const noexcept override { return m_what.constData(); }

    friend bool operator==(const TavroError& a, const TavroError& b)
    {
        return a.m_kind == b.m_kind && a.m_payload == b.m_payload;
    }

private:
    TavroError(Kind kind, Payload payload);

    Kind m_kind;
    Payload m_payload;
    QByteArray m_what;
};

// The surrounding task was cancelled while it waited.
class TaskCancelled : public std::runtime_error {
public:
    TaskCancelled() : std::runtime_error("The task was cancelled.") {}
};

// The text callers show and log for any caught error.
QString localizedDescription(const std::exception& error);
QString localizedDescription(const std::exception_ptr& error);

// The error as a log line shows it, fuller than localizedDescription: the kind
// and coding path of a decoding error, the domain and code of a platform
// error, else the localized description.
QString fullDescription(const std::exception_ptr& error);
