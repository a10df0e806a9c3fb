/*
 * Checks that the verified download exists as a file, then logs and returns its absolute path; a
 * missing file logs a warning and gives an empty string.
 */
#include "installerlauncher.h"

#include <QDebug>
#include <QFileInfo>

namespace InstallerLauncher {

QString launch(const QString& verifiedFile)
{
    const QFileInfo info(verifiedFile);
    if (!info.isFile()) {
        qWarning() << "Update: the verified download is missing:" << verifiedFile;
        return QString();
    }
    const QString place = info.absoluteFilePath();
    qInfo() << "Update: verified download kept at" << place;
    return place;
}

} // namespace InstallerLauncher
