#pragma once

#include "sermon/sermonrecord.h"

#include <QDialog>
#include <QList>
#include <QSize>
#include <QString>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

// The modal browser of the sermon library: search, the sermons whose files
// exist (newest save first), Open, Remove from Library and Cancel. It never
// opens a file itself; the caller loads selectedFilePath() when it is
// accepted. The records are read, checked and sorted when it opens and when
// the library announces a change; a key filters them in memory, and the
// list shows at most kMaxSermonRows of the matches, then how many more.
class SermonLibraryDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SermonLibraryDialog(QWidget* parent = nullptr);

    // The sermon chosen with Open or by activating an item; empty otherwise.
    QString selectedFilePath() const { return m_selectedPath; }

    // Rows the list shows at most; a row after them says how many more
    // match.
    static constexpr int kMaxSermonRows = 2000;

    // "1 sermon", "%1 sermons"
    static QString countText(int count);

private slots:
    void onSearchChanged(const QString& text);
    void onItemActivated(QListWidgetItem* item);
    void onOpenClicked();
    void onRemoveClicked();

private:
    // A record as the list shows it, made once a read.
    struct Entry {
        SermonRecord record;
        QString title;   // the record's, else the file's name
        QString text;    // the row: title, and the details under it
        QString toolTip; // the file's path
    };

    // Reads, checks and sorts the library's records, then fills the list.
    void reload();
    void populateList(const QString& filter);

    QList<Entry> m_entries;
    // The last filter (trimmed) and the entries it matched, in order: a
    // filter that only grew looks among these.
    QString m_lastFilter;
    QList<qsizetype> m_lastMatches;
    bool m_lastValid = false;

    QLineEdit* m_searchEdit = nullptr;
    QLabel* m_countLabel = nullptr;
    QListWidget* m_list = nullptr;
    QPushButton* m_removeButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_openButton = nullptr;
    QString m_selectedPath;
};
