/*
 * Reads SWORD .conf files to describe an installed module and to find the files it depends on.
 * locate() reads mods.d in name order and parses each file with fromConf(), returning the first
 * module whose name matches. sourceFiles() then lists the .conf and data files, and
 * effectiveDriver() checks a configured 4-byte driver against the sizes of the module's index
 * files. A default-constructed module is the invalid result that parsing and lookup fall back to.
 */
#include "swordmodule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

SwordModule SwordModule::fromConf(const QString& libraryRoot, const QString& confPath, const QString& confText)
{
    SwordModule module;
    const QStringList lines = confText.split(u'\n');
    QString dataPath;
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // The first [Name] line gives the name. Key lines before it are ignored, because a key
        // counts only once a name is set.
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            if (!module.m_name.isEmpty())
                break;   // one module per file; a second section is not ours
            module.m_name = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // eq <= 0 skips lines without '=' and lines whose key would be empty, such as "=value".
        if (eq <= 0 || module.m_name.isEmpty())
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        // Only the first value of each key is kept, so a repeated DataPath further down does not
        // replace it.
        if (key == QLatin1String("DataPath") && dataPath.isEmpty())
            dataPath = value;
        else if (key == QLatin1String("ModDrv") && module.m_driver.isEmpty())
            module.m_driver = value;
        else if (key == QLatin1String("Description") && module.m_description.isEmpty())
            module.m_description = value;
    }
    // A module without a name or a DataPath cannot be read, so the result is invalid.
    if (module.m_name.isEmpty() || dataPath.isEmpty())
        return SwordModule();
    module.m_root = libraryRoot;
    module.m_confPath = confPath;
    // DataPath is resolved against the library root: "./modules/texts/ztext/kjv/" under
    // /usr/share/sword becomes "/usr/share/sword/modules/texts/ztext/kjv". An absolute DataPath
    // stays as it is.
    module.m_dataPath = QDir::cleanPath(QDir(libraryRoot).absoluteFilePath(dataPath));
    return module;
}

SwordModule SwordModule::locate(const QString& libraryRoot, const QString& name)
{
    const QDir modsDir(QDir(libraryRoot).filePath(QStringLiteral("mods.d")));
    const QStringList confs = modsDir.entryList({QStringLiteral("*.conf")}, QDir::Files, QDir::Name);
    for (const QString& conf : confs) {
        QFile file(modsDir.filePath(conf));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const SwordModule module = fromConf(libraryRoot, file.fileName(), QString::fromUtf8(file.readAll()));
        // Unreadable or unparsable files are passed over. Because files are visited in name order,
        // the first match wins.
        if (module.isValid() && module.m_name.compare(name, Qt::CaseInsensitive) == 0)
            return module;
    }
    return SwordModule();
}

QStringList SwordModule::sourceFiles() const
{
    QStringList files;
    if (!isValid())
        return files;
    files.append(m_confPath);
    const QFileInfo data(m_dataPath);
    if (data.isDir()) {
        // Text and commentary drivers keep their files in a folder of their own.
        const QDir dir(m_dataPath);
        for (const QString& f : dir.entryList(QDir::Files, QDir::Name))
            files.append(dir.filePath(f));
    } else {
        // Lexicon drivers name a file prefix: nave -> nave.dat, nave.idx, ...
        const QDir dir = data.dir();
        // The dot keeps other modules that share the prefix out: for "nave", "navex.dat" is not
        // listed.
        const QString prefix = data.fileName() + u'.';
        for (const QString& f : dir.entryList(QDir::Files, QDir::Name)) {
            if (f.startsWith(prefix))
                files.append(dir.filePath(f));
        }
    }
    return files;
}

QString SwordModule::effectiveDriver() const
{
    // Only the 4-byte drivers can be misconfigured this way, so any other driver is returned
    // unchecked.
    if (!m_driver.endsWith(u'4'))
        return m_driver;
    const QDir dir(m_dataPath);
    const QStringList indexes = dir.entryList({QStringLiteral("*.bzv")}, QDir::Files, QDir::Name);
    if (indexes.isEmpty())
        return m_driver;
    bool ruledOut = false;   // some index cannot hold 12-byte entries
    for (const QString& index : indexes) {
        const qint64 size = QFileInfo(dir.filePath(index)).size();
        // An empty index or one whose size is not a multiple of 10 fits neither form, so the
        // configured driver stands. Sizes 120 and 130 both pass, but 130 is no multiple of 12, so
        // "zText4" becomes "zText". Sizes that are all multiples of 60 fit both forms and keep the
        // configured driver.
        if (size == 0 || size % 10 != 0)
            return m_driver;
        ruledOut = ruledOut || size % 12 != 0;
    }
    return ruledOut ? m_driver.chopped(1) : m_driver;
}
