#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// The source guards read the program's files line by line: a guard names
// the folders it watches, the files that may do what it forbids, and the
// patterns of the forbidden lines.

// "file:line: text" for every line of a source file under `folders` of
// `sourceRoot`, but the files `allowed` (relative paths), that a pattern
// matches. Line comments are left out; a gate speaks of what it replaces.
QStringList linesMatching(const QString& sourceRoot, const QStringList& folders,
                          const QStringList& allowed, const QList<QRegularExpression>& patterns);
