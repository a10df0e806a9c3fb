#pragma once

#include "scripture/offlinetextbrowser.h"

// The AI chat's view. Replies and questions come from outside the program, so
// the view loads no resource by itself except compiled-in ("qrc:") and inline
// ("data:") ones: an image tag in a reply can neither read a local file nor
// reach the network. It opens no links either; the panel handles clicks.
class ChatBrowser : public OfflineTextBrowser
{
    Q_OBJECT
public:
    explicit ChatBrowser(QWidget* parent = nullptr);

    QVariant loadResource(int type, const QUrl& name) override;

    // Every address the view was asked to load, allowed or not (for tests and
    // diagnostics).
    QList<QUrl> requestedResources() const { return m_requested; }

private:
    QList<QUrl> m_requested;
};
