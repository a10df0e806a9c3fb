#pragma once

#include <QDialog>

class QListWidget;
class QListWidgetItem;
class QTextBrowser;

// The user guide: topics on the left, the compiled-in page on the right,
// scrolled to the chosen topic. Not modal; deleted when closed.
class HelpWindow : public QDialog
{
    Q_OBJECT
public:
    struct Topic {
        const char* title;
        const char* anchor;
    };
    static const Topic kTopics[19];

    explicit HelpWindow(QWidget* parent = nullptr);

    QListWidget* topicList() const { return m_topics; }
    QTextBrowser* page() const { return m_page; }

private:
    void showTopic(QListWidgetItem* item);

    QListWidget* m_topics = nullptr;
    QTextBrowser* m_page = nullptr;
};
