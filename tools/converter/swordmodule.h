#pragma once

#include <QString>
#include <QStringList>

// An installed SWORD module as its .conf file describes it.
class SwordModule
{
public:
    // Finds the module by name (compared without regard to case, as the .conf
    // file names differ in case from the module names) among the .conf files
    // of SWORD library root/mods.d. Invalid when it is not installed.
    static SwordModule locate(const QString& libraryRoot, const QString& name);

    bool isValid() const { return !m_name.isEmpty(); }
    QString name() const { return m_name; }               // as the module tools want it
    QString description() const { return m_description; }
    QString driver() const { return m_driver; }           // ModDrv as configured
    QString libraryRoot() const { return m_root; }
    QString confPath() const { return m_confPath; }
    QString dataPath() const { return m_dataPath; }       // absolute

    // The .conf file and every data file of the module: what an output made
    // from it depends on.
    QStringList sourceFiles() const;

    // The driver that actually reads the data. Some packages configure a
    // compressed driver with 4-byte entry sizes ("zCom4", "zText4") over
    // index files written with 2-byte sizes; the tools then read garbage and
    // report "Error reading ulCompOffset". The index entry width gives the
    // truth away: 12 bytes for the 4-byte form, 10 for the 2-byte one.
    QString effectiveDriver() const;

    // Parses a .conf text; used by locate().
    static SwordModule fromConf(const QString& libraryRoot, const QString& confPath, const QString& confText);

private:
    QString m_root;
    QString m_confPath;
    QString m_name;
    QString m_description;
    QString m_driver;
    QString m_dataPath;
};
