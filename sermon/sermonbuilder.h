#pragma once

#include "app/tabmenus.h"

#include <QWidget>

class QTextEdit;

// The sermon editor tab. For now a manuscript editor that takes quotations
// and AI text; the metadata, formatting, files, preparation sheets and slides
// come with the sermon editor itself.
class SermonBuilder : public QWidget, public TabMenus
{
    Q_OBJECT
public:
    explicit SermonBuilder(QWidget* parent = nullptr);

    // Appends the HTML as a new paragraph of the manuscript.
    void insertText(const QString& html);
    QString currentText() const;
    bool isModified() const;
    bool isBlank() const;
    // "Save Sermon": true once the sermon is written.
    bool saveSermon();
    void applyTheme(int theme);

signals:
    void titleChanged(const QString& title);
    void requestAiSlideGeneration(const QString& text);
    void newSermonRequested();
    void bibleContextRequested();
    void openPreachingCalendarRequested();
    void syncNotice(const QString& text);

private:
    QTextEdit* m_editor = nullptr;
    int m_theme = 1;
};
