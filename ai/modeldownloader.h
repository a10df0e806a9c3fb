#pragma once

#include <QObject>

// Fetches one local AI model file at a time into the per-user AI folder.
class ModelDownloader : public QObject
{
    Q_OBJECT
public:
    explicit ModelDownloader(QObject* parent = nullptr);

public slots:
    void downloadModel(const QString& fileName, const QString& url);

signals:
    void progressUpdated(int percent);
    void downloadFinished(const QString& fileName);
    void errorOccurred(const QString& message);
};
