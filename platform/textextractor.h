#pragma once

#include <QString>
#include <QStringList>

// The outside text extractors of the document reader (pdftotext, pdftohtml,
// unzip): a copy in "utils" beside the program wins, else the one on the
// search path.
namespace TextExtractor {

// The executable's folder + "/utils/" + name: where a bundled copy lies.
QString bundledPath(const QString& name);

// The program to start: the bundled copy when it exists and can be run,
// else the absolute path found on the search path, else empty.
// bundled tells which of the two it is.
QString locate(const QString& name, bool* bundled = nullptr);

// unzip reads wildcards in the archive name too ("Book [1].epub" would open
// "Book 1.epub"); true when a path holds any character it treats so.
bool hasArchiveWildcards(const QString& path);

} // namespace TextExtractor
