#pragma once

#include <QWidget>

class CommentaryManager;
class QComboBox;
class QTextBrowser;

// The "Commentary" tab of a Bible reader's side panel: a chooser of the
// installed commentaries above the notes of the current chapter. The chosen
// commentary belongs to this panel and is not saved.
class CommentaryPanel : public QWidget
{
    Q_OBJECT
public:
    // The panel reads the process-wide catalogue unless given another.
    explicit CommentaryPanel(QWidget* parent = nullptr, CommentaryManager* manager = nullptr);

    void showReference(int book, int chapter);
    // 2 is light, anything else dark; restyles and renders.
    void applyTheme(int theme);

private slots:
    void onCommentaryChanged(int index);

private:
    void renderChapter();

    CommentaryManager* m_manager = nullptr;
    QComboBox* m_chooser = nullptr;
    QTextBrowser* m_view = nullptr;
    int m_book = 0;
    int m_chapter = 0;
    int m_theme = 1;
};
