#include "settingstab.h"

SettingsTab::SettingsTab(QWidget* parent)
    : QWidget(parent)
{
}
