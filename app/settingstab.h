#pragma once

#include "app/tabpage.h"

#include <QWidget>

// The Settings tab.
class SettingsTab : public QWidget, public TabPage
{
    Q_OBJECT
public:
    explicit SettingsTab(QWidget* parent = nullptr);

    bool hasUnsavedChanges() const override { return false; }
    void onSaveClicked() {}
    void refreshLocalModels(const QString& selected) { Q_UNUSED(selected); }
    void showSyncTab() {}
    void applyTheme(int theme) override { Q_UNUSED(theme); }

    // Tab page: "T" in the workspace; leaving with unsaved changes asks
    // "Unsaved Settings" (Save, Discard, Cancel). Asked after the sermons
    // when the window closes.
    QString workspaceEntry() const override { return QStringLiteral("T"); }
    bool confirmLeave(Leave leave, int tabNumber) override;
    int quitQuestionOrder() const override { return 1; }
};
