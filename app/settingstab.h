#pragma once

#include <QWidget>

// The Settings tab.
class SettingsTab : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsTab(QWidget* parent = nullptr);

    bool hasUnsavedChanges() const { return false; }
    void onSaveClicked() {}
    void refreshLocalModels(const QString& selected) { Q_UNUSED(selected); }
    void showSyncTab() {}
    void applyTheme(int theme) { Q_UNUSED(theme); }
};
