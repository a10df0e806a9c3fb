// qlyconvert: builds the resource folders beside the program (Bibles, the
// Strong's data, a dictionary and a commentary) from the SWORD modules that
// Debian installs, reading them through Debian's module tools.

#include "resourceconverter.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

int main(int argc, char* argv[])
{
    // The application object must exist before the parser processes its arguments.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qlyconvert"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Builds bibles/, dict/ and dict/commentaries/ in OUTPUT_DIR from the installed SWORD modules. "
        "Outputs that are newer than their modules are left alone."));
    parser.addHelpOption();
    const QCommandLineOption force(QStringLiteral("force"), QStringLiteral("Rebuild every output."));
    // The library path falls back to "/usr/share/sword" when not given. The exporter option sets
    // no default here, so its value is empty unless it is passed.
    const QCommandLineOption library(QStringLiteral("sword-path"),
                                     QStringLiteral("SWORD library holding mods.d/ (default /usr/share/sword)."),
                                     QStringLiteral("dir"), QStringLiteral("/usr/share/sword"));
    const QCommandLineOption exporter(QStringLiteral("mod2imp"),
                                      QStringLiteral("Module exporter to run (default /usr/bin/mod2imp)."),
                                      QStringLiteral("program"));
    parser.addOption(force);
    parser.addOption(library);
    parser.addOption(exporter);
    parser.addPositionalArgument(QStringLiteral("OUTPUT_DIR"), QStringLiteral("Folder of the quillory executable."));
    // process() prints help and exits for --help, and exits with an error for unknown options.
    parser.process(app);

    const QStringList args = parser.positionalArguments();
    if (args.size() != 1) {
        // showHelp exits the program with code 2, so args.first() below is only reached with
        // exactly one positional argument.
        parser.showHelp(2);
    }

    ResourceConverter::Options options;
    // A relative OUTPUT_DIR is resolved against the current working directory.
    options.outputDir = QDir(args.first()).absolutePath();
    options.libraryRoot = parser.value(library);
    options.dumpProgram = parser.value(exporter);
    options.converterBinary = QCoreApplication::applicationFilePath();
    options.force = parser.isSet(force);
    // The converter's result becomes the process exit code.
    return ResourceConverter(options).run();
}
