#pragma once

#include <QList>
#include <QString>

// Read-only records of a parsed translation, owned by BibleManager.

struct Verse {
    int number = 0;
    QString text;   // character data as the file holds it, entities resolved
};

struct Chapter {
    int number = 0;
    QList<Verse> verses;   // file order
};

struct Book {
    int number = 0;
    QString name;   // canonical name for the number, never read from the file
    QList<Chapter> chapters;
};

struct BibleTranslation {
    QString name;       // display name, also the catalogue key
    QString filePath;   // absolute path of the XML file
    QList<Book> books;  // file order; empty until loaded
    bool loaded = false; // the whole file was read
    // The last attempt could not read the file whole (it could not be opened,
    // or its XML is broken); books then holds what was read before the error.
    bool failed = false;
};
