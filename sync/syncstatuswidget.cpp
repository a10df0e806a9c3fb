#include "syncstatuswidget.h"

#include "core/palette.h"
#include "core/viewbound.h"
#include "core/viewtext.h"
#include "sync/syncmanager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QTextDocument>
#include <QTimer>

SyncStatusWidget::SyncStatusWidget(QWidget* parent, SyncManager* manager)
    : QWidget(parent)
    , m_manager(manager ? manager : SyncManager::instance())
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(6);
    m_dot = new QLabel(this);
    m_dot->setObjectName(QStringLiteral("syncDot"));
    m_dot->setFixedSize(10, 10);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("syncStatusText"));
    // Error texts come from the server and the network layer.
    m_label->setTextFormat(Qt::PlainText);
    layout->addWidget(m_dot);
    layout->addWidget(m_label);
    setCursor(Qt::PointingHandCursor);

    // Signing in or out is announced as a status change too.
    connect(m_manager, &SyncManager::syncStatusChanged, this, &SyncStatusWidget::refresh);
    // The manager keeps the progress text before this runs, so the detail is
    // the latest progress line while a run is under way.
    connect(m_manager, &SyncManager::syncProgress, this, [this] {
        if (m_manager)
            ViewText::setToolTip(this, m_manager->statusDetail());
    });

    m_timer = new QTimer(this);
    m_timer->setInterval(RefreshIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &SyncStatusWidget::refresh);
    m_timer->start();

    refresh();
}

QString SyncStatusWidget::dotColor(int status)
{
    switch (status) {
    case SyncStatus::Syncing:
        return Palette::color(ColorRole::SyncDotSyncing, 1);
    case SyncStatus::Synced:
        return Palette::color(ColorRole::SyncDotSynced, 1);
    case SyncStatus::Offline:
        return Palette::color(ColorRole::SyncDotOffline, 1);
    case SyncStatus::Problem:
        return Palette::color(ColorRole::SyncDotProblem, 1);
    default:
        return Palette::color(ColorRole::SyncDotOff, 1);
    }
}

QString SyncStatusWidget::plainToolTip(const QString& text)
{
    // Shown as written, bounded: a run error can be megabytes of a
    // server's text. What ViewText::setToolTip sets.
    return ViewBound::toolTip(text);
}

void SyncStatusWidget::refresh()
{
    if (!m_manager)
        return;
    const int status = m_manager->status();
    const QString color = dotColor(status);
    m_dot->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 5px;").arg(color));
    ViewText::setLine(m_label, m_manager->statusText());
    m_label->setStyleSheet(status == SyncStatus::Problem ? QStringLiteral("color: %1;").arg(color)
                                                         : QString());
    ViewText::setToolTip(this, m_manager->statusDetail());
}

void SyncStatusWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit clicked();
    QWidget::mousePressEvent(event);
}
