#pragma once

#include <QString>

#include <memory>

// Where the logger sends each raw message besides its file: the system log.
// Tests replace it with a recording fake.
class SystemLogSink {
public:
    // The system log's message types.
    enum class Type { debug, info, error, fault };

    virtual ~SystemLogSink() = default;
    virtual void write(const QString& subsystem, const QString& category, Type type,
                       const QString& message) = 0;

    // The systemd journal, fields SYSLOG_IDENTIFIER, PRIORITY, TAVRO_SUBSYSTEM and TAVRO_CATEGORY.
    static std::shared_ptr<SystemLogSink> journal();
    // syslog priority of a type: debug 7, info 6, error 3, fault 2.
    static int priority(Type type);
};
