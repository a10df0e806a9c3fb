#pragma once

#include <QList>
#include <QString>

// Read-only records of a parsed translation, owned by BibleManager.

struct Verse {
    int number = 0;
    QString text;   // character data as the file holds it, entities resolved
    // A psalm's canonical title stands at the start of verse 1's text,
    // followed by one blank; this is its length (0 for none). Search and
    // read-aloud see the whole text, quotations only what follows the title.
    int titleLength = 0;

    QString title() const { return text.left(titleLength); }
    // The text without its title and the blank after it.
    QString quotedText() const
    {
        if (titleLength <= 0)
            return text;
        qsizetype start = titleLength;
        while (start < text.size() && text.at(start).isSpace())
            ++start;
        return text.mid(start);
    }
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
