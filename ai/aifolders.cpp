/*
 * Keeps one AiFolders value for the whole process in a function-local static. setCurrent replaces
 * it and resetToStandard empties it. current() returns it with each empty folder filled from
 * standard(), so an empty member means the platform default.
 */
#include "ai/aifolders.h"

#include <QCoreApplication>
#include <QStandardPaths>

namespace {

AiFolders& overrideValue()
{
    // Starts with both folders empty, so current() gives the standard folders until setCurrent is
    // called.
    static AiFolders value;
    return value;
}

} // namespace

AiFolders AiFolders::standard()
{
    AiFolders folders;
    folders.applicationDir = QCoreApplication::applicationDirPath();
    folders.localDataDir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    return folders;
}

AiFolders AiFolders::current()
{
    AiFolders folders = overrideValue();
    if (folders.applicationDir.isEmpty() || folders.localDataDir.isEmpty()) {
        const AiFolders fallback = standard();
        if (folders.applicationDir.isEmpty())
            folders.applicationDir = fallback.applicationDir;
        if (folders.localDataDir.isEmpty())
            folders.localDataDir = fallback.localDataDir;
    }
    return folders;
}

void AiFolders::setCurrent(const AiFolders& folders) { overrideValue() = folders; }

// An empty value rather than standard(): current() then works out the defaults afresh at each
// call.
void AiFolders::resetToStandard() { overrideValue() = AiFolders(); }

QString AiFolders::modelsDir() const { return localDataDir + QStringLiteral("/AI"); }
