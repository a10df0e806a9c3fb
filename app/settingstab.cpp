#include "settingstab.h"

#include "app/prompts.h"

SettingsTab::SettingsTab(QWidget* parent)
    : QWidget(parent)
{
}

bool SettingsTab::confirmLeave(Leave leave, int tabNumber)
{
    Q_UNUSED(tabNumber);
    if (!hasUnsavedChanges())
        return true;
    QString text;
    switch (leave) {
    case Leave::Switch:
        text = QStringLiteral("You have unsaved changes in Settings. Do you want to save them "
                              "before leaving?");
        break;
    case Leave::Close:
        text = QStringLiteral("You have unsaved changes in Settings. Do you want to save them "
                              "before closing?");
        break;
    case Leave::Quit:
        text = QStringLiteral("You have unsaved changes in Settings. Save before quitting?");
        break;
    }
    const auto answer =
        Prompts::question(this, QStringLiteral("Unsaved Settings"), text,
                          QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    if (answer == QMessageBox::Save) {
        onSaveClicked();
        return true;
    }
    return answer == QMessageBox::Discard;
}
