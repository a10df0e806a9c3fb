#include "syncsettingswidget.h"

SyncSettingsWidget::SyncSettingsWidget(QWidget* parent)
    : QWidget(parent)
{
}

void SyncSettingsWidget::applyTheme(int theme) { m_theme = theme; }
