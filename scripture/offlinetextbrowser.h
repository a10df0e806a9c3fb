#pragma once

#include "core/viewbound.h"

#include <QHash>
#include <QTextBrowser>
#include <QUrl>
#include <QVariant>

// A text browser for pages built from resource files (definitions,
// commentary notes, tagged verses) and for the AI chat. Such text may carry
// markup that names images or style sheets elsewhere, so the page loads
// nothing from outside the program: only compiled-in (qrc:) and inline
// (data:) resources. Pictures go through the view's
// ViewBound::PictureBudget, whose total starts again whenever the content
// is replaced. Links are never followed by the browser itself; its owner
// handles them.
class OfflineTextBrowser : public QTextBrowser
{
    Q_OBJECT
public:
    explicit OfflineTextBrowser(QWidget* parent = nullptr);

    QVariant loadResource(int type, const QUrl& name) override;

    // True for the resource addresses the page loads.
    static bool isAllowedResource(const QUrl& name);

    // Pixels the content may still decode (for tests).
    qint64 picturePixelsLeft() const { return m_pictures.pixelsLeft(); }

private:
    ViewBound::PictureBudget m_pictures;
    QHash<QUrl, QVariant> m_loaded;
};
