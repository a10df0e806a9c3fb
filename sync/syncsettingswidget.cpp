/*
 * Builds the Sync settings page as two pages in a stacked widget: a sign-in or create-account
 * form, and an account page with status, storage and the list of computers. The form checks its
 * input and hands it to the manager's signIn or createAccount. The manager's signedIn and
 * signedOut signals switch between the pages, and its other signals keep them up to date. Colours
 * come from style templates with palette names in braces. Each themed widget keeps its template in
 * a property, and applyTheme refills every one of them, plus the fixed lists of inputs and
 * buttons, for the theme in effect.
 */
#include "syncsettingswidget.h"

#include "core/palette.h"
#include "core/prompts.h"
#include "core/viewbound.h"
#include "core/viewtext.h"
#include "sync/recoverykeydialog.h"
#include "sync/syncpagetext.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The looks filled for the theme in effect (applyTheme fills them again).
const char* const GroupStyle =
    "QGroupBox { font-weight: bold; border: 1px solid {SyncGroupBorder}; margin-top: 10px; "
    "padding-top: 20px; color: {SyncGroupTitle}; } QGroupBox::title { subcontrol-origin: margin; "
    "left: 10px; padding: 0 3px; }";
const char* const PrimaryButtonStyle =
    "QPushButton { background-color: {SyncAccent}; color: {SyncPrimaryButtonText}; border: none; "
    "font-weight: bold; border-radius: 4px; padding: 8px 18px; } QPushButton:hover { "
    "background-color: {SyncPrimaryButtonHover}; } QPushButton:disabled { background-color: "
    "{SyncPrimaryButtonDisabled}; color: {SyncPrimaryButtonDisabledText}; }";
const char* const NoteStyle = "color: {SyncNoteText}; font-size: 12px; font-weight: normal;";
const char* const TitleStyle = "font-size: 16px; font-weight: bold; color: {SyncTitle};";
const char* const LinkStyle =
    "QPushButton { color: {SyncLink}; border: none; text-decoration: underline; }";
const char* const ErrorStyle = "color: {SyncErrorText}; font-weight: normal;";
const char* const OkStyle = "color: {SyncOkText}; font-weight: normal;";
const char* const StatusStyle = "font-weight: normal; margin-top: 6px;";
const char* const StatusErrorStyle =
    "color: {SyncErrorText}; font-weight: normal; margin-top: 6px;";
const char* const StatusOkStyle = "color: {SyncOkText}; font-weight: normal; margin-top: 6px;";
// The palette names are filled first, then showAccount puts the escaped email and server into %1
// and %2, since this label shows rich text.
const char* const AccountText =
    "Signed in as <b>%1</b><br><span style='color:{SyncNoteText};'>Server: %2</span>";

// The parts that follow the theme.
const char* const InputStyle =
    "QLineEdit { background-color: {SyncFieldBackground}; color: {SyncFieldText}; border: 1px "
    "solid {SyncFieldBorder}; padding: 6px; } QLineEdit:disabled { color: "
    "{SyncFieldDisabledText}; }";
const char* const SecondaryButtonStyle =
    "QPushButton { background-color: {SyncButtonBackground}; color: {SyncButtonText}; border: 1px "
    "solid {SyncAccent}; padding: 6px 14px; border-radius: 4px; } QPushButton:hover { "
    "background-color: {SyncButtonHover}; } QPushButton:disabled { color: "
    "{SyncButtonDisabledText}; border-color: {SyncButtonDisabledBorder}; }";
const char* const StorageBarStyle =
    "QProgressBar { background-color: {SyncBarBackground}; border: none; border-radius: 5px; } "
    "QProgressBar::chunk { background-color: {SyncAccent}; border-radius: 5px; }";
const char* const DevicesListStyle =
    "QListWidget { background-color: {SyncListBackground}; color: {SyncListText}; border: 1px "
    "solid {SyncListBorder}; } QListWidget::item { padding: 6px; } QListWidget::item:selected { "
    "background-color: {SyncListSelected}; color: {SyncListSelectedText}; }";

// The property holding a widget's style template, filled by applyTheme.
const char* const StyleTemplate = "syncStyleTemplate";

// Keeps the template on the widget so applyTheme can refill it later. The fill with the default
// theme lasts only until the constructor calls applyTheme.
template <typename W>
W* themed(W* widget, const char* styleTemplate, int theme = 1)
{
    widget->setProperty(StyleTemplate, QLatin1String(styleTemplate));
    // Palette::fill replaces the names in braces, such as {SyncAccent}, for the given theme.
    widget->setStyleSheet(Palette::fill(QLatin1String(styleTemplate), theme));
    return widget;
}

QGroupBox* makeGroup(const QString& title, QWidget* parent)
{
    auto* group = new QGroupBox(title, parent);
    themed(group, GroupStyle);
    return group;
}

QLabel* makeNote(const QString& text, QWidget* parent)
{
    auto* note = new QLabel(text, parent);
    note->setWordWrap(true);
    themed(note, NoteStyle);
    return note;
}

// The label starts empty, and each caller sets its text later.
QLabel* plainLabel(const QString& objectName, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    // Server and network texts are shown as they stand.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

SyncSettingsWidget::SyncSettingsWidget(QWidget* parent, SyncManager* manager)
    : QWidget(parent)
    , m_manager(manager ? manager : SyncManager::instance())
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("syncPages"));
    layout->addWidget(m_stack);

    m_signedOutPage = new QWidget(m_stack);
    m_signedOutPage->setObjectName(QStringLiteral("signedOutPage"));
    buildSignedOutPage(m_signedOutPage);
    m_stack->addWidget(m_signedOutPage);

    m_signedInPage = new QWidget(m_stack);
    m_signedInPage->setObjectName(QStringLiteral("signedInPage"));
    buildSignedInPage(m_signedInPage);
    m_stack->addWidget(m_signedInPage);

    // Both lists can be built only here, after both pages have created their widgets. applyTheme
    // and updateBusy walk them.
    m_inputs = {m_emailEdit, m_passwordEdit, m_confirmEdit, m_serverEdit};
    m_secondaryButtons = {m_signOutButton, m_signOutSelectedButton, m_refreshButton};

    m_statusTimer = new QTimer(this);
    m_statusTimer->setInterval(StatusRefreshIntervalMs);
    // Between runs the line is rebuilt, so texts such as "3 minutes ago" move on. During a run the
    // progress lines from syncProgress are left alone.
    connect(m_statusTimer, &QTimer::timeout, this, [this] {
        if (m_manager && !m_manager->isSyncing())
            updateSyncStatus();
    });
    m_statusTimer->start();

    // Sets the form's texts and hides the create-only fields before the first theme fill.
    setCreateMode(false);
    applyTheme(m_theme);
    // Connected only after the pages exist, since the slots touch their widgets.
    connectManager();

    // A request started before this widget existed sent its busyChanged before anything here was
    // connected, so the busy state is read once here instead.
    if (m_manager->isBusy())
        updateBusy(true);
    // Picks the starting page from the manager's state. showSignedInState also starts a refresh of
    // the account and the devices.
    if (m_manager->isSignedIn())
        showSignedInState();
    else
        m_stack->setCurrentWidget(m_signedOutPage);
}

SyncSettingsWidget::~SyncSettingsWidget()
{
    // Override cursors stack, so only the one this widget set is taken back.
    if (m_busyCursor)
        QApplication::restoreOverrideCursor();
}

void SyncSettingsWidget::buildSignedOutPage(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);

    QGroupBox* intro = makeGroup(QStringLiteral("Sync Across Your Computers"), page);
    auto* introLayout = new QVBoxLayout(intro);
    introLayout->addWidget(
        makeNote(QStringLiteral(
                     "Sign in to keep your sermons, notes, slides, calendar and settings the same "
                     "on every computer you use, such as at home and at the office.\n\n"
                     "Everything is encrypted on this computer with your password before it's "
                     "sent, so no one else, not even the sync server, can read it."),
                 intro));
    layout->addWidget(intro);

    QGroupBox* form = makeGroup(QString(), page);
    auto* formBox = new QVBoxLayout(form);
    m_titleLabel = new QLabel(form);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    themed(m_titleLabel, TitleStyle);
    formBox->addWidget(m_titleLabel);

    auto* fields = new QFormLayout;
    fields->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fields->setHorizontalSpacing(12);
    fields->setVerticalSpacing(10);
    m_emailEdit = new QLineEdit(form);
    m_emailEdit->setObjectName(QStringLiteral("emailEdit"));
    m_emailEdit->setPlaceholderText(QStringLiteral("you@example.com"));
    // Prefilled with whatever address the manager still holds.
    m_emailEdit->setText(m_manager->email());
    fields->addRow(QStringLiteral("Email:"), m_emailEdit);
    m_passwordEdit = new QLineEdit(form);
    m_passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    fields->addRow(QStringLiteral("Password:"), m_passwordEdit);
    m_confirmEdit = new QLineEdit(form);
    m_confirmEdit->setObjectName(QStringLiteral("confirmEdit"));
    m_confirmEdit->setEchoMode(QLineEdit::Password);
    m_confirmLabel = new QLabel(QStringLiteral("Confirm password:"), form);
    m_confirmLabel->setObjectName(QStringLiteral("confirmLabel"));
    // The confirm row uses its own label widget so setCreateMode can hide the label together with
    // the field.
    fields->addRow(m_confirmLabel, m_confirmEdit);
    m_serverEdit = new QLineEdit(m_manager->server(), form);
    m_serverEdit->setObjectName(QStringLiteral("serverEdit"));
    // The placeholder shows the server that submit falls back to when the field is left empty.
    m_serverEdit->setPlaceholderText(SyncManager::defaultServer());
    fields->addRow(QStringLiteral("Sync server:"), m_serverEdit);
    formBox->addLayout(fields);

    m_passwordNote = makeNote(
        QStringLiteral("Use at least %1 characters. Your password encrypts your data, so it can't "
                       "be reset by email. You'll get a recovery key to keep somewhere safe in "
                       "case you forget it.")
            .arg(MinPasswordLength),
        form);
    m_passwordNote->setObjectName(QStringLiteral("passwordNote"));
    formBox->addWidget(m_passwordNote);

    m_messageLabel = plainLabel(QStringLiteral("messageLabel"), form);
    m_messageLabel->hide();
    formBox->addWidget(m_messageLabel);

    auto* buttons = new QHBoxLayout;
    m_submitButton = new QPushButton(form);
    m_submitButton->setObjectName(QStringLiteral("submitButton"));
    themed(m_submitButton, PrimaryButtonStyle);
    m_modeLink = new QPushButton(form);
    m_modeLink->setObjectName(QStringLiteral("modeLink"));
    m_modeLink->setFlat(true);
    m_modeLink->setCursor(Qt::PointingHandCursor);
    themed(m_modeLink, LinkStyle);
    buttons->addWidget(m_submitButton);
    buttons->addWidget(m_modeLink);
    buttons->addStretch();
    formBox->addLayout(buttons);
    layout->addWidget(form);
    layout->addStretch();

    // Pressing Return in any of the four fields submits the form, just as the button does.
    for (QLineEdit* edit : {m_emailEdit, m_passwordEdit, m_confirmEdit, m_serverEdit})
        connect(edit, &QLineEdit::returnPressed, this, &SyncSettingsWidget::submit);
    connect(m_submitButton, &QPushButton::clicked, this, &SyncSettingsWidget::submit);
    // The link flips the form between signing in and creating an account.
    connect(m_modeLink, &QPushButton::clicked, this, [this] { setCreateMode(!m_createMode); });
}

void SyncSettingsWidget::buildSignedInPage(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);

    QGroupBox* account = makeGroup(QStringLiteral("Sync Account"), page);
    auto* accountBox = new QVBoxLayout(account);
    m_accountLabel = new QLabel(account);
    m_accountLabel->setObjectName(QStringLiteral("accountLabel"));
    // Rich text gives the bold address. showAccount escapes both values it puts in.
    m_accountLabel->setTextFormat(Qt::RichText);
    m_accountLabel->setWordWrap(true);
    m_accountLabel->setStyleSheet(QStringLiteral("font-weight: normal;"));
    accountBox->addWidget(m_accountLabel);

    m_storageLabel = plainLabel(QStringLiteral("storageLabel"), account);
    m_storageLabel->setText(QStringLiteral("Checking storage..."));
    m_storageLabel->setStyleSheet(QStringLiteral("font-weight: normal;"));
    accountBox->addWidget(m_storageLabel);
    m_storageBar = new QProgressBar(account);
    m_storageBar->setObjectName(QStringLiteral("storageBar"));
    m_storageBar->setRange(0, 100);
    m_storageBar->setValue(0);
    m_storageBar->setTextVisible(false);
    m_storageBar->setFixedHeight(10);
    accountBox->addWidget(m_storageBar);

    m_statusLabel = plainLabel(QStringLiteral("statusLabel"), account);
    m_statusLabel->setStyleSheet(QLatin1String(StatusStyle));
    accountBox->addWidget(m_statusLabel);

    auto* syncRow = new QHBoxLayout;
    m_syncNowButton = new QPushButton(QStringLiteral("Sync Now"), account);
    m_syncNowButton->setObjectName(QStringLiteral("syncNowButton"));
    themed(m_syncNowButton, PrimaryButtonStyle);
    m_autoSyncBox = new QCheckBox(
        QStringLiteral("Sync automatically (every 5 minutes and when the app starts)"), account);
    m_autoSyncBox->setObjectName(QStringLiteral("autoSyncBox"));
    m_autoSyncBox->setStyleSheet(QStringLiteral("font-weight: normal;"));
    // Taken from the manager here, and kept in step afterwards by updateSyncStatus.
    m_autoSyncBox->setChecked(m_manager->autoSync());
    syncRow->addWidget(m_syncNowButton);
    syncRow->addWidget(m_autoSyncBox);
    syncRow->addStretch();
    accountBox->addLayout(syncRow);

    accountBox->addWidget(
        makeNote(QStringLiteral("Syncs everything in your Documents/QLY folder. If the same file "
                                "was changed on two computers, both versions are kept."),
                 account));

    m_errorLabel = plainLabel(QStringLiteral("errorLabel"), account);
    themed(m_errorLabel, ErrorStyle);
    // onFailed shows this label while the account page is up. Refresh, a new sign-in, or a run
    // that ended well or offline hides it again.
    m_errorLabel->hide();
    accountBox->addWidget(m_errorLabel);

    auto* signOutRow = new QHBoxLayout;
    m_signOutButton = new QPushButton(QStringLiteral("Sign Out of This Computer"), account);
    m_signOutButton->setObjectName(QStringLiteral("signOutButton"));
    signOutRow->addWidget(m_signOutButton);
    signOutRow->addStretch();
    accountBox->addLayout(signOutRow);
    layout->addWidget(account);

    QGroupBox* computers = makeGroup(QStringLiteral("Signed-In Computers"), page);
    auto* computersBox = new QVBoxLayout(computers);
    computersBox->addWidget(makeNote(QStringLiteral("If you no longer use a computer, or it was "
                                                    "lost, sign it out here so it stops syncing."),
                                     computers));
    m_devicesList = new QListWidget(computers);
    m_devicesList->setAccessibleName(QStringLiteral("Computers"));
    m_devicesList->setObjectName(QStringLiteral("devicesList"));
    m_devicesList->setMinimumHeight(140);
    computersBox->addWidget(m_devicesList);
    auto* deviceRow = new QHBoxLayout;
    m_signOutSelectedButton =
        new QPushButton(QStringLiteral("Sign Out Selected Computer"), computers);
    m_signOutSelectedButton->setObjectName(QStringLiteral("signOutSelectedButton"));
    // Stays off until a computer in the list is selected.
    m_signOutSelectedButton->setEnabled(false);
    m_refreshButton = new QPushButton(QStringLiteral("Refresh"), computers);
    m_refreshButton->setObjectName(QStringLiteral("refreshButton"));
    deviceRow->addWidget(m_signOutSelectedButton);
    deviceRow->addWidget(m_refreshButton);
    deviceRow->addStretch();
    computersBox->addLayout(deviceRow);
    layout->addWidget(computers);
    layout->addStretch();

    connect(m_syncNowButton, &QPushButton::clicked, this, [this] {
        if (m_manager)
            m_manager->syncNow();
    });
    // Fires for the user's clicks. updateSyncStatus sets the box under a signal blocker, so its
    // own updates do not come back here.
    connect(m_autoSyncBox, &QCheckBox::toggled, this, [this](bool checked) {
        if (m_manager)
            m_manager->setAutoSync(checked);
    });
    connect(m_refreshButton, &QPushButton::clicked, this, [this] {
        // The old error is hidden first, so only a failure of this refresh can show.
        m_errorLabel->hide();
        refreshAccountAndDevices();
    });
    connect(m_signOutButton, &QPushButton::clicked, this, &SyncSettingsWidget::signOutThisComputer);
    connect(m_signOutSelectedButton, &QPushButton::clicked, this,
            &SyncSettingsWidget::signOutSelectedComputer);
    connect(m_devicesList, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        // A selection made while the manager is busy leaves the button off. updateBusy turns it
        // back on when the work ends.
        m_signOutSelectedButton->setEnabled(item && m_manager && !m_manager->isBusy());
    });
}

void SyncSettingsWidget::connectManager()
{
    SyncManager* manager = m_manager;
    connect(manager, &SyncManager::busyChanged, this, &SyncSettingsWidget::updateBusy);
    connect(manager, &SyncManager::failed, this, &SyncSettingsWidget::onFailed);
    connect(manager, &SyncManager::accountCreated, this, &SyncSettingsWidget::showRecoveryKey);
    connect(manager, &SyncManager::signedIn, this, &SyncSettingsWidget::showSignedInState);
    connect(manager, &SyncManager::signedOut, this, &SyncSettingsWidget::onSignedOut);
    connect(manager, &SyncManager::accountInfoChanged, this, &SyncSettingsWidget::onAccountInfo);
    connect(manager, &SyncManager::accountUnreachable, this,
            &SyncSettingsWidget::onAccountUnreachable);
    connect(manager, &SyncManager::devicesChanged, this, &SyncSettingsWidget::updateDevices);
    connect(manager, &SyncManager::syncStatusChanged, this, &SyncSettingsWidget::onStatusChanged);
    // Progress messages go straight into the status line, and the status timer leaves them in
    // place while a run lasts.
    connect(manager, &SyncManager::syncProgress, this,
            [this](const QString& message) { ViewText::setLine(m_statusLabel, message); });
}

// Lets a caller supply the time that the status texts are measured against.
void SyncSettingsWidget::setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

QDateTime SyncSettingsWidget::now() const
{
    // Without a clock set, the system's local time is used.
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

bool SyncSettingsWidget::isSignedInPageShown() const
{
    return m_stack->currentWidget() == m_signedInPage;
}

void SyncSettingsWidget::applyTheme(int theme)
{
    m_theme = theme;
    const auto fill = [theme](const char* styleTemplate) {
        return Palette::fill(QLatin1String(styleTemplate), theme);
    };
    // Inputs and secondary buttons carry no template property, so they are filled from these
    // lists.
    for (QLineEdit* edit : qAsConst(m_inputs))
        edit->setStyleSheet(fill(InputStyle));
    for (QPushButton* button : qAsConst(m_secondaryButtons))
        button->setStyleSheet(fill(SecondaryButtonStyle));
    m_storageBar->setStyleSheet(fill(StorageBarStyle));
    m_devicesList->setStyleSheet(fill(DevicesListStyle));
    // Refills every widget marked by themed(), including those whose template setMessage or
    // updateSyncStatus changed later.
    for (QWidget* widget : findChildren<QWidget*>()) {
        const QVariant styleTemplate = widget->property(StyleTemplate);
        if (styleTemplate.isValid())
            widget->setStyleSheet(Palette::fill(styleTemplate.toString(), theme));
    }
    // The account text contains a filled colour, so it is rebuilt, but only once it has been
    // shown.
    if (!m_accountLabel->text().isEmpty())
        showAccount();
}

void SyncSettingsWidget::showAccount()
{
    m_accountLabel->setText(
        Palette::fill(QLatin1String(AccountText), m_theme)
            .arg(m_manager->email().toHtmlEscaped(), m_manager->server().toHtmlEscaped()));
}

// Only the form's texts and visibility change. The fields keep what was typed.
void SyncSettingsWidget::setCreateMode(bool create)
{
    m_createMode = create;
    m_titleLabel->setText(create ? QStringLiteral("Create a Sync Account")
                                 : QStringLiteral("Sign In"));
    m_submitButton->setText(create ? QStringLiteral("Create Account") : QStringLiteral("Sign In"));
    m_modeLink->setText(create ? QStringLiteral("Already have an account? Sign in")
                               : QStringLiteral("New here? Create an account"));
    m_confirmLabel->setVisible(create);
    m_confirmEdit->setVisible(create);
    m_passwordNote->setVisible(create);
    // A message from the other mode no longer applies.
    m_messageLabel->hide();
}

void SyncSettingsWidget::setMessage(const QString& text, bool isError)
{
    ViewText::setLine(m_messageLabel, text);
    // The label is marked again each time, so a later theme change keeps the error or success
    // colour.
    themed(m_messageLabel, isError ? ErrorStyle : OkStyle, m_theme);
    // An empty text hides the label.
    m_messageLabel->setVisible(!text.isEmpty());
}

void SyncSettingsWidget::submit()
{
    // A second submit is ignored while a request runs, so Return and the button cannot start two.
    if (!m_manager || m_manager->isBusy())
        return;

    const QString email = m_emailEdit->text().trimmed();
    // The password goes on exactly as typed.
    const QString password = m_passwordEdit->text();
    // Surrounding spaces are removed, and an empty field means the default server.
    QString server = m_serverEdit->text().trimmed();
    if (server.isEmpty())
        server = SyncManager::defaultServer();

    // The checks run in order and stop at the first failure, putting focus on the field to fix.
    if (!SyncPageText::isValidEmail(email)) {
        setMessage(QStringLiteral("Please enter a valid email address."), true);
        m_emailEdit->setFocus();
        return;
    }
    if (password.isEmpty()) {
        setMessage(QStringLiteral("Please enter your password."), true);
        m_passwordEdit->setFocus();
        return;
    }

    // Signing in skips the length and confirmation checks, which apply only to creating an
    // account.
    if (!m_createMode) {
        setMessage(QStringLiteral("Signing in..."), false);
        m_manager->signIn(server, email, password);
        return;
    }

    if (password.size() < MinPasswordLength) {
        setMessage(QStringLiteral("Please use a password of at least %1 characters.")
                       .arg(MinPasswordLength),
                   true);
        m_passwordEdit->setFocus();
        return;
    }
    // Compared with the untrimmed password, so a stray space in either field counts as a mismatch.
    if (m_confirmEdit->text() != password) {
        setMessage(QStringLiteral("The passwords don't match."), true);
        m_confirmEdit->setFocus();
        return;
    }
    setMessage(QStringLiteral("Creating your account and encryption keys..."), false);
    m_manager->createAccount(server, email, password);
}

void SyncSettingsWidget::showSignedInState()
{
    // Both password fields are emptied as soon as the account page is set up.
    m_passwordEdit->setText(QString());
    m_confirmEdit->setText(QString());
    m_messageLabel->hide();
    m_errorLabel->hide();
    showAccount();
    // These placeholder values stay until accountInfoChanged or accountUnreachable arrives.
    m_storageLabel->setText(QStringLiteral("Checking storage..."));
    m_storageBar->setValue(0);
    m_storageBar->show();
    // devicesChanged refills the list. While the list is empty, no computer can be selected.
    m_devicesList->clear();
    m_signOutSelectedButton->setEnabled(false);
    m_stack->setCurrentWidget(m_signedInPage);
    updateSyncStatus();
    // Opened offline, the storage line says so; the status line and a run
    // say the rest.
    refreshAccountAndDevices(SyncManager::Refresh::QuietWhenUnreachable);
}

void SyncSettingsWidget::refreshAccountAndDevices(SyncManager::Refresh how)
{
    if (!m_manager)
        return;
    m_manager->refreshAccount(how);
    // The account and the devices are asked for separately, so either answer can arrive first.
    m_manager->refreshDevices(how);
}

void SyncSettingsWidget::updateSyncStatus()
{
    if (!m_manager)
        return;
    const bool syncing = m_manager->isSyncing();
    // The button is disabled during a run, and the manager itself also refuses a second run.
    m_syncNowButton->setEnabled(!syncing);
    m_syncNowButton->setText(syncing ? QStringLiteral("Syncing...") : QStringLiteral("Sync Now"));
    {
        // Without the blocker, setChecked would emit toggled and call setAutoSync back.
        const QSignalBlocker quiet(m_autoSyncBox);
        m_autoSyncBox->setChecked(m_manager->autoSync());
    }

    // During a run the line shows "Syncing..." in the neutral style, and the error or last-sync
    // text waits for the run's end.
    if (syncing) {
        m_statusLabel->setStyleSheet(QLatin1String(StatusStyle));
        m_statusLabel->setText(QStringLiteral("Syncing..."));
        return;
    }
    const QString error = m_manager->lastSyncError();
    ViewText::setLine(m_statusLabel,
                      SyncPageText::statusText(m_manager->lastSyncTime(), error, now()));
    // The ok or error style follows whether the manager reports an error. themed() records the
    // choice for later theme changes.
    themed(m_statusLabel, error.isEmpty() ? StatusOkStyle : StatusErrorStyle, m_theme);
}

void SyncSettingsWidget::updateDevices(const QList<SyncDevice>& devices)
{
    m_devicesList->clear();
    for (const SyncDevice& device : devices) {
        auto* item = new QListWidgetItem(SyncPageText::deviceItemText(device), m_devicesList);
        // The roles carry what signOutSelectedComputer needs, so it does not depend on the text
        // shown.
        item->setData(DeviceIdRole, device.id);
        item->setData(DeviceIsCurrentRole, device.current);
        item->setData(DeviceNameRole, device.name);
        if (device.current) {
            QFont font = item->font();
            font.setBold(true);
            item->setFont(font);
        }
    }
    // Clearing the list drops the selection, so the button stays off until a new one is made.
    m_signOutSelectedButton->setEnabled(false);
}

void SyncSettingsWidget::updateBusy(bool busy)
{
    m_submitButton->setEnabled(!busy);
    m_modeLink->setEnabled(!busy);
    for (QLineEdit* edit : qAsConst(m_inputs))
        edit->setEnabled(!busy);
    for (QPushButton* button : qAsConst(m_secondaryButtons))
        button->setEnabled(!busy);
    // When the work ends, the device button comes back only if a computer is selected. While busy
    // it stays off like the rest.
    if (!busy)
        m_signOutSelectedButton->setEnabled(m_devicesList->currentItem() != nullptr);

    // The flag limits the widget to one override cursor, however often busyChanged repeats a
    // value.
    if (busy && !m_busyCursor) {
        QApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
        m_busyCursor = true;
    } else if (!busy && m_busyCursor) {
        QApplication::restoreOverrideCursor();
        m_busyCursor = false;
    }
}

void SyncSettingsWidget::showRecoveryKey(const QString& key)
{
    // Nothing here copies the key but the dialog's field, which is emptied
    // when the dialog closes; the manager wipes its own text afterwards.
    RecoveryKeyDialog dialog(key, m_manager ? m_manager->email() : QString(), this, m_theme);
    Prompts::runDialog(&dialog);
    // The field is emptied after the dialog returns, however it was closed.
    dialog.clearKey();
}

void SyncSettingsWidget::onFailed(const QString& message)
{
    // The message goes to whichever page is up: the form's message on the signed-out page, the
    // error line on the account page.
    if (!isSignedInPageShown()) {
        setMessage(message, true);
    } else {
        ViewText::setLine(m_errorLabel, message);
        m_errorLabel->show();
    }
}

void SyncSettingsWidget::onSignedOut(const QString& reason)
{
    m_passwordEdit->setText(QString());
    m_confirmEdit->setText(QString());
    m_stack->setCurrentWidget(m_signedOutPage);
    // An empty reason hides the message, and any other reason shows in the error style.
    setMessage(reason, !reason.isEmpty());
}

void SyncSettingsWidget::onAccountInfo(qint64 usedBytes, qint64 quotaBytes)
{
    m_storageLabel->setText(SyncPageText::storageText(usedBytes, quotaBytes));
    // Whole percent of the quota, so 300 of 1000 bytes sets the bar to 30.
    m_storageBar->setValue(SyncPageText::storagePercent(usedBytes, quotaBytes));
    m_storageBar->show();
}

void SyncSettingsWidget::onAccountUnreachable()
{
    m_storageLabel->setText(QStringLiteral("Storage: unknown (the sync server can't be reached)"));
    // The bar is hidden, since there is no figure to show.
    m_storageBar->hide();
}

void SyncSettingsWidget::onStatusChanged()
{
    updateSyncStatus();
    const bool syncing = m_manager && m_manager->isSyncing();
    // Only the first status change without a run, after one with a run, counts as the run's end.
    const bool runEnded = m_sawSyncing && !syncing;
    m_sawSyncing = syncing;
    // A run that went well outdates whatever the line said before it; one
    // that could not reach the server says so in the status line, so a
    // refresh's failure above it would say it twice.
    if (runEnded
        && (m_manager->lastSyncError().isEmpty() || m_manager->status() == SyncStatus::Offline))
        m_errorLabel->hide();
    // This is asked on every status change that finds no run while signed in with this page shown,
    // not only at a run's end.
    if (m_manager && !syncing && m_manager->isSignedIn() && isSignedInPageShown())
        m_manager->refreshAccountAfterRun();
}

void SyncSettingsWidget::signOutThisComputer()
{
    const QMessageBox::StandardButton answer = Prompts::question(
        this, QStringLiteral("Sign Out"),
        QStringLiteral("Sign this computer out of sync?\n\nYour files stay on this computer; they "
                       "just won't sync until you sign in again."),
        QMessageBox::Yes | QMessageBox::No);
    // Only an explicit Yes signs out; any other answer does nothing.
    if (answer == QMessageBox::Yes && m_manager)
        m_manager->signOut();
}

void SyncSettingsWidget::signOutSelectedComputer()
{
    QListWidgetItem* item = m_devicesList->currentItem();
    if (!item)
        return;
    const int id = item->data(DeviceIdRole).toInt();
    // Selecting this computer asks a different question, but both answers lead to removeDevice
    // with the stored id.
    const QString question = item->data(DeviceIsCurrentRole).toBool()
        ? QStringLiteral("This is the computer you're using. Sign it out of sync?")
        : QStringLiteral("Sign out \"%1\"? It will stop syncing until someone signs in on it "
                         "again.")
              .arg(ViewBound::line(item->data(DeviceNameRole).toString()));
    const QMessageBox::StandardButton answer = Prompts::question(
        this, QStringLiteral("Sign Out Computer"), question, QMessageBox::Yes | QMessageBox::No);
    if (answer == QMessageBox::Yes && m_manager)
        m_manager->removeDevice(id);
}
