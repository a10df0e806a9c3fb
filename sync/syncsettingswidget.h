#pragma once

#include <QWidget>

// The Settings tab's "Sync" page: the sync account, its devices and the sync
// options. It saves its own state; the Settings tab only hosts it and passes
// the theme on.
class SyncSettingsWidget : public QWidget
{
    Q_OBJECT
public:
    explicit SyncSettingsWidget(QWidget* parent = nullptr);

    // 2 is light, any other code dark.
    void applyTheme(int theme);
    int theme() const { return m_theme; }

private:
    int m_theme = 1;
};
