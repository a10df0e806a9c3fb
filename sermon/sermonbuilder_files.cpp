// File operations of the editor. Reading and writing sermon files is not
// built yet: every operation that would need it says so and changes nothing,
// and nothing ever reports a sermon as saved.
#include "sermonbuilder.h"

#include "app/apppaths.h"
#include "app/prompts.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>

void SermonBuilder::notAvailable(const QString& title, const QString& text)
{
    Prompts::warning(this, title, text);
}

void SermonBuilder::onLoadClicked()
{
    notAvailable(QStringLiteral("Open Sermon"),
                 QStringLiteral("Sermon files cannot be opened in this version yet."));
}

void SermonBuilder::loadSermon(const QString& path)
{
    // The editor keeps what it holds; nothing is replaced by a file that
    // could not be read.
    notAvailable(QStringLiteral("Open Sermon"),
                 QStringLiteral("Sermon files cannot be opened in this version yet:\n%1")
                     .arg(QFileInfo(path).fileName()));
}

void SermonBuilder::browseSermonLibrary()
{
    notAvailable(QStringLiteral("Sermon Library"),
                 QStringLiteral("The sermon library is not available in this version yet."));
}

bool SermonBuilder::saveSermon()
{
    // Sermon files are not written yet: say so, and report the failure so the
    // caller keeps the tab (and the text) open.
    Prompts::warning(this, QStringLiteral("Save Failed"),
                     QStringLiteral("Sermons cannot be saved to a file in this version yet. "
                                    "Copy the text elsewhere to keep it."));
    return false;
}

bool SermonBuilder::saveAsOdt()
{
    return saveSermon();
}

void SermonBuilder::exportToPdf()
{
    Prompts::warning(this, QStringLiteral("Export Failed"),
                     QStringLiteral("Sermons cannot be exported to PDF in this version yet."));
}

void SermonBuilder::updateRecentFiles()
{
    // Only read here: nothing is opened or saved yet, so the list never moves.
    const QStringList recent =
        QSettings(AppPaths::localSettingsFile(), QSettings::IniFormat).value(QStringLiteral("recentFiles")).toStringList();
    m_recentMenu->clear();
    if (recent.isEmpty()) {
        m_recentMenu->addAction(QStringLiteral("No Recent Sermons"))->setEnabled(false);
        return;
    }
    for (const QString& path : recent) {
        QAction* entry = m_recentMenu->addAction(QFileInfo(path).fileName());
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
    Prompts::warning(this, QStringLiteral("File Not Found"),
                     QStringLiteral("The recent file no longer exists."));
    updateRecentFiles();
}
