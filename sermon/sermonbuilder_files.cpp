// File operations of the editor: opening, saving, the save-location warning,
// recent sermons, the PDF export, crash-recovery snapshots and the reaction
// to a sermon that sync changed. The file format itself is SermonFile's, the
// slide side file the slide builder's.
#include "sermonbuilder.h"

#include "sermon/slidebuilder.h"
#include "sermon/slidesidefile.h"

#include "core/apppaths.h"
#include "core/busynote.h"
#include "core/prompts.h"
#include "core/storebudget.h"
#include "core/viewtext.h"
#include "sermon/manuscriptedit.h"
#include "sermon/sermondata.h"
#include "sermon/sermonfile.h"
#include "sermon/sermonlibrary.h"
#include "sermon/sermonlibrarydialog.h"
#include "sermon/sermonmanager.h"
#include "sermon/sermonsnapshot.h"
#include "sync/syncmanager.h"

#include <QAction>
#include <QDateEdit>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QSpinBox>
#include <QTextCursor>
#include <QTextDocument>

namespace {

QString sermonsFolder() { return AppPaths::dir(QStringLiteral("Sermons")); }

// The word in the status bar while a file is opened, saved or exported.
QString busyWord(const QString& pattern, const QString& path)
{
    return pattern.arg(BusyNote::shownName(QFileInfo(path).completeBaseName()));
}

} // namespace

void SermonBuilder::setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

void SermonBuilder::setOpenElsewhere(std::function<bool(const QString&)> hook)
{
    m_openElsewhere = std::move(hook);
}

void SermonBuilder::setSignedInProbe(std::function<bool()> probe)
{
    m_signedInProbe = std::move(probe);
}

bool SermonBuilder::signedInToSync() const
{
    return m_signedInProbe ? m_signedInProbe() : SyncManager::instance()->isSignedIn();
}

SermonData SermonBuilder::metadata() const
{
    SermonData data;
    data.title = m_titleEdit->text();
    data.subject = m_subjectEdit->text();
    data.passage = m_passageEdit->text();
    data.date = m_dateEdit->date();
    data.series = m_seriesEdit->text();
    data.part = m_partSpin->value();
    return data;
}

void SermonBuilder::applyMetadata(const SermonData& data)
{
    m_titleEdit->setText(data.title);
    m_subjectEdit->setText(data.subject);
    m_passageEdit->setText(data.passage);
    // A file or snapshot without a usable date keeps the one shown.
    if (data.date.isValid())
        m_dateEdit->setDate(data.date);
    m_seriesEdit->setText(data.series);
    m_partSpin->setValue(data.part);
}

// ---- Opening

void SermonBuilder::onLoadClicked()
{
    const QString path = Prompts::getOpenFileName(
        this, QStringLiteral("Load Sermon"), sermonsFolder(),
        QStringLiteral("All Supported Files (*.odt *.fodt *.html *.htm *.xhtml);;LibreOffice "
                       "Files (*.odt *.fodt);;HTML Files (*.html *.htm *.xhtml)"));
    if (!path.isEmpty())
        loadSermon(path);
}

void SermonBuilder::browseSermonLibrary()
{
    SermonLibraryDialog dialog(this);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFilePath().isEmpty())
        loadSermon(dialog.selectedFilePath());
}

bool SermonBuilder::confirmReplace()
{
    if (!m_modified)
        return true;
    const auto answer = Prompts::question(
        this, QStringLiteral("Unsaved Changes"),
        QStringLiteral("Do you want to save changes to this sermon before opening another?"),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    if (answer == QMessageBox::Discard)
        return true;
    // A failed save counts as Cancel: the unsaved sermon stays.
    return answer == QMessageBox::Save && saveSermon();
}

void SermonBuilder::loadSermon(const QString& path)
{
    // One tab per file: a sermon open in a tab is brought forward there.
    if (m_openElsewhere && m_openElsewhere(path))
        return;
    if (confirmReplace())
        openFile(path);
}

namespace {

// What the other program's file held that is not where it stood there.
QString textOnlyAdditions(const SermonFile::Loaded& loaded)
{
    QString added;
    if (loaded.commentsOrChangesLeftOut)
        added += QStringLiteral(" Comments and tracked changes were left out.");
    if (loaded.notesFollowText)
        added += QStringLiteral(" Footnotes follow the text.");
    return added;
}

} // namespace

bool SermonBuilder::openFile(const QString& path, QString* failure, bool fromSync)
{
    const BusyNote busy(this, busyWord(QStringLiteral("Opening \"%1\"\u2026"), path));
    const SermonFile::Loaded loaded = SermonFile::load(path);
    if (loaded.status == SermonFile::Loaded::Status::NotReadable) {
        qWarning() << "Could not read sermon" << path << ":" << loaded.error;
        if (failure)
            *failure = loaded.error;
        else
            Prompts::warning(this, SermonFile::openErrorTitle(), SermonFile::openErrorText());
        return false;
    }
    SermonData fields = metadata();
    ManuscriptEdit::Arrival arrival;
    // Kept for the sermon shown when this one is refused.
    const QHash<QString, QByteArray> previousPictures = m_manuscriptEdit->packagePictures();
    const QStringList previousUnread = m_manuscriptEdit->unreadPackagePictures();
    QString error = loaded.error;
    if (!loaded.isLoaded() && error.isEmpty())
        error = QStringLiteral("It could not be read.");
    if (loaded.isLoaded()) {
        // What the editor will hold, measured as a save would write it,
        // before any of it is shown: a package this program wrote by the
        // count its save made, before anything is built; other programs'
        // text as Qt builds it.
        loaded.applyFieldsTo(fields);
        const bool plain = loaded.isPlainText();
        // The text names its packed pictures as it is built.
        m_manuscriptEdit->setPackagePictures(loaded.pictures, loaded.picturesNotRead);
        // An .html file is another program's markup; the data member and
        // what is read from content.xml are this program's.
        const BoundedHtml::Origin origin = loaded.source == SermonFile::Loaded::Source::HtmlFile
            ? BoundedHtml::Origin(m_manuscriptEdit->surface())
            : BoundedHtml::Origin(BoundedHtml::OwnMarkup);
        const ManuscriptEdit::Count count =
            loaded.hasMetadata() ? ManuscriptEdit::Count::Written : ManuscriptEdit::Count::Arriving;
        arrival =
            m_manuscriptEdit->prepare(plain ? loaded.plainText : loaded.data.html, !plain, origin,
                                      QTextCursor(m_manuscriptEdit->document()), true, &fields,
                                      count);
        error = arrival.refusal;
        if (!error.isEmpty())
            m_manuscriptEdit->setPackagePictures(previousPictures, previousUnread);
    }
    if (!error.isEmpty()) {
        qWarning() << "Could not open sermon" << path << ":" << error;
        if (failure) {
            *failure = error;
        } else {
            Prompts::warning(this, SermonFile::openErrorTitle(),
                             QStringLiteral("The file %1 could not be opened.\n\n%2")
                                 .arg(QDir::toNativeSeparators(path), error));
        }
        return false;
    }

    m_filling = true;
    applyMetadata(fields);
    m_manuscriptEdit->replaceAll(arrival);
    applyPrep(fields.prep);
    m_filling = false;
    // Every picture measured now: what is left out is held, and the
    // package members no save can keep as they are are known at once.
    m_manuscriptEdit->loadPictures();
    const bool picturesKept =
        SermonFile::picturesNoSaveKeeps(*m_manuscriptEdit->document()).isEmpty();

    m_currentFile = path;
    // Filling the fields counted as edits; the sermon is as its file has it.
    m_modified = false;
    // The slides beside the sermon come with it (an unreadable side file is
    // remembered and never overwritten by a later save without slides).
    m_slideEditor->openSideFile(path, !fromSync);
    stampFiles(loaded.stamp);
    m_damagedFile =
        loaded.damaged || !picturesKept ? QFileInfo(path).absoluteFilePath() : QString();
    updateRecentFiles();

    // Without the data member only the paragraphs came through, and a save
    // here would replace the other program's file with them: say so, once
    // for the file (a sync reload of it does not repeat it).
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (loaded.source != SermonFile::Loaded::Source::ContentXml) {
        m_textOnlyNoticed.clear();
    } else if (m_textOnlyNoticed != absolute) {
        m_textOnlyNoticed = absolute;
        // A damaged or flat text is never written over: Save asks for a name.
        const QString saving = loaded.damaged
            ? QStringLiteral("Its text is damaged after the part shown, so saving asks for a new "
                             "name and that file stays as it is.")
            : !picturesKept ? SermonFile::picturesKeptAsTheyAreNotice()
            : SermonFile::kindOf(path) == SermonFile::Kind::FlatText
            ? QStringLiteral("Saving it asks for a new .odt name, so that file stays as it is.")
            : QStringLiteral("Saving it here keeps only what is shown; use Save As to leave that "
                             "file as it is.");
        Prompts::information(
            this, QStringLiteral("Opened as Text Only"),
            QStringLiteral("\"%1\" was last saved by another program, so only its text was "
                           "opened: its title, fields, preparation sheets and formatting were not "
                           "found. %2")
                    .arg(QFileInfo(path).fileName(), saving)
                + textOnlyAdditions(loaded));
    }
    // A sermon this program wrote whose package holds a picture no save
    // keeps as it is (written so by hand, or cut short): said as for
    // another program's file, and not again when sync reloads it.
    if (loaded.source != SermonFile::Loaded::Source::ContentXml && !picturesKept && !fromSync) {
        Prompts::information(this, QStringLiteral("Pictures Not Shown"),
                             QStringLiteral("\"%1\" was opened. ").arg(QFileInfo(path).fileName())
                                 + SermonFile::picturesKeptAsTheyAreNotice());
    }
    // Where the decoder guessed, once for the file (a sync reload of it
    // does not repeat it).
    if (loaded.strayBytes == 0) {
        m_utf8Noticed.clear();
    } else if (m_utf8Noticed != absolute) {
        m_utf8Noticed = absolute;
        Prompts::information(
            this, QStringLiteral("Opened as UTF-8"),
            QStringLiteral("\u201C%1\u201D is UTF-8 text but for a few bytes, which were read as "
                           "Windows-1252 characters (such as \u201C \u201D or \u00E9). Places "
                           "read so: %2, the first on line %3. Check them before saving; the "
                           "file itself is unchanged.")
                // One pass: a name holding "%2" stays as it is.
                .arg(QFileInfo(path).fileName(), QLocale().toString(loaded.strayBytes),
                     QLocale().toString(loaded.firstStrayLine)));
    }
    return true;
}

// ---- Saving

bool SermonBuilder::saveAsksName() const
{
    return !m_damagedFile.isEmpty() && !m_currentFile.isEmpty()
        && QFileInfo(m_currentFile).absoluteFilePath() == m_damagedFile;
}

bool SermonBuilder::saveSermon()
{
    // Only packages are written: a sermon opened from .html or .txt would
    // otherwise turn that file into a zip archive.
    if (m_currentFile.isEmpty() || !SermonFile::isPackagePath(m_currentFile))
        return saveAsOdt();
    // A file read only up to the damage in it is never written over: what
    // follows the damage may still be recovered elsewhere.
    if (saveAsksName())
        return saveAsOdt();
    return saveToFile(m_currentFile);
}

bool SermonBuilder::addSuffix(QString& path, const QString& suffix, const QString& caption)
{
    const QString full = SermonFile::withSuffix(path, suffix);
    if (full != path && QFileInfo::exists(full)) {
        const auto answer =
            Prompts::question(this, caption,
                              QStringLiteral("%1 already exists.\nDo you want to replace it?")
                                  .arg(QFileInfo(full).fileName()),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return false;
    }
    path = full;
    return true;
}

bool SermonBuilder::saveAsOdt()
{
    const QString caption = QStringLiteral("Save Sermon as ODT");
    QString path = Prompts::getSaveFileName(
        this, caption,
        sermonsFolder() + QLatin1Char('/')
            + SermonFile::proposedFileName(m_titleEdit->text(), QStringLiteral("odt")),
        QStringLiteral("OpenDocument Files (*.odt)"));
    if (path.isEmpty() || !addSuffix(path, QStringLiteral("odt"), caption))
        return false;
    if (!confirmSaveLocation(path))
        return false;
    // The new name is the sermon's from now on, even when this write fails.
    m_currentFile = path;
    return saveToFile(path);
}

bool SermonBuilder::confirmSaveLocation(QString& path)
{
    if (!SermonFile::needsSaveLocationWarning(path, signedInToSync(),
                                              SermonManager::instance()->warnsBeforeSavingOutside(),
                                              AppPaths::root())) {
        return true;
    }

    enum { SaveToFolder, SaveHere };
    PromptRequest request;
    request.parent = this;
    request.icon = QMessageBox::Warning;
    request.title = QStringLiteral("Save Outside Synced Folder");
    request.text = QStringLiteral(
        "This sermon is being saved outside your QLY folder, so it won't sync to your other "
        "computers.");
    request.informativeText =
        QStringLiteral("Synced folder: ") + QDir::toNativeSeparators(sermonsFolder());
    request.choices = {{QStringLiteral("Save to QLY Folder Instead"), QMessageBox::AcceptRole},
                       {QStringLiteral("Save Here Anyway"), QMessageBox::DestructiveRole}};
    request.defaultChoice = SaveToFolder;
    request.buttons = QMessageBox::Cancel;
    request.checkBoxText = QStringLiteral("Don't warn me again");
    const PromptAnswer answer = Prompts::choose(request);

    // Cancel and Escape leave the warning on, whatever the check box says.
    if (answer.choice >= 0 && answer.checked)
        SermonManager::instance()->setWarnsBeforeSavingOutside(false);
    if (answer.choice == SaveHere)
        return true;
    if (answer.choice != SaveToFolder)
        return false;

    const QString inFolder = SermonFile::pathInSermonsFolder(path);
    if (QFileInfo::exists(inFolder)) {
        const auto replace = Prompts::question(
            this, QStringLiteral("Replace Sermon?"),
            QFileInfo(inFolder).fileName()
                + QStringLiteral(" already exists in your QLY Sermons folder. Replace it?"),
            QMessageBox::Yes | QMessageBox::No);
        if (replace != QMessageBox::Yes)
            return false;
    }
    path = inFolder;
    return true;
}

QString SermonBuilder::slidesRefusal() const
{
    if (!m_slideEditor->hasContent())
        return QString();
    const QString budget = SlideSideFile::overBudget(m_slideEditor->slides());
    if (!budget.isEmpty())
        return budget;
    if (m_slideEditor->serializeSlides().toUtf8().size() > SlideSideFile::kMaxFileBytes) {
        return QStringLiteral("Its slides take more than %1, the most one slide file holds. "
                              "Remove slides or shorten their text.")
            .arg(StoreBudget::sizeText(SlideSideFile::kMaxFileBytes));
    }
    return QString();
}

bool SermonBuilder::changedOnDisk(const QString& path) const
{
    if (!m_fileStamp.isSet() || QFileInfo(path).absoluteFilePath() != m_fileStamp.path)
        return false;
    // A file that is gone is written again as it is here; so are slides
    // whose file is gone.
    if (!QFileInfo::exists(path))
        return false;
    return !DiskStamp::bothHold(m_fileStamp, m_slidesStamp);
}

void SermonBuilder::stampFiles(const DiskStamp& file)
{
    m_fileStamp = file;
    m_slidesStamp =
        file.isSet() ? DiskStamp::ofFile(SermonFile::slidesSidecarPath(file.path)) : DiskStamp();
}

bool SermonBuilder::saveBesideChangedFile()
{
    enum { KeepMine, LoadDisk };
    PromptRequest request;
    request.parent = this;
    request.icon = QMessageBox::Question;
    request.title = QStringLiteral("Sermon Changed on Disk");
    request.text = QStringLiteral("\"%1\" was changed on disk after it was opened here (in "
                                  "another tab, by another program or by sync).")
                       .arg(QFileInfo(m_currentFile).completeBaseName());
    request.informativeText = QStringLiteral(
        "Keep what you have here as a separate copy, or load the version on disk. Either way, "
        "nothing is lost: what you have here is saved as a copy.");
    request.buttons = QMessageBox::NoButton;
    request.choices = {{QStringLiteral("Keep Mine as a Copy"), QMessageBox::RejectRole},
                       {QStringLiteral("Load the Version on Disk"), QMessageBox::AcceptRole}};
    request.defaultChoice = KeepMine;
    if (Prompts::choose(request).choice == LoadDisk) {
        QString copy;
        if (!saveLocalCopy(&copy))
            return false;
        loadTheirVersion(copy);
        return true;
    }
    // Escape and closing the box keep the user's text too; the file on disk
    // stays as the other writer left it.
    const QString copy = SermonFile::keepMineCopyPath(m_currentFile, m_clock());
    m_currentFile = copy;
    if (!saveToFile(copy))
        return false;
    emit syncNotice(
        QStringLiteral("Your edits were saved as \"%1\".").arg(QFileInfo(copy).completeBaseName()));
    return true;
}

bool SermonBuilder::saveToFile(const QString& path)
{
    // Two writers of one file: neither is written over without a word.
    if (changedOnDisk(path))
        return saveBesideChangedFile();
    const BusyNote busy(this, busyWord(QStringLiteral("Saving \"%1\"\u2026"), path));
    SermonData data = metadata();
    data.html = m_manuscriptEdit->toHtml();
    data.prep = prepData();
    // Nothing is written that would not open again: the sermon file checks
    // its own members, the slides are checked here, before either is written.
    QString error = slidesRefusal();
    const bool slidesFit = error.isEmpty();
    QByteArray written;
    SermonFile::DocumentSize measured;
    const bool savedHere = slidesFit
        && SermonFile::save(path, *m_manuscriptEdit->document(), data, &error, &written, &measured);
    // The save counted the manuscript exactly: typing counts on from there.
    if (slidesFit)
        m_manuscriptEdit->setExactCount(measured);
    if (!savedHere) {
        Prompts::warning(this, QStringLiteral("Save Failed"),
                         QStringLiteral("The sermon could not be saved to %1.\n\n%2")
                             .arg(QDir::toNativeSeparators(path), error));
        return false;
    }
    m_modified = false;
    // The file is our own package now: should another program save over it
    // again, opening it says so again.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (absolute == m_textOnlyNoticed)
        m_textOnlyNoticed.clear();
    if (absolute == m_damagedFile)
        m_damagedFile.clear();
    updateRecentFiles();
    QString slidesError;
    const bool slidesSaved = m_slideEditor->saveSideFile(path, &slidesError);
    // What this editor wrote is what the next save compares with; a copy
    // saved beside the current file leaves the current file's stamp.
    if (absolute == QFileInfo(m_currentFile).absoluteFilePath())
        stampFiles(DiskStamp::ofBytes(path, written, QFileInfo(path).lastModified()));

    // The sermon itself is safe on disk; a library that could not be written
    // keeps the record in memory and writes it with the next change.
    SermonLibrary* library = SermonLibrary::instance();
    library->recordSermon(path, data.title, data.subject, data.passage,
                          data.date.toString(Qt::ISODate), data.series, data.part);
    QString libraryError;
    if (!library->waitForSave(&libraryError)) {
        Prompts::warning(this, QStringLiteral("Sermon Library"),
                         QStringLiteral("The sermon was saved, but the sermon library could not "
                                        "be updated:\n%1")
                             .arg(libraryError));
    }
    if (!slidesSaved) {
        // The sermon file is written, but its slides are not: it stays
        // unsaved, so closing still asks.
        m_modified = true;
        Prompts::warning(this, QStringLiteral("Save Failed"),
                         QStringLiteral("The sermon was saved, but its slides could not be saved "
                                        "to %1.\n\n%2")
                             .arg(QDir::toNativeSeparators(SlideSideFile::pathBeside(path)),
                                  slidesError));
        return false;
    }
    emit saved(path);
    return true;
}

void SermonBuilder::exportToPdf()
{
    const QString caption = QStringLiteral("Export PDF");
    QString path = Prompts::getSaveFileName(
        this, caption,
        sermonsFolder() + QLatin1Char('/')
            + SermonFile::proposedFileName(m_titleEdit->text(), QStringLiteral("pdf")),
        QStringLiteral("PDF Files (*.pdf)"));
    if (path.isEmpty() || !addSuffix(path, QStringLiteral("pdf"), caption))
        return;
    QString error;
    bool exported = false;
    {
        const BusyNote busy(this, busyWord(QStringLiteral("Exporting \"%1\"\u2026"), path));
        exported =
            SermonFile::exportPdf(*m_manuscriptEdit->document(), path, m_titleEdit->text(), &error);
    }
    if (!exported) {
        Prompts::warning(this, QStringLiteral("Export Failed"),
                         QStringLiteral("The PDF could not be written to %1.\n\n%2")
                             .arg(QDir::toNativeSeparators(path), error));
        return;
    }
    Prompts::information(this, QStringLiteral("Export"), QStringLiteral("Sermon exported to PDF!"));
}

// ---- Recent sermons

void SermonBuilder::updateRecentFiles()
{
    SermonManager* manager = SermonManager::instance();
    const QStringList recent =
        m_currentFile.isEmpty() ? manager->recentFiles() : manager->addRecentFile(m_currentFile);

    // An entry may be the one whose trigger got us here: delete it later.
    const QList<QAction*> old = m_recentMenu->actions();
    for (QAction* action : old) {
        m_recentMenu->removeAction(action);
        action->deleteLater();
    }
    if (recent.isEmpty()) {
        m_recentMenu->addAction(QStringLiteral("No Recent Sermons"))->setEnabled(false);
        return;
    }
    for (const QString& path : recent) {
        QAction* entry = m_recentMenu->addAction(ViewText::literal(QFileInfo(path).fileName()));
        entry->setData(path);
        connect(entry, &QAction::triggered, this, &SermonBuilder::openRecentFile);
    }
}

void SermonBuilder::openRecentFile()
{
    auto* entry = qobject_cast<QAction*>(sender());
    if (!entry)
        return;
    const QString path = entry->data().toString();
    if (QFileInfo::exists(path)) {
        loadSermon(path);
        return;
    }
    // The entry stays: the file may come back (a drive, a sync).
    Prompts::warning(this, QStringLiteral("File Not Found"),
                     QStringLiteral("The recent file no longer exists."));
    updateRecentFiles();
}

// ---- Crash recovery

QJsonObject SermonBuilder::recoverySnapshot() const
{
    SermonSnapshot snapshot;
    snapshot.filePath = m_currentFile;
    snapshot.sermon = metadata();
    snapshot.sermon.html = m_manuscriptEdit->toHtml();
    snapshot.sermon.prep = prepData();
    snapshot.hasSlides = m_slideEditor->hasContent();
    if (snapshot.hasSlides)
        snapshot.slides = m_slideEditor->serializeSlides();
    // What a save here would compare with, so a restore can tell whether
    // another writer came between.
    if (!m_currentFile.isEmpty() && m_fileStamp.isSet()
        && m_fileStamp.path == QFileInfo(m_currentFile).absoluteFilePath()) {
        snapshot.fileStamp = m_fileStamp;
        snapshot.slidesStamp = m_slidesStamp;
    }
    snapshot.saveAsksName = saveAsksName();
    return snapshot.toJson();
}

bool SermonBuilder::restoreFromSnapshot(const QJsonObject& sermon)
{
    const SermonSnapshot snapshot = SermonSnapshot::fromJson(sermon);
    QString name = snapshot.sermon.title.trimmed();
    if (name.isEmpty())
        name = QFileInfo(snapshot.filePath).completeBaseName();
    if (name.isEmpty())
        name = QStringLiteral("Untitled Sermon");
    const BusyNote busy(this,
                        QStringLiteral("Recovering \"%1\"\u2026").arg(BusyNote::shownName(name)));
    // A snapshot carries no pictures: it shows those of the data folder,
    // and, restored under the file's name, those the file packs.
    const QHash<QString, QByteArray> previousPictures = m_manuscriptEdit->packagePictures();
    const QStringList previousUnread = m_manuscriptEdit->unreadPackagePictures();
    const bool underFileName = !snapshot.filePath.isEmpty()
        && SermonFile::kindOf(snapshot.filePath) == SermonFile::Kind::Package
        && QFileInfo(snapshot.filePath).isFile();
    m_manuscriptEdit->setPackagePictures({});
    if (underFileName)
        readFilePictures(snapshot.filePath);
    // A snapshot is measured by the count its writer made: what it wrote
    // restores, and over budget nothing changes.
    const ManuscriptEdit::Arrival arrival = m_manuscriptEdit->prepareWritten(snapshot.sermon);
    if (!arrival.fits()) {
        m_manuscriptEdit->setPackagePictures(previousPictures, previousUnread);
        qWarning() << "Recovered sermon refused:" << arrival.refusal;
        Prompts::warning(this, SermonFile::openErrorTitle(),
                         QStringLiteral("The recovered sermon could not be opened.\n\n%1 It "
                                        "stays in the recovery list.")
                             .arg(arrival.refusal));
        return false;
    }
    m_filling = true;
    applyMetadata(snapshot.sermon);
    m_manuscriptEdit->replaceAll(arrival);
    applyPrep(snapshot.sermon.prep);
    m_filling = false;
    m_slideEditor->restoreSnapshotSlides(snapshot.hasSlides, snapshot.slides,
                                         snapshot.sermon.title);
    m_manuscriptEdit->loadPictures();
    m_currentFile = snapshot.filePath;
    const QString absolute =
        m_currentFile.isEmpty() ? QString() : QFileInfo(m_currentFile).absoluteFilePath();
    if (!absolute.isEmpty() && snapshot.fileStamp.isSet() && snapshot.fileStamp.path == absolute) {
        // The file as the editor last knew it: a save compares with that,
        // so a writer that came between is still found.
        m_fileStamp = snapshot.fileStamp;
        m_slidesStamp = snapshot.slidesStamp;
    } else {
        // The file as it is found now is what a save of the restored text
        // would replace without asking.
        stampFiles(absolute.isEmpty() ? DiskStamp() : DiskStamp::ofFile(m_currentFile));
    }
    const bool asksName = (snapshot.saveAsksName && snapshot.fileStamp.path == absolute)
        || (underFileName
            && !SermonFile::picturesNoSaveKeeps(*m_manuscriptEdit->document()).isEmpty());
    m_damagedFile = asksName && !absolute.isEmpty() ? absolute : QString();
    // Unsaved again, and newer than any snapshot written before.
    markEdited();
    return true;
}

void SermonBuilder::readFilePictures(const QString& path)
{
    const SermonFile::Loaded loaded = SermonFile::readPackage(path);
    if (loaded.isLoaded())
        m_manuscriptEdit->setPackagePictures(loaded.pictures, loaded.picturesNotRead);
}

// ---- Sync

bool SermonBuilder::saveLocalCopy(QString* copyPath)
{
    const QString copy = SermonFile::keepMineCopyPath(m_currentFile, m_clock());
    if (copyPath)
        *copyPath = copy;
    const QString current = m_currentFile;
    const bool saved = saveToFile(copy);
    m_currentFile = current;
    return saved;
}

void SermonBuilder::loadTheirVersion(const QString& copy)
{
    const QString theirs = m_currentFile;
    QString failure;
    if (openFile(theirs, &failure, true)) {
        emit syncNotice(QStringLiteral("Your edits were saved as \"%1\".")
                            .arg(QFileInfo(copy).completeBaseName()));
        return;
    }
    // The editor holds exactly what the copy holds: it edits the copy from
    // now on, so no later save can write over their version.
    m_currentFile = copy;
    m_modified = false;
    updateRecentFiles();
    if (!failure.endsWith(QLatin1Char('.')))
        failure += QLatin1Char('.');
    Prompts::warning(this, QStringLiteral("Their Version Not Loaded"),
                     QStringLiteral("\"%1\" could not be opened: %2 Your edits were saved as "
                                    "\"%3\", which stays open here; their version is untouched.")
                         .arg(QFileInfo(theirs).completeBaseName(), failure,
                              QFileInfo(copy).completeBaseName()));
}

void SermonBuilder::onFilesSynced(const QStringList& paths)
{
    if (!SermonFile::syncBatchConcerns(m_currentFile, paths))
        return;
    const QString name = QFileInfo(m_currentFile).completeBaseName();

    if (!QFileInfo::exists(m_currentFile)) {
        // The text is only here now: a save writes it again.
        m_modified = true;
        emit syncNotice(QStringLiteral("\"%1\" was deleted on another computer. It's still open "
                                       "here; save it to keep it.")
                            .arg(name));
        return;
    }

    if (!m_modified) {
        if (openFile(m_currentFile, nullptr, true)) {
            emit syncNotice(
                QStringLiteral("\"%1\" was updated with changes from your other computer.")
                    .arg(name));
        }
        return;
    }

    enum { LoadTheirs, KeepMine };
    PromptRequest request;
    request.parent = this;
    request.icon = QMessageBox::Question;
    request.title = QStringLiteral("Sermon Changed on Another Computer");
    request.text = QStringLiteral("\"%1\" was changed on another computer, and you have unsaved "
                                  "changes to it here.")
                       .arg(name);
    request.informativeText = QStringLiteral(
        "Load the newer version from your other computer, or keep what you have here as a "
        "separate copy. Either way, nothing is lost: the other version stays in your Sermons "
        "folder.");
    request.buttons = QMessageBox::NoButton;
    request.choices = {{QStringLiteral("Load Their Version"), QMessageBox::AcceptRole},
                       {QStringLiteral("Keep Mine as a Copy"), QMessageBox::RejectRole}};
    request.defaultChoice = LoadTheirs;
    if (Prompts::choose(request).choice == LoadTheirs) {
        // "Nothing is lost": what was typed here goes to a copy first, and
        // their version is loaded only once that copy is on disk.
        QString copy;
        if (saveLocalCopy(&copy))
            loadTheirVersion(copy);
        return;
    }

    // Escape and closing the box keep the user's text too.
    const QString copy = SermonFile::keepMineCopyPath(m_currentFile, m_clock());
    m_currentFile = copy;
    if (saveToFile(copy)) {
        emit syncNotice(QStringLiteral("Your edits were saved as \"%1\".")
                            .arg(QFileInfo(copy).completeBaseName()));
    }
}
