#include "offlinetextdocument.h"

#include "core/pictureplaceholder.h"
#include "core/theme.h"

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QTextBlock>
#include <QTextFragment>
#include <QThread>

std::atomic<int> OfflineTextDocument::s_live{0};

OfflineTextDocument::OfflineTextDocument(QObject* parent)
    : QTextDocument(parent)
{
    ++s_live;
    restartOnNewContent(this, &m_pictures, &m_loaded);
}

OfflineTextDocument::~OfflineTextDocument() { --s_live; }

bool OfflineTextDocument::isAllowedResource(const QUrl& name)
{
    const QString scheme = name.scheme().toLower();
    return scheme == QLatin1String("qrc") || scheme == QLatin1String("data");
}

QVariant OfflineTextDocument::refusedResource(int type, const QUrl& name)
{
    if (type == QTextDocument::ImageResource)
        return PicturePlaceholder::image(name.toString(), Themes::code(Theme::Dark));
    return QByteArray();
}

void OfflineTextDocument::restartOnNewContent(QTextDocument* document,
                                              ViewBound::PictureBudget* budget,
                                              QHash<QUrl, QVariant>* loaded)
{
    // Setting new content, or clearing it, first empties the document in
    // one change from its start that adds nothing; so does deleting all of
    // an editor's text, which holds no picture after it either.
    QObject::connect(document, &QTextDocument::contentsChange, document,
                     [document, budget, loaded](int from, int removed, int added) {
                         if (from == 0 && added == 0 && removed > 0
                             && document->characterCount() <= 1) {
                             budget->restart();
                             loaded->clear();
                         }
                     });
}

QVariant OfflineTextDocument::loadPicture(const QUrl& name, ViewBound::PictureBudget& budget,
                                          QHash<QUrl, QVariant>& loaded)
{
    const bool guiThread = QCoreApplication::instance()
        && QThread::currentThread() == QCoreApplication::instance()->thread();
    auto found = loaded.find(name);
    if (found == loaded.end()) {
        QImage picture = budget.load(name);
        // Off the GUI thread the picture takes the form a pixmap keeps, so
        // the window's turn to draw it converts nothing.
        if (!guiThread)
            picture.convertTo(picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                        : QImage::Format_RGB32);
        found = loaded.insert(name, picture);
    }
    // A view draws a pixmap: made once, not at every paint.
    if (guiThread && found->userType() == QMetaType::QImage)
        *found = QPixmap::fromImage(found->value<QImage>());
    return *found;
}

void OfflineTextDocument::loadPictures()
{
    for (QTextBlock block = begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat())
                resource(QTextDocument::ImageResource, QUrl(format.toImageFormat().name()));
        }
    }
}

QVariant OfflineTextDocument::loadResource(int type, const QUrl& name)
{
    if (!isAllowedResource(name))
        return refusedResource(type, name);
    if (type == QTextDocument::ImageResource)
        return loadPicture(name, m_pictures, m_loaded);
    return QTextDocument::loadResource(type, name);
}
