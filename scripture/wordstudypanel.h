#pragma once

#include "scripture/wordstudydatabase.h"

#include <QWidget>

class QTextBrowser;
class QUrl;

// The "Word Study" tab of a Bible reader's side panel: the chapter in the
// King James text of 1769 with every Strong's number as a small link, and
// below it the lexicon entry of the number clicked last.
class WordStudyPanel : public QWidget
{
    Q_OBJECT
public:
    explicit WordStudyPanel(QWidget* parent = nullptr);
    ~WordStudyPanel() override;

    // Shows a chapter (book 1 to 66) and clears the lexicon view.
    void showReference(int book, int chapter);
    // 2 is light, anything else dark; re-renders the chapter shown.
    void applyTheme(int theme);

private slots:
    void onLinkActivated(const QUrl& url);

private:
    void showStrongsEntry(const QString& number);
    bool ensureDatabasesOpen();

    QTextBrowser* m_verseView = nullptr;
    QTextBrowser* m_lexiconView = nullptr;
    int m_book = 0;
    int m_chapter = 0;
    int m_theme = 1;
    WordStudyDatabase m_database;
};
