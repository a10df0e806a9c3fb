#include "modeldownloader.h"

ModelDownloader::ModelDownloader(QObject* parent)
    : QObject(parent)
{
}

void ModelDownloader::downloadModel(const QString& fileName, const QString& url)
{
    Q_UNUSED(fileName);
    Q_UNUSED(url);
}
