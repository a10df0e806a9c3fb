#pragma once

#include "core/tabpage.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;

// The "My Notes" tab: every verse note and chapter note in canonical Bible
// order, with a filter and a count. Activating an entry asks the owner to
// open its chapter. The list follows the notes store: it is rebuilt whenever
// the store's records change.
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

    QLabel* m_titleLabel = nullptr;
    QLineEdit* m_filterEdit = nullptr;
    QListWidget* m_noteList = nullptr;
    QLabel* m_countLabel = nullptr;
    int m_theme = 1;
    bool m_refreshPending = false;
};
