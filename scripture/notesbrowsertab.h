#pragma once

#include "core/tabpage.h"
#include "scripture/notemanager.h"

#include <QList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;

// The "My Notes" tab: every verse note and chapter note in canonical Bible
// order, with a filter and a count. Activating an entry asks the owner to
// open its chapter. The list follows the notes store: it is rebuilt whenever
// the store's records change. It shows at most NoteListing::kMaxNoteRows
// entries and then one inert row counting the rest; the count line counts
// every match. The notes are sorted once per change of the store, so a
// keystroke in the filter is one pass over the notes (over the previous
// matches when the filter only grew) and a bounded list.
class NotesBrowserTab : public QWidget, public TabPage
{
    Q_OBJECT
public:
    // Item data roles of an entry.
    enum Role {
        BookRole = Qt::UserRole, // canonical book name
        ChapterRole,
        VerseRole, // 0 for a chapter note
    };

    explicit NotesBrowserTab(QWidget* parent = nullptr);

    // Fills the list again with the filter's current text.
    void refresh();

    // TabPage: not saved with the workspace.
    void applyTheme(int code) override;
    RailButton railButton() const override { return RailButton::Notes; }
    int theme() const { return m_theme; }

signals:
    void jumpToReferenceRequested(const QString& book, int chapter, int verse);

private slots:
    void onSearchChanged(const QString& text);
    void onItemActivated(QListWidgetItem* item);

private:
    void fill(const QString& filter);
    void scheduleRefresh();

    // A note in canonical order, with its label made once.
    struct Entry {
        UserNote note;
        QString label;
    };
    QList<Entry> m_sorted;
    bool m_sortedStale = true;
    // The filter last filled and the entries (indexes into m_sorted) it matched.
    QString m_lastFilter;
    QList<qsizetype> m_lastMatches;
    bool m_lastValid = false;

    QLabel* m_titleLabel = nullptr;
    QLineEdit* m_filterEdit = nullptr;
    QListWidget* m_noteList = nullptr;
    QLabel* m_countLabel = nullptr;
    int m_theme = 1;
    bool m_refreshPending = false;
};
