#pragma once

#include <QUrl>

// The desktop's own applications: the file manager and the web browser.
namespace TavroWorkspace {

// Opens the folder in the file manager: through the freedesktop FileManager1
// service when the session offers it, else with the folder's default application.
void openFolder(const QUrl& folder);
// Opens a web page or file with its default application; false when none took it.
bool openURL(const QUrl& url);

} // namespace TavroWorkspace
