#pragma once

#include "core/tabmenus.h"
#include "core/tabpage.h"

#include <QString>
#include <QWidget>

class BibleReader;
class QScrollBar;

// The side-by-side tab: two Bible readers on the same book and chapter, one
// translation each, scrolling together. It never moves by itself: a click on
// either page's previous or next link asks the owner through
// navigateRequested, and the owner answers with displayChapter. It adds no
// menus and is not saved with the workspace.
class ParallelReader : public QWidget, public TabPage, public TabMenus
{
    Q_OBJECT
public:
    // Translations by display name or abbreviation; nothing is shown until
    // displayChapter.
    ParallelReader(const QString& first, const QString& second, QWidget* parent = nullptr);

    // Both readers show their translation at this book and chapter, without
    // search marks. A side whose translation lacks it keeps its page.
    void displayChapter(int book, int chapter);
    void setFontSize(int px);

    // Both versions, for the AI context.
    QString currentText() const;
    QString v1() const { return m_first; }
    QString v2() const { return m_second; }
    int book() const { return m_book; }
    int chapter() const { return m_chapter; }

    BibleReader* leftReader() const { return m_left; }
    BibleReader* rightReader() const { return m_right; }

    // TabPage: the theme goes to both readers; nothing to save or ask.
    void applyTheme(int theme) override;

signals:
    void navigateRequested(const QString& first, const QString& second, int book, int chapter);

private slots:
    void onNavigate(int delta);

private:
    static QScrollBar* chapterScrollBar(BibleReader* reader);
    void linkScrollBars(QScrollBar* from, QScrollBar* to);

    BibleReader* m_left = nullptr;
    BibleReader* m_right = nullptr;
    QString m_first;
    QString m_second;
    int m_book = 1;
    int m_chapter = 1;
    // Set while one bar moves the other, so the other's clamped value never
    // moves the first back.
    bool m_syncingScroll = false;
};
