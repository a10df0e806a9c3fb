#pragma once

#include <QWidget>

// The "Commentary" tab of a Bible reader's side panel: the notes of the
// chosen commentary on the current chapter. For now an empty page that takes
// the reader's calls.
class CommentaryPanel : public QWidget
{
    Q_OBJECT
public:
    explicit CommentaryPanel(QWidget* parent = nullptr);

    void showReference(int book, int chapter);
    void applyTheme(int theme);
};
