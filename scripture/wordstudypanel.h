#pragma once

#include <QWidget>

// The "Word Study" tab of a Bible reader's side panel: the chapter in the
// Strong's-tagged text with a lexicon view. For now an empty page that takes
// the reader's calls.
class WordStudyPanel : public QWidget
{
    Q_OBJECT
public:
    explicit WordStudyPanel(QWidget* parent = nullptr);

    void showReference(int book, int chapter);
    void applyTheme(int theme);
};
