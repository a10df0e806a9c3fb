#pragma once

#include <QString>
#include <QStringList>

// The most tabs a saved workspace reopens: each tab is built at start-up, so
// a list of hundreds (saved by hand or by another program) would hold the
// window back for many seconds.
constexpr int kMaxRestoredTabs = 30;

// One entry of the saved tab list (key "tabs" of the "Workspace" group):
// "B|translation|book|chapter", "D|path|title", "S", "T", "H", "L", or the
// older "translation|book|chapter" without a code. A document inside the data
// folder is written "D|QLY:<rest>|title" and found in this computer's data
// folder; an absolute path reads as it is. Parts are joined by "|"
// and stand verbatim in their place. An entry is written back exactly as it
// was read, so entries this version cannot restore survive a save.
class WorkspaceEntry
{
public:
    enum class Kind {
        None,          // nothing to restore (unknown code, too few parts)
        Bible,         // "B" with more than three parts
        OlderBible,    // any other entry of more than two parts
        Document,      // "D" with more than two parts
        SermonBuilder, // "S"
        Settings,      // "T"
        Search,        // "H"
        Library,       // "L"
    };

    static WorkspaceEntry parse(const QString& text);
    static WorkspaceEntry bible(const QString& translation, int book, int chapter);
    static WorkspaceEntry document(const QString& filePath, const QString& title);
    static WorkspaceEntry ofKind(Kind kind); // "S", "T", "H" or "L"

    // The saved entries a restore goes through, in order: those that stand
    // for a tab up to the kMaxRestoredTabs-th (later ones are dropped), and
    // every entry that stands for nothing, wherever it is (kept verbatim,
    // never counted). `tabs` receives how many saved entries stand for a tab.
    static QStringList restorable(const QStringList& saved, int* tabs = nullptr);

    Kind kind() const { return m_kind; }
    // Bible tabs, both forms; a number that does not parse is 0.
    QString translation() const { return m_translation; }
    int book() const { return m_book; }
    int chapter() const { return m_chapter; }
    // Document tabs: the path on this computer.
    QString filePath() const { return m_filePath; }
    QString title() const { return m_title; }

    // The translation start-up parses in advance for this entry: the second
    // part of "B" with four or more parts, the first part of a three-part
    // entry that starts with none of the codes; empty for any other entry.
    QString translationToPreload() const;
    bool hasTranslationToPreload() const { return m_preload; }

    // The entry as stored: the text it was parsed from, unchanged.
    QString toString() const { return m_text; }

private:
    Kind m_kind = Kind::None;
    QString m_text;
    QString m_translation;
    int m_book = 0;
    int m_chapter = 0;
    QString m_filePath;
    QString m_title;
    bool m_preload = false;
};
