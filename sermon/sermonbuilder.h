#pragma once

#include "app/tabmenus.h"
#include "app/tabpage.h"

#include <QWidget>

class QTextEdit;

// The sermon editor tab. For now a manuscript editor that takes quotations
// and AI text; the metadata, formatting, files, preparation sheets and slides
// come with the sermon editor itself.
class SermonBuilder : public QWidget, public TabMenus, public TabPage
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
    void applyTheme(int theme) override;

    // The Bible pane's place, answered by the window on bibleContextRequested.
    void setBibleContext(const QString& translation, int book, int chapter);

    // Tab page: "S" in the workspace; unsaved while modified; closing or
    // quitting asks Save, Discard or Cancel.
    QString workspaceEntry() const override { return QStringLiteral("S"); }
    bool hasUnsavedChanges() const override { return isModified(); }
    bool confirmLeave(Leave leave, int tabNumber) override;

signals:
    void titleChanged(const QString& title);
    void requestAiSlideGeneration(const QString& text);
    void newSermonRequested();
    void bibleContextRequested();
    void openPreachingCalendarRequested();
    void syncNotice(const QString& text);

private:
    QTextEdit* m_editor = nullptr;
    QString m_contextTranslation;
    int m_contextBook = 0;
    int m_contextChapter = 0;
    int m_theme = 1;
};
