#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

// Read-only texts about the running application and the operating system,
// written into the log at start-up.
//
// The application's texts come from its information map (built into the
// executable from the project's version settings) under the keys
// "CFBundleDisplayName", "CFBundleName", "CFBundleShortVersionString" and
// "CFBundleVersion"; an entry counts only when it holds a text.
namespace TavroAppInfo {

QString appDisplayName(const QVariantMap& info);
QString appVersion(const QVariantMap& info);
QString appBuild(const QVariantMap& info);
// "<version> (<build>)".
QString appVersionAndBuild(const QVariantMap& info);

// The system's version as three decimal numbers ("12.0.0").
QString osVersion();
// The distribution's own name and version with the kernel's
// ("Debian GNU/Linux 12 (bookworm) (kernel 6.1.0-18-amd64)").
QString osVersionString();
// The distribution's name from os-release ("Debian GNU/Linux").
QString osMarketingName();

// A version text padded or cut to three numbers; unreadable parts count as 0.
QString threeNumberVersion(const QString& version);
// NAME of an os-release file's content, else PRETTY_NAME, else empty.
QString osReleaseName(const QByteArray& osRelease);
// The marketing name of a macOS version; a version above the known ones gets
// "macOS <major>".
QString macMarketingName(int major, int minor);

} // namespace TavroAppInfo
