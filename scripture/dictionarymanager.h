#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>

// One entry of a dictionary.
struct DictionaryItem {
    QString title;        // the key as written in the file
    QString description;  // all text of the "description" element, trimmed
};

// One dictionary file of the catalogue.
struct Dictionary {
    QString name;                         // display name, the catalogue key
    QString path;                         // absolute path of the XML file
    QMap<QString, DictionaryItem> items;  // under the lower-cased key
    bool loaded = false;                  // parsed (also after an XML error)
};

// The process-wide catalogue of the dictionaries in the "dict" folder.
// Scanning registers files without reading them; a dictionary is parsed the
// first time a lookup needs it and then kept until exit. GUI thread only.
class DictionaryManager
{
public:
    static DictionaryManager* instance();

    // Registers the "*.xml" files of the folder (as given, else beside the
    // executable, else in the folder above it).
    void scanDictionaries(const QString& folder);

    // The dictionary with that display name, parsed first when not yet
    // loaded; null for an unknown name. The pointer stays valid: nothing is
    // ever removed from the catalogue (except by clear()).
    Dictionary* getDictionary(const QString& name);

    // The definition of the term in the first dictionary (in name order)
    // that holds it, or an empty string. The term is lower-cased, not trimmed.
    QString lookup(const QString& term);

    // Display names in catalogue order.
    QStringList dictionaryNames() const;

    // Forgets every dictionary (a rescan from scratch). Pointers handed out
    // before become invalid.
    void clear();

    // The display name of a dictionary file: "Easton" or "Thompson Chain"
    // for the well-known files, else the file's base name.
    static QString displayNameFor(const QString& fileName);

private:
    DictionaryManager() = default;
    void parse(Dictionary& dictionary);

    // Case-sensitive name order, so "Easton" sorts before "Thompson Chain"
    // and names in small letters after capitalised ones.
    std::map<QString, Dictionary> m_dictionaries;
    // Dictionaries being parsed right now: a lookup that runs while a parse
    // processes pending events must not start the same parse again.
    QSet<QString> m_parsing;
};
