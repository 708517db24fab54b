/*
 * Sends log messages to the systemd journal. journal() returns a new JournalLogSink, whose write
 * turns the message, subsystem and category into UTF-8 and passes them as journal fields. The
 * priority field comes from priority().
 */
#include "SystemLogSink.h"

#include <syslog.h>
#include <systemd/sd-journal.h>

namespace {

class JournalLogSink final : public SystemLogSink {
public:
    void write(const QString& subsystem, const QString& category, Type type, const QString& message) override
    {
        const QByteArray text = message.toUtf8();
        const QByteArray sub = subsystem.toUtf8();
        const QByteArray cat = category.toUtf8();
        // The byte arrays must outlive the call because only their pointers are passed. The
        // nullptr ends the field list. The subsystem fills both the syslog identifier and its own
        // field.
        sd_journal_send("MESSAGE=%s", text.constData(), "PRIORITY=%i", priority(type), "SYSLOG_IDENTIFIER=%s",
                        sub.constData(), "TAVRO_SUBSYSTEM=%s", sub.constData(), "TAVRO_CATEGORY=%s",
                        cat.constData(), nullptr);
    }
};

} // namespace

std::shared_ptr<SystemLogSink> SystemLogSink::journal()
{
    return std::make_shared<JournalLogSink>();
}

int SystemLogSink::priority(Type type)
{
    switch (type) {
    case Type::debug:
        return LOG_DEBUG;
    case Type::info:
        return LOG_INFO;
    case Type::error:
        return LOG_ERR;
    case Type::fault:
        return LOG_CRIT;
    }
    // Reached only for a type value outside the four enum cases.
    return LOG_INFO;
}
