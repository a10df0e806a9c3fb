#pragma once

#include <QTextDocument>

#include <atomic>

// A text document for HTML from outside (an EPUB's pages) that loads
// nothing the HTML names outside the program: only compiled-in (qrc:) and
// inline (data:) resources. It answers for itself, so it holds while it is
// built on a worker thread with no view as its parent.
class OfflineTextDocument : public QTextDocument
{
    Q_OBJECT
public:
    explicit OfflineTextDocument(QObject* parent = nullptr);
    ~OfflineTextDocument() override;

    // True for the resource addresses the document loads.
    static bool isAllowedResource(const QUrl& name);
    // The answer for a resource that is not loaded. A refusal must still be
    // an answer: on a null result a document reads local files itself, and
    // an image that fails to decode is loaded by its name as a file path. A
    // blank pixel and empty bytes end both.
    static QVariant refusedResource(int type);

    // How many exist at the moment, on any thread (for tests).
    static int liveCount() { return s_live.load(); }

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    static std::atomic<int> s_live;
};
