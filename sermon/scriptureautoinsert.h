#pragma once

#include <QString>

// The manuscript's scripture auto-insert: a bracketed reference such as
// "[John 3:16]" that the user has just closed becomes a quotation block.
namespace ScriptureAutoInsert {

struct Match {
    bool found = false;
    int start = 0;        // position of the opening bracket
    int end = 0;          // position just after the closing bracket
    QString reference;    // "John 3:16" or "Romans 8:28-30"
};

// The first bracketed reference of the text, searching from its start. Only
// this one is ever considered: an earlier bracketed reference, found or not,
// keeps later ones from being replaced.
Match firstReference(const QString& plainText);

// The quotation block that replaces the bracketed reference. The verse HTML is
// the translation's formatted text and goes in as it is.
QString quotationHtml(const QString& verseHtml, const QString& reference);

// The translation the auto-insert quotes, whatever the Bible pane shows:
// "ESV" when installed, else the default translation.
QString translationName();

} // namespace ScriptureAutoInsert
