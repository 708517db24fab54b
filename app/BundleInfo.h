#pragma once

#include <QVariantMap>

// The application's information map, fixed at build time: "CFBundleName",
// "CFBundleDisplayName", "CFBundleShortVersionString" (the project version)
// and "CFBundleVersion" (the build number).
namespace BundleInfo {

QVariantMap main();

// The maker's web site, without a trailing slash.
QString website();

} // namespace BundleInfo
