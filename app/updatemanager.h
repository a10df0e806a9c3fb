#pragma once

#include <QObject>

// Checks the update feed and downloads a verified installer.
class UpdateManager : public QObject
{
    Q_OBJECT
public:
    UpdateManager(const QString& currentVersion, QObject* parent = nullptr);

    void setBetaChannel(bool beta) { m_beta = beta; }
    void checkForUpdates();

signals:
    void checkStarted();
    void progressUpdated(int percent);
    void noUpdateFound();
    void updateAvailable(const QString& version, const QString& notes);
    void downloadFinished(const QString& path);
    void errorOccurred(const QString& message);

private:
    QString m_currentVersion;
    bool m_beta = false;
};
