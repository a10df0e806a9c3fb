#pragma once

#include "biblexmlwriter.h"
#include "swordmodule.h"
#include "taggedbiblewriter.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class ModuleDumper;

// Builds the resource files beside the program from the installed SWORD
// modules: each output whose modules are installed and which is missing or
// older than its sources (the modules' files and this converter).
class ResourceConverter
{
public:
    struct Options {
        QString outputDir;
        QString libraryRoot = QStringLiteral("/usr/share/sword");
        QString dumpProgram;          // the module exporter; empty for the default
        QString converterBinary;      // counts as a source of every output
        bool force = false;           // rebuild even what is up to date
    };

    explicit ResourceConverter(Options options);

    // 0 when every output is up to date, written, or skipped for a module
    // that is not installed; 1 when something could not be read or written.
    int run();

private:
    struct Output {
        QString path;            // relative to the output folder
        QStringList modules;
        std::function<bool(const ModuleDumper&, QString* summary, QString* error)> build;
    };

    QList<Output> outputs();
    QString absolute(const QString& relativePath) const;
    void renderKingJames(const ModuleDumper& dumps);

    Options m_options;
    QHash<QString, SwordModule> m_modules;
    bool m_kingJamesRendered = false;
    QList<BibleVerse> m_kingJamesPlain;
    QList<TaggedVerse> m_kingJamesTagged;
};
