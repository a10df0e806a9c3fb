#pragma once

#include "sync/syncmanager.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTimer;

// The Settings tab's "Sync" page: creating a sync account or signing in, the
// recovery key shown once, and for a signed-in user the account, storage,
// status, "Sync Now", automatic sync and the signed-in computers. It holds no
// sync logic: it calls the sync manager and redraws itself from the
// manager's signals, and it saves its own state.
class SyncSettingsWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int MinPasswordLength = 10;
    static constexpr int StatusRefreshIntervalMs = 30000;

    // Item data of the computers list.
    enum DeviceRole {
        DeviceIdRole = Qt::UserRole,            // int
        DeviceIsCurrentRole = Qt::UserRole + 1, // bool
        DeviceNameRole = Qt::UserRole + 2,      // QString
    };

    // `manager` is the program's one manager when null (tests pass their own).
    explicit SyncSettingsWidget(QWidget* parent = nullptr, SyncManager* manager = nullptr);
    ~SyncSettingsWidget() override;

    // 2 is light, any other code dark.
    void applyTheme(int theme);
    int theme() const { return m_theme; }

    // Test seam: the time the status line counts from (the system time when
    // not set).
    void setClock(std::function<QDateTime()> clock);

    // The reactions, callable as the signals would call them.
    void setCreateMode(bool create);
    bool isCreateMode() const { return m_createMode; }
    void setMessage(const QString& text, bool isError);
    void submit();
    void showSignedInState();
    void updateSyncStatus();
    void updateDevices(const QList<SyncDevice>& devices);
    void updateBusy(bool busy);
    // Shows the key once; nothing of it is kept once the dialog is closed.
    void showRecoveryKey(const QString& key);

    bool isSignedInPageShown() const;
    QTimer* statusTimer() const { return m_statusTimer; }

private:
    void buildSignedOutPage(QWidget* page);
    void buildSignedInPage(QWidget* page);
    void connectManager();
    void onFailed(const QString& message);
    void onSignedOut(const QString& reason);
    void onAccountInfo(qint64 usedBytes, qint64 quotaBytes);
    void onAccountUnreachable();
    void onStatusChanged();
    void signOutThisComputer();
    void signOutSelectedComputer();
    void refreshAccountAndDevices(SyncManager::Refresh how = SyncManager::Refresh::Reported);
    void showAccount();
    QDateTime now() const;

    QPointer<SyncManager> m_manager;
    std::function<QDateTime()> m_clock;
    int m_theme = 1;
    bool m_createMode = false;
    bool m_busyCursor = false;
    // The manager was syncing when its status last changed.
    bool m_sawSyncing = false;

    QStackedWidget* m_stack = nullptr;
    QWidget* m_signedOutPage = nullptr;
    QWidget* m_signedInPage = nullptr;

    // Signed out.
    QLabel* m_titleLabel = nullptr;
    QLineEdit* m_emailEdit = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
    QLineEdit* m_confirmEdit = nullptr;
    QLineEdit* m_serverEdit = nullptr;
    QLabel* m_confirmLabel = nullptr;
    QLabel* m_passwordNote = nullptr;
    QLabel* m_messageLabel = nullptr;
    QPushButton* m_submitButton = nullptr;
    QPushButton* m_modeLink = nullptr;

    // Signed in.
    QLabel* m_accountLabel = nullptr;
    QLabel* m_storageLabel = nullptr;
    QProgressBar* m_storageBar = nullptr;
    QLabel* m_statusLabel = nullptr;
    QPushButton* m_syncNowButton = nullptr;
    QCheckBox* m_autoSyncBox = nullptr;
    QLabel* m_errorLabel = nullptr;
    QPushButton* m_signOutButton = nullptr;
    QListWidget* m_devicesList = nullptr;
    QPushButton* m_signOutSelectedButton = nullptr;
    QPushButton* m_refreshButton = nullptr;

    // E-mail, password, confirmation, server.
    QList<QLineEdit*> m_inputs;
    // "Sign Out of This Computer", "Sign Out Selected Computer", "Refresh".
    QList<QPushButton*> m_secondaryButtons;
    QTimer* m_statusTimer = nullptr;
};
