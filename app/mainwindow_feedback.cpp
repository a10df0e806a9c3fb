// Feedback from background work: updates, model downloads, the beta notice,
// and the notices about store files.
#include "mainwindow.h"

#include "ai/aihelper.h"
#include "ai/modeldownloader.h"
#include "app/settingstab.h"
#include "app/updatemanager.h"
#include "app/version.h"
#include "core/apppaths.h"
#include "core/appsettings.h"
#include "core/prompts.h"
#include "core/settingsstore.h"
#include "core/storebudget.h"
#include "core/storefile.h"
#include "planning/planningfile.h"
#include "scripture/notemanager.h"
#include "sermon/sermonlibrary.h"

#include <QDir>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

void MainWindow::onUpdateAvailable(const QString& version, const QString& notes)
{
    m_progressBar->hide();
    const QString question =
        QStringLiteral("Quillory %1 is available (you have %2).\n\nDownload and install it now?")
            .arg(version, QStringLiteral(APP_VERSION));
    const QMessageBox::StandardButton answer =
        Prompts::questionWithDetails(this, QStringLiteral("Update Available"), question, notes,
                                     QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_progressBar->setFormat(QStringLiteral("Updating Application... %p%"));
    m_progressBar->show();
    statusBar()->showMessage(QStringLiteral("Downloading update..."));
    m_updateManager->startDownload();
}

void MainWindow::onDownloadFinished(const QString& path)
{
    // Nothing is started here: the checked file stays where it was put, and
    // the user is told where that is.
    m_progressBar->hide();
    const QString shown = AppPaths::shownPath(path);
    statusBar()->showMessage(QStringLiteral("Download complete: %1").arg(shown), 5000);
    Prompts::information(this, QStringLiteral("Update Ready"),
                         QStringLiteral("The update has been downloaded and checked. It is kept "
                                        "at:\n%1")
                             .arg(shown));
}

void MainWindow::connectBackgroundJobs()
{
    // Both jobs share the bar; the last report wins.
    auto showProgress = [this](int percent, const QString& format) {
        m_progressBar->setRange(0, 100);
        m_progressBar->setValue(percent);
        m_progressBar->setFormat(format);
        m_progressBar->show();
    };

    connect(m_updateManager, &UpdateManager::checkStarted, this, [this] {
        statusBar()->showMessage(QStringLiteral("Checking for updates..."));
        m_progressBar->setRange(0, 0);
        m_progressBar->show();
    });
    connect(m_updateManager, &UpdateManager::progressUpdated, this, [showProgress](int percent) {
        showProgress(percent, QStringLiteral("Updating Application... %p%"));
    });
    connect(m_modelDownloader, &ModelDownloader::progressUpdated, this,
            [this, showProgress](int percent) {
                showProgress(percent, QStringLiteral("Downloading AI Model... %p%"));
                m_modelCancelButton->show();
            });
    connect(m_modelDownloader, &ModelDownloader::downloadFinished, this,
            &MainWindow::onModelDownloaded);
    connect(m_modelDownloader, &ModelDownloader::errorOccurred, this,
            [this](const QString& message) {
                m_progressBar->hide();
                m_modelCancelButton->hide();
                Prompts::critical(this, QStringLiteral("Download Error"), message);
            });
    connect(m_modelCancelButton, &QPushButton::clicked, m_modelDownloader,
            &ModelDownloader::cancel);
    connect(m_modelDownloader, &ModelDownloader::downloadCancelled, this, [this] {
        m_progressBar->hide();
        m_modelCancelButton->hide();
        statusBar()->showMessage(QStringLiteral("Model download cancelled."), 5000);
    });
    connect(m_updateManager, &UpdateManager::noUpdateFound, this, [this] {
        m_progressBar->hide();
        statusBar()->showMessage(QStringLiteral("Your version is up to date."), 5000);
        tellUpdateResult([this] {
            Prompts::information(
                this, QStringLiteral("Check for Updates"),
                QStringLiteral("No updates found. You are running the latest version."));
        });
    });
    connect(m_updateManager, &UpdateManager::updateAvailable, this,
            [this](const QString& version, const QString& notes) {
                m_progressBar->hide();
                tellUpdateResult([this, version, notes] { onUpdateAvailable(version, notes); });
            });
    connect(m_updateManager, &UpdateManager::downloadFinished, this,
            &MainWindow::onDownloadFinished);
    connect(m_updateManager, &UpdateManager::errorOccurred, this, [this](const QString& message) {
        m_progressBar->hide();
        statusBar()->showMessage(QStringLiteral("Update error: ") + message, 5000);
        tellUpdateResult(
            [this, message] { Prompts::warning(this, QStringLiteral("Update Error"), message); });
    });
}

void MainWindow::startStartupUpdateCheck()
{
    m_startupUpdateCheck = true;
    m_updateManager->checkForUpdates();
}

void MainWindow::tellUpdateResult(std::function<void()> show)
{
    if (!m_startupUpdateCheck) {
        show();
        return;
    }
    m_startupUpdateCheck = false;
    holdNotice(std::move(show));
}

void MainWindow::onModelDownloaded(const QString& fileName)
{
    m_progressBar->hide();
    m_modelCancelButton->hide();
    m_prefs.localModel = fileName;
    if (AiHelper* ai = m_aiHelper)
        ai->setLocalModel(fileName);
    settingsTabsFollow();
    saveState();
    Prompts::information(
        this, QStringLiteral("Download Complete"),
        QStringLiteral("Model '%1' has been successfully downloaded, automatically "
                       "selected, and is ready for use.")
            .arg(fileName));
}

void MainWindow::showBetaNotice()
{
    Prompts::information(
        this, QStringLiteral("Beta Channel Active"),
        QStringLiteral("<b>You are currently using the Beta Channel.</b>\n\nUpdates "
                       "will be pulled from the experimental Bug Reports "
                       "repository. You can switch back to the Stable channel "
                       "anytime in Settings."),
        Qt::RichText);
}

namespace {

// A write's error text as a sentence of a notice: paths inside the data
// folder as the user finds them there, ending in a full stop.
QString shownReason(QString reason)
{
    const QString root = QDir::toNativeSeparators(AppPaths::root()) + QDir::separator();
    reason.replace(root, QString());
    reason = reason.trimmed();
    if (reason.isEmpty())
        reason = QStringLiteral("The file could not be written");
    if (!reason.endsWith(QLatin1Char('.')))
        reason += QLatin1Char('.');
    return reason;
}

QString notesNotice(const QString& copy, SetAsideReason reason)
{
    if (reason == SetAsideReason::TooLarge)
        return QStringLiteral("Your notes file is too large to read (over %1), so Quillory started "
                              "with empty notes. The file was kept unchanged in your Quillory data "
                              "folder at:\n%2")
            .arg(StoreBudget::sizeText(kMaxNotesFileBytes), AppPaths::shownPath(copy));
    return QStringLiteral("Your notes file could not be read, so Quillory started with empty "
                          "notes. The unreadable file was kept unchanged at:\n%1")
        .arg(AppPaths::shownPath(copy));
}

QString libraryNotice(const QString& copy, SetAsideReason reason)
{
    const QString why = reason == SetAsideReason::TooLarge
        ? QStringLiteral("is too large to read (over %1)")
              .arg(StoreBudget::sizeText(kMaxSermonLibraryBytes))
        : QStringLiteral("could not be read");
    return QStringLiteral("Your sermon library file %1, so Quillory started with an empty sermon "
                          "library; your sermon files are not affected. The file was kept "
                          "unchanged in your Quillory data folder at:\n%2")
        .arg(why, AppPaths::shownPath(copy));
}

QString mergedNotice(const QString& file, const QString& copy, const QStringList& names)
{
    // A file that could not be merged record by record is kept whole.
    const QString entries =
        names.isEmpty() ? QStringLiteral("the whole file") : RecordMerge::namesText(names);
    return QStringLiteral("%1 changed while Quillory was saving it; both were kept, and where "
                          "both changed the same entry (%2) the other version is in \"%3\".")
        .arg(AppPaths::shownPath(file), entries, AppPaths::shownPath(copy));
}

} // namespace

void MainWindow::connectStoreNotices()
{
    // What was set aside before the window existed waits like the rest.
    const QList<AppSettings::UnusedFile> settingsFiles = AppSettings::takeUnusedFiles();
    for (const AppSettings::UnusedFile& unused : settingsFiles)
        showStoreNotice(unused.title(), unused.text());

    NoteManager* notes = NoteManager::instance();
    SetAsideReason reason = SetAsideReason::Unreadable;
    const QString copy = notes->takeSetAsideNotice(&reason);
    if (!copy.isEmpty())
        showStoreNotice(QStringLiteral("Notes File Unreadable"), notesNotice(copy, reason));
    connect(notes, &NoteManager::fileSetAside, this,
            [this, notes](const QString& copy, SetAsideReason reason) {
                notes->takeSetAsideNotice();
                showStoreNotice(QStringLiteral("Notes File Unreadable"), notesNotice(copy, reason));
            });

    SermonLibrary* library = SermonLibrary::instance();
    const QString libraryCopy = library->takeSetAsideNotice(&reason);
    if (!libraryCopy.isEmpty())
        showStoreNotice(QStringLiteral("Sermon Library Unreadable"),
                        libraryNotice(libraryCopy, reason));
    connect(library, &SermonLibrary::fileSetAside, this,
            [this, library](const QString& copy, SetAsideReason reason) {
                library->takeSetAsideNotice();
                showStoreNotice(QStringLiteral("Sermon Library Unreadable"),
                                libraryNotice(copy, reason));
            });

    // A store's file changed while it was being saved: both were kept.
    connect(StoreFile::notices(), &StoreFile::copyKept, this,
            [this](const QString& file, const QString& copy, const QStringList& names) {
                showStoreNotice(QStringLiteral("Changes Kept"),
                                mergedNotice(file, copy, names));
            });
    // Records read or merged off the GUI thread reach the views showing them.
    connect(StoreFile::notices(), &StoreFile::recordsArrived, this,
            &MainWindow::refreshStoreViews);

    PlanningFileNotifier* planning = PlanningFileNotifier::instance();
    connect(planning, &PlanningFileNotifier::fileSetAside, this,
            &MainWindow::showPlanningFileSetAside);
    connect(planning, &PlanningFileNotifier::saveRefused, this, [this](const QString& file) {
        showStoreNotice(
            QStringLiteral("Save Failed"),
            QStringLiteral("Your %1 would pass %2, the most Quillory reads back, so the "
                           "change was not saved. Remove some entries and try again.")
                .arg(planningFileContents(file), StoreBudget::sizeText(kMaxPlanningFileBytes)));
    });
    connect(planning, &PlanningFileNotifier::saveFailed, this,
            [this](const QString& file, const QString& reason) {
                showStoreNotice(QStringLiteral("Save Failed"),
                                QStringLiteral("Your %1 could not be saved to %2. %3 Quillory "
                                               "keeps the change until it closes and tries "
                                               "again with your next change.")
                                    .arg(planningFileContents(file), AppPaths::shownPath(file),
                                         shownReason(reason)));
            });

    // A settings file that cannot be written is told once a run; the
    // saves that tell in words of their own (Settings, closing) count too.
    connect(SettingsStoreNotifier::instance(), &SettingsStoreNotifier::saveFailed, this,
            [this](const QString& file, const QString& reason) {
                showStoreNotice(QStringLiteral("Save Failed"),
                                QStringLiteral("Your settings could not be saved to %1. %2 They "
                                               "stay in effect until Quillory closes.")
                                    .arg(AppPaths::shownPath(file), shownReason(reason)));
            });
}

void MainWindow::showStoreNotice(const QString& title, const QString& text)
{
    holdNotice([this, title, text] { Prompts::warning(this, title, text); });
}

void MainWindow::holdNotice(std::function<void()> show)
{
    m_heldNotices.append(std::move(show));
    // Posted: a store tells while it reads or writes (a tab being built, a
    // sync being applied), no place for a modal message.
    QTimer::singleShot(0, this, &MainWindow::showHeldNotices);
}

void MainWindow::startupDialogsClosed()
{
    m_startupDialogsClosed = true;
    showHeldNotices();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_heldNotices.isEmpty())
        QTimer::singleShot(0, this, &MainWindow::showHeldNotices);
}

void MainWindow::showHeldNotices()
{
    // One box at a time; a notice told while one is open waits its turn.
    if (!m_startupDialogsClosed || !isVisible() || m_showingNotices)
        return;
    m_showingNotices = true;
    while (!m_heldNotices.isEmpty()) {
        const std::function<void()> show = m_heldNotices.takeFirst();
        show();
    }
    m_showingNotices = false;
}
