/*
 * Reads details about the app and the operating system. App name, version and build come from a
 * bundle-style info map, and an entry counts only when it holds a string; otherwise a fixed
 * fallback is used. The OS version is cut to three numbers. The OS name comes from the os-release
 * files, and macOS version numbers map to their release names.
 */
#include "TavroAppInfo.h"

#include <QFile>
#include <QSysInfo>
#include <QVersionNumber>

#include <optional>

namespace TavroAppInfo {

namespace {

std::optional<QString> textEntry(const QVariantMap& info, const char* key)
{
    const QVariant value = info.value(QLatin1String(key));
    // A value of any other type, such as a number, counts as missing, so the caller's fallback
    // applies.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

// A shell-style value: quotes removed, backslash escapes resolved.
QString unquote(QByteArrayView raw)
{
    QByteArray value = raw.trimmed().toByteArray();
    // Quotes are stripped only when both ends match. A lone or mismatched quote stays as text. For
    // example, "a\"b" becomes a"b, while 'a\b' keeps its backslash.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        const bool single = value.front() == '\'';
        value = value.mid(1, value.size() - 2);
        if (!single) {
            QByteArray plain;
            for (qsizetype i = 0; i < value.size(); ++i) {
                // A backslash is dropped and the byte after it is kept as is. A backslash in the
                // last place is kept, because no byte follows it.
                if (value[i] == '\\' && i + 1 < value.size())
                    ++i;
                plain += value[i];
            }
            value = plain;
        }
    }
    return QString::fromUtf8(value);
}

} // namespace

QString appDisplayName(const QVariantMap& info)
{
    if (const auto name = textEntry(info, "CFBundleDisplayName"))
        return *name;
    // Empty when neither name is a string.
    return textEntry(info, "CFBundleName").value_or(QString());
}

QString appVersion(const QVariantMap& info)
{
    return textEntry(info, "CFBundleShortVersionString").value_or(QStringLiteral("1.0"));
}

QString appBuild(const QVariantMap& info)
{
    return textEntry(info, "CFBundleVersion").value_or(QStringLiteral("1"));
}

QString appVersionAndBuild(const QVariantMap& info)
{
    // For example, version 2.1 with build 45 gives "2.1 (45)".
    return appVersion(info) + QStringLiteral(" (") + appBuild(info) + QLatin1Char(')');
}

QString osVersion()
{
    return threeNumberVersion(QSysInfo::productVersion());
}

QString osVersionString()
{
    return QSysInfo::prettyProductName() + QStringLiteral(" (kernel ") + QSysInfo::kernelVersion() +
           QLatin1Char(')');
}

QString osMarketingName()
{
    // The first file that opens and gives a name wins. Only the first 64 KiB of each file are
    // read.
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        QFile file{QString::fromLatin1(path)};
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString name = osReleaseName(file.read(64 * 1024));
        if (!name.isEmpty())
            return name;
    }
    // With no name from either file, the product type is used, and "unknown" is shown as Linux.
    return QSysInfo::productType() == QLatin1String("unknown") ? QStringLiteral("Linux")
                                                               : QSysInfo::productType();
}

QString threeNumberVersion(const QString& version)
{
    QList<int> numbers = QVersionNumber::fromString(version).segments();
    numbers.resize(3, 0);
    return QStringLiteral("%1.%2.%3").arg(numbers[0]).arg(numbers[1]).arg(numbers[2]);
}

QString osReleaseName(const QByteArray& osRelease)
{
    QString name, prettyName;
    // When a key appears twice, the later line wins. NAME is preferred over PRETTY_NAME.
    for (QByteArrayView line : osRelease.split('\n')) {
        line = line.trimmed();
        if (line.startsWith("NAME="))
            name = unquote(line.sliced(5));
        else if (line.startsWith("PRETTY_NAME="))
            prettyName = unquote(line.sliced(12));
    }
    return name.isEmpty() ? prettyName : name;
}

QString macMarketingName(int major, int minor)
{
    // Versions before 10.13 share one label. Unlisted 10.x versions and majors from 16 up get
    // numeric names, such as (10, 16) giving "macOS 10.16".
    if (major < 10 || (major == 10 && minor < 13))
        return QStringLiteral("below macOS High Sierra");
    if (major == 10) {
        switch (minor) {
        case 13:
            return QStringLiteral("High Sierra");
        case 14:
            return QStringLiteral("Mojave");
        case 15:
            return QStringLiteral("Catalina");
        default:
            return QStringLiteral("macOS 10.") + QString::number(minor);
        }
    }
    switch (major) {
    case 11:
        return QStringLiteral("Big Sur");
    case 12:
        return QStringLiteral("Monterey");
    case 13:
        return QStringLiteral("Ventura");
    case 14:
        return QStringLiteral("Sonoma");
    case 15:
        return QStringLiteral("Sequoia");
    default:
        return QStringLiteral("macOS ") + QString::number(major);
    }
}

} // namespace TavroAppInfo
