#pragma once

#include "core/tabpage.h"

#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;

// The "Global Search" tab: every verse of one translation whose text holds
// the query, ignoring case, up to 500, one line each. Hovering an entry shows
// the whole verse in a window that stays while the pointer rests on that
// entry; a double-click asks the owner to open the verse's chapter.
class SearchTab : public QWidget, public TabPage
{
    Q_OBJECT
public:
    // Item data roles of a result entry.
    enum Role {
        TranslationRole = Qt::UserRole, // as the chooser showed it when the search ran
        BookRole,
        ChapterRole,
        VerseRole,
        TextRole, // the whole verse text
        BookNameRole,
    };

    explicit SearchTab(QWidget* parent = nullptr);
    ~SearchTab() override;

    // Chooses the translation whose display name is exactly this one; the
    // choice stays when there is none.
    void setTranslation(const QString& name);
    // Puts the text into the query field and searches at once.
    void setQuery(const QString& text);

    // TabPage
    void applyTheme(int code) override;
    int theme() const { return m_theme; }
    QString workspaceEntry() const override { return QStringLiteral("H"); }
    RailButton railButton() const override { return RailButton::Search; }

    // For tests: the hover window (null until first needed) and its entry.
    QLabel* hoverWindow() const { return m_tooltip.get(); }
    QListWidgetItem* hoveredItem() const { return m_hoveredItem; }

signals:
    void verseSelected(const QString& translation, int book, int chapter, int verse,
                       const QString& query);

public slots:
    void onSearchTriggered();
    void onResultClicked(QListWidgetItem* item);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showPersistentTooltip(const QPoint& globalPos, const QString& text);
    void hidePersistentTooltip();

    QLineEdit* m_queryEdit = nullptr;
    QComboBox* m_translationCombo = nullptr;
    QListWidget* m_results = nullptr;
    QLabel* m_statusLabel = nullptr;
    // A window of its own (no parent widget), so the tab owns it here.
    std::unique_ptr<QLabel> m_tooltip;
    QListWidgetItem* m_hoveredItem = nullptr;
    int m_theme = 1;
};
