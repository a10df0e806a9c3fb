#pragma once

#include <QWidget>

// The "Dictionary" tab of a Bible reader's side panel: a lookup field above
// the definition. For now an empty page that takes the reader's calls.
class DictionaryPanel : public QWidget
{
    Q_OBJECT
public:
    explicit DictionaryPanel(QWidget* parent = nullptr);

    void lookup(const QString& term);
    void applyTheme(int code);
};
