#pragma once

#include <QString>

// Hands a downloaded and verified installer over to the system. Windows would
// start it detached and let the program close; here nothing is executed: the
// verified file stays in its private folder and its place is returned, so the
// window can tell the user where it is.
namespace InstallerLauncher {

// The place of the kept installer; empty when the file is not there.
QString launch(const QString& verifiedFile);

} // namespace InstallerLauncher
