#pragma once

#include "swordmodule.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

// Reads whole modules through Debian's module tools: runs the exporter
// (mod2imp) once per module, all of them at once, and keeps each dump.
class ModuleDumper
{
public:
    static QString defaultProgram();   // /usr/bin/mod2imp

    explicit ModuleDumper(const QString& program = defaultProgram());

    // Runs the exporter for every module and waits for all of them. False
    // when at least one could not be read; errorOf() says why.
    bool dumpAll(const QList<SwordModule>& modules);

    QByteArray dumpOf(const QString& moduleName) const { return m_dumps.value(moduleName); }
    QString errorOf(const QString& moduleName) const { return m_errors.value(moduleName); }

private:
    QString m_program;
    QHash<QString, QByteArray> m_dumps;
    QHash<QString, QString> m_errors;
};
