#pragma once

#include <QString>

// The two folders the AI assistant works with: the application folder, whose
// "dict" holds the Strong's lexicon (and beside which the local model server
// lies), and the per-user local data folder, whose "AI" holds downloaded
// models. One value is in force for the whole process; tests and benchmarks
// point it at folders of their own so nothing touches the user's real data.
class AiFolders
{
public:
    QString applicationDir; // empty: the program's own folder
    QString localDataDir;   // empty: the per-user local application-data folder

    // The program's folder and QStandardPaths' AppLocalDataLocation.
    static AiFolders standard();
    // The value set last, each empty member filled from standard(). Read it
    // afresh at each use; GUI thread only.
    static AiFolders current();
    static void setCurrent(const AiFolders& folders);
    static void resetToStandard();

    // localDataDir + "/AI": where models are downloaded to.
    QString modelsDir() const;
};
