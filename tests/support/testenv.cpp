#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

namespace TestEnv {

QString sandbox()
{
    return QDir::cleanPath(qEnvironmentVariable("QLY_TEST_SANDBOX"));
}

QString home() { return sandbox() + "/home"; }
QString workDir() { return sandbox() + "/work"; }
QString dataRoot() { return home() + "/Documents/QLY"; }

QString appDataDir(const QString& appName)
{
    return qEnvironmentVariable("XDG_DATA_HOME") + "/" + appName;
}

static void emptyFolder(const QString& path)
{
    QDir dir(path);
    if (dir.exists()) {
        const auto entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                               | QDir::NoDotAndDotDot);
        for (const QFileInfo& fi : entries) {
            if (fi.isDir() && !fi.isSymLink())
                QDir(fi.absoluteFilePath()).removeRecursively();
            else
                QFile::remove(fi.absoluteFilePath());
        }
    }
    QDir().mkpath(path);
}

void prepare()
{
    const QString box = sandbox();
    const QString h = QDir::cleanPath(qEnvironmentVariable("HOME"));
    if (box.isEmpty() || box == "." || !h.startsWith(box + "/"))
        qFatal("Test refused to run outside its sandbox (QLY_TEST_SANDBOX=%s, HOME=%s)",
               qPrintable(box), qPrintable(h));
    emptyFolder(home());
    emptyFolder(workDir());
    emptyFolder(box + "/tmp");
    // A test may be started from anywhere (its CTest entry says where);
    // relative paths in the test resolve against the sandbox all the same.
    QDir::setCurrent(workDir());
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace TestEnv
