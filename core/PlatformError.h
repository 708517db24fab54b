#pragma once

#include <QString>

#include <stdexcept>

// A failure of the operating system or a library that is not one of TavroError's
// cases, such as a process that cannot be started.
class PlatformError : public std::runtime_error {
public:
    explicit PlatformError(const QString& message, const QString& domain = {}, int code = 0)
        : std::runtime_error(message.toStdString()), m_message(message), m_domain(domain), m_code(code)
    {
    }
    QString message() const { return m_message; }
    QString domain() const { return m_domain; }
    int code() const { return m_code; }

private:
    QString m_message;
    QString m_domain;
    int m_code;
};
