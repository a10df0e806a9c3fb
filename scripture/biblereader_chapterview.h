#pragma once

#include <QTextBrowser>

// The reader's page. Verse texts come from translation files and may carry
// markup, so the page loads nothing from outside the program: only compiled-in
// (qrc:) and inline (data:) resources.
class ChapterView : public QTextBrowser
{
    Q_OBJECT
public:
    explicit ChapterView(QWidget* parent = nullptr);

    QVariant loadResource(int type, const QUrl& name) override;
};
