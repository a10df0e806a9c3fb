#pragma once

#include "sync/syncmanager.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QTimer;

// The status-bar sync indicator: a coloured dot and a one-line status text,
// with the status detail as its tooltip. It follows the sync manager's
// signals and refreshes itself every 30 seconds, so "min ago" stays current.
class SyncStatusWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int RefreshIntervalMs = 30000;

    // `manager` is the program's one manager when null (tests pass their own).
    explicit SyncStatusWidget(QWidget* parent = nullptr, SyncManager* manager = nullptr);

    // Re-reads the status and its texts from the manager.
    void refresh();

    // The dot's colour for a status value (SyncStatus).
    static QString dotColor(int status);
    // A tooltip shows this text as it stands, bounded (ViewBound::toolTip):
    // text Qt would take for rich text is escaped.
    static QString plainToolTip(const QString& text);

    // For tests: the parts, and the periodic refresh.
    QLabel* dot() const { return m_dot; }
    QLabel* label() const { return m_label; }
    QTimer* refreshTimer() const { return m_timer; }

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QPointer<SyncManager> m_manager;
    QLabel* m_dot = nullptr;
    QLabel* m_label = nullptr;
    QTimer* m_timer = nullptr;
};
