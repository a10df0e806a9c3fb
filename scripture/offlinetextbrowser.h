#pragma once

#include <QTextBrowser>

// A text browser for pages built from resource files (definitions,
// commentary notes, tagged verses). Such text may carry markup that names
// images or style sheets elsewhere, so the page loads nothing from outside
// the program: only compiled-in (qrc:) and inline (data:) resources. Links
// are never followed by the browser itself; its owner handles them.
class OfflineTextBrowser : public QTextBrowser
{
    Q_OBJECT
public:
    explicit OfflineTextBrowser(QWidget* parent = nullptr);

    QVariant loadResource(int type, const QUrl& name) override;

    // True for the resource addresses the page loads.
    static bool isAllowedResource(const QUrl& name);
};
