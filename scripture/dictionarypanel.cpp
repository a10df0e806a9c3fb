#include "dictionarypanel.h"

DictionaryPanel::DictionaryPanel(QWidget* parent)
    : QWidget(parent)
{
}

void DictionaryPanel::lookup(const QString& term)
{
    Q_UNUSED(term);
}

void DictionaryPanel::applyTheme(int code)
{
    Q_UNUSED(code);
}
