#pragma once

#include "scripture/bibletypes.h"
#include "scripture/booknames.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <future>
#include <map>

// The process-wide catalogue of Bible translations in the "bibles" resource
// folder. Files are registered at start-up and parsed on first use; a parsed
// translation stays in memory, unchanged, until the program ends.
class BibleManager
{
public:
    using ReferenceComponents = ::ReferenceComponents;

    static BibleManager* instance();

    // The translation the program prefers wherever it picks one itself.
    static QString defaultTranslation() { return QStringLiteral("English Standard Version"); }

    // Registers the translation files of the folder (searched as given, then
    // beside the executable, then in the folder above it).
    void scanTranslations(const QString& folder);
    // Display names in ascending string order; loads nothing.
    QStringList getTranslationNames() const;
    // By display name or file abbreviation (exact); parsed on first use.
    // Null when unknown. The pointer stays valid for the life of the program.
    BibleTranslation* getTranslation(const QString& name);
    // Starts reading the translation on a worker thread, so that the program
    // can go on building its window meanwhile; the first lookup takes the
    // result, waiting for the rest of the parse if need be. Does nothing for
    // a translation that is unknown, read, being read or broken.
    void preloadTranslation(const QString& name);

    // "English Standard Version" when registered, else the first registered
    // translation; "English Standard Version" when none is. Translations that
    // failed to load are passed over.
    QString defaultTranslationName() const;
    // The named translation (display name or abbreviation) when it is
    // registered and loads, else defaultTranslationName(): features that ask
    // for a translation by name keep working without it.
    QString translationOrDefault(const QString& name);

    static QString getFullTranslationName(const QString& abbreviation);

    static QString getBookName(int number);
    static int getBookNumber(const QString& name);
    static QStringList getAllBookNames();

    // The free parseReference(), kept where callers look for it.
    ReferenceComponents parseReference(const QString& text) const;
    // HTML of the referenced verses, or exactly "Translation not found." or
    // "Reference not found.".
    QString getVersePreview(const QString& translation, const QString& reference);
    // True for the two messages getVersePreview gives in place of verses.
    static bool isPreviewNotFound(const QString& preview);

    // Drops every registered translation (used when resources are rescanned
    // from scratch).
    void clear();

    // What one parse of a translation file gives.
    struct Parse {
        bool opened = false;
        QString openError;
        QList<Book> books;       // what was read, also before an XML error
        QString xmlError;        // empty when the whole file was read
        int pieces = 1;          // parts read apart on several threads
    };
    // Reads the file whole. `pause` runs every few hundred lines; it is how a
    // parse on the main thread keeps the program alive. Without it a large
    // file is read book by book on several threads, with the same result.
    static Parse parseFile(const QString& path, const std::function<void()>& pause = {});

private:
    BibleManager();
    ~BibleManager();
    BibleTranslation* findRecord(const QString& name);
    bool mayStartParse(const BibleTranslation& record) const;
    void loadFromFile(BibleTranslation& translation);
    void takeBackgroundParse(BibleTranslation& translation);
    void applyParse(BibleTranslation& translation, Parse parse);

    std::map<QString, BibleTranslation> m_translations;
    QSet<QString> m_loading;   // being parsed right now on the main thread
    std::map<QString, std::future<Parse>> m_background; // being parsed on a worker thread
    QSet<QString> m_broken;    // parsed with an XML error: not parsed again
};
