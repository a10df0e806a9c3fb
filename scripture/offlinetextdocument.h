#pragma once

#include "core/viewbound.h"

#include <QHash>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>

#include <atomic>

// A text document for HTML from outside (an EPUB's pages) that loads
// nothing the HTML names outside the program: only compiled-in (qrc:) and
// inline (data:) resources. Pictures go through the document's
// ViewBound::PictureBudget, measured before they are decoded; the budget
// starts again when the content is replaced. It answers for itself, so it
// holds while it is built on a worker thread with no view as its parent.
class OfflineTextDocument : public QTextDocument
{
    Q_OBJECT
public:
    explicit OfflineTextDocument(QObject* parent = nullptr);
    ~OfflineTextDocument() override;

    // True for the resource addresses the document loads.
    static bool isAllowedResource(const QUrl& name);
    // The answer for a resource `name` that is not loaded. A refusal must
    // still be an answer: on a null result a document reads local files
    // itself, and an image that fails to decode is loaded by its name as a
    // file path. The placeholder naming the picture (in the dark theme's
    // muted ink, as the reading views keep one look) and empty bytes end
    // both.
    static QVariant refusedResource(int type, const QUrl& name);

    // Loads every picture the content names now, on the calling thread, so
    // that no view decodes one while it lays the document out.
    void loadPictures();
    // Pixels the content may still decode.
    qint64 picturePixelsLeft() const { return m_pictures.pixelsLeft(); }

    // How many exist at the moment, on any thread (for tests).
    static int liveCount() { return s_live.load(); }

    // Restarts `budget` whenever `document`'s content is replaced (set
    // anew or cleared), and drops `loaded` with it.
    static void restartOnNewContent(QTextDocument* document, ViewBound::PictureBudget* budget,
                                    QHash<QUrl, QVariant>* loaded);
    // A picture `name` names, through `budget`; `loaded` keeps what was
    // loaded so each picture is decoded and counted once. On the GUI
    // thread the picture is kept as a pixmap, ready to draw.
    static QVariant loadPicture(const QUrl& name, ViewBound::PictureBudget& budget,
                                QHash<QUrl, QVariant>& loaded);

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    static std::atomic<int> s_live;
    ViewBound::PictureBudget m_pictures;
    QHash<QUrl, QVariant> m_loaded;
};
