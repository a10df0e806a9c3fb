/*
 * Shows the sermon library in a modal list. reload takes the records whose files exist, sorts them
 * newest save first and builds one Entry per record with its row text and tooltip. populateList
 * filters those entries by the trimmed search key, reusing the previous matches when the key only
 * grew, and fills up to kMaxSermonRows rows plus one row that counts the rest. Each sermon row
 * carries its path in Qt::UserRole. Activation and Open store that path and accept; Remove calls
 * forget and relies on sermonsChanged to refill the list.
 */
#include "sermonlibrarydialog.h"

#include "core/palette.h"
#include "core/prompts.h"
#include "core/theme.h"
#include "core/viewbound.h"
#include "core/viewtext.h"
#include "sermon/sermonlibrary.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The dialog is always dark, whatever the window's theme.
QString darkStyle(const char* styleTemplate)
{
    // The {…} names in each template are filled from the dark theme's palette, so the colours do
    // not follow the window's theme.
    return Palette::fill(QString::fromLatin1(styleTemplate), Themes::code(Theme::Dark));
}

} // namespace

SermonLibraryDialog::SermonLibraryDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Sermon Library"));
    resize(600, 500);
    // Sets the colours for the whole dialog; each child below adds its own sheet.
    setStyleSheet(darkStyle("background-color: {SermonLibraryBackground}; color: {SermonLibraryText};"));

    auto* layout = new QVBoxLayout(this);

    m_searchEdit = new QLineEdit(this);
    m_searchEdit->setObjectName(QStringLiteral("searchEdit"));
    m_searchEdit->setPlaceholderText(QStringLiteral("Search by title, subject, or passage..."));
    m_searchEdit->setStyleSheet(darkStyle(
        "QLineEdit { background-color: {SermonLibrarySearchBackground}; "
        "color: {SermonLibrarySearchText}; border: 1px solid {SermonLibrarySearchBorder}; "
        "padding: 8px; border-radius: 4px; font-size: 14px; }"));
    layout->addWidget(m_searchEdit);

    m_countLabel = new QLabel(this);
    m_countLabel->setObjectName(QStringLiteral("countLabel"));
    m_countLabel->setStyleSheet(darkStyle("color: {SermonLibraryCountText}; font-size: 11px;"));
    layout->addWidget(m_countLabel);

    m_list = new QListWidget(this);
    m_list->setAccessibleName(QStringLiteral("Sermons"));
    m_list->setObjectName(QStringLiteral("list"));
    // Every row carries one size hint: no row is measured on its own.
    m_list->setUniformItemSizes(true);
    m_list->setStyleSheet(darkStyle(
        "QListWidget { background-color: {SermonLibraryListBackground}; "
        "color: {SermonLibraryListText}; border: 1px solid {SermonLibraryListBorder}; "
        "font-size: 13px; }"
        "QListWidget::item { padding: 10px; border-bottom: 1px solid {SermonLibraryListBorder}; }"
        "QListWidget::item:selected { background-color: {SermonLibraryListSelected}; }"));
    // Stretch factor 1 gives the list all spare height.
    layout->addWidget(m_list, 1);

    auto* buttons = new QHBoxLayout;
    m_removeButton = new QPushButton(QStringLiteral("Remove from Library"), this);
    m_removeButton->setObjectName(QStringLiteral("removeButton"));
    m_removeButton->setStyleSheet(darkStyle(
        "QPushButton { background-color: {SermonLibraryButtonBackground}; "
        "color: {SermonLibraryRemoveText}; border: 1px solid {SermonLibraryRemoveText}; "
        "padding: 8px; border-radius: 4px; } "
        "QPushButton:hover { background-color: {SermonLibraryButtonHover}; }"));
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setStyleSheet(darkStyle(
        "QPushButton { background-color: {SermonLibraryButtonBackground}; "
        "color: {SermonLibraryButtonText}; border: 1px solid {SermonLibraryButtonBorder}; "
        "padding: 8px 16px; border-radius: 4px; } "
        "QPushButton:hover { background-color: {SermonLibraryButtonHover}; }"));
    m_openButton = new QPushButton(QStringLiteral("Open"), this);
    m_openButton->setObjectName(QStringLiteral("openButton"));
    m_openButton->setStyleSheet(darkStyle(
        "QPushButton { background-color: {SermonLibraryOpenBackground}; "
        "color: {SermonLibraryButtonText}; border: none; padding: 8px 16px; border-radius: 4px; "
        "font-weight: bold; } "
        "QPushButton:hover { background-color: {SermonLibraryOpenHover}; }"));
    buttons->addWidget(m_removeButton);
    buttons->addStretch();
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_openButton);
    layout->addLayout(buttons);

    connect(m_searchEdit, &QLineEdit::textChanged, this, &SermonLibraryDialog::onSearchChanged);
    connect(m_list, &QListWidget::itemActivated, this, &SermonLibraryDialog::onItemActivated);
    connect(m_openButton, &QPushButton::clicked, this, &SermonLibraryDialog::onOpenClicked);
    connect(m_removeButton, &QPushButton::clicked, this, &SermonLibraryDialog::onRemoveClicked);
    // Cancel rejects without setting a path, so selectedFilePath() stays empty.
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    // The library read once now, and again only when it changes.
    connect(SermonLibrary::instance(), &SermonLibrary::sermonsChanged, this,
            &SermonLibraryDialog::reload);
    // Fills the list once before the dialog is shown; the search box is still empty here.
    reload();
}

QString SermonLibraryDialog::countText(int count)
{
    // countText(0) gives "0 sermons", countText(1) "1 sermon", countText(5) "5 sermons".
    return count == 1 ? QStringLiteral("1 sermon") : QStringLiteral("%1 sermons").arg(count);
}

void SermonLibraryDialog::reload()
{
    QList<SermonRecord> records = SermonLibrary::instance()->allSermons();
    // Stable sort, so equal stamps keep allSermons' ascending path order: (/b, 5), (/a, 5), (/c,
    // 9) become /c, /a, /b.
    std::stable_sort(records.begin(), records.end(),
                     [](const SermonRecord& a, const SermonRecord& b) {
                         return a.savedAt > b.savedAt;
                     });
    m_entries.clear();
    m_entries.reserve(records.size());
    for (const SermonRecord& record : std::as_const(records)) {
        Entry entry;
        entry.record = record;
        entry.title =
            record.title.isEmpty() ? QFileInfo(record.filePath).completeBaseName() : record.title;
        QStringList details;
        if (!record.series.isEmpty()) {
            // Part 3 of "Romans" gives "Romans (Part 3)"; a part of 0 or less shows just the
            // series.
            details << (record.part > 0
                            ? QStringLiteral("%1 (Part %2)").arg(record.series).arg(record.part)
                            : record.series);
        }
        if (!record.passage.isEmpty())
            details << record.passage;
        if (!record.subject.isEmpty())
            details << record.subject;
        if (!record.date.isEmpty())
            details << record.date;
        // Records come from other computers by sync: each line is bounded.
        entry.text = ViewBound::line(entry.title);
        if (!details.isEmpty())
            entry.text +=
                QLatin1Char('\n') + ViewBound::line(details.join(QStringLiteral("  \u00B7  ")));
        // A file name is shown as it is; one that looks like markup, or is
        // too long for a tooltip, is shown escaped and cut.
        const QString& path = record.filePath;
        entry.toolTip = path.size() > ViewBound::kToolTipChars || Qt::mightBeRichText(path)
            ? ViewBound::toolTip(path)
            : path;
        m_entries.append(std::move(entry));
    }
    // The entries were rebuilt, so old match indices mean nothing and the next fill must scan
    // everything.
    m_lastValid = false;
    populateList(m_searchEdit->text());
}

void SermonLibraryDialog::populateList(const QString& filter)
{
    // A filter that only grew matches a part of what it matched before.
    const QString needle = filter.trimmed();
    // With "grace" before and "grace and" now, only the earlier matches are searched; going back
    // to "gra" forces a full scan. After an empty filter, every key counts as narrowed.
    const bool narrowed = m_lastValid && needle.contains(m_lastFilter, Qt::CaseInsensitive);
    // An empty key accepts every entry; the date is shown in the row but is not searched.
    QList<qsizetype> matches =
        ViewBound::matching(m_entries.size(), m_lastMatches, narrowed, [&](qsizetype i) {
            const Entry& entry = m_entries.at(i);
            const SermonRecord& record = entry.record;
            return needle.isEmpty() || entry.title.contains(needle, Qt::CaseInsensitive)
                || record.subject.contains(needle, Qt::CaseInsensitive)
                || record.passage.contains(needle, Qt::CaseInsensitive)
                || record.series.contains(needle, Qt::CaseInsensitive);
        });

    // Repainting stays off while the list is cleared and refilled, and is turned back on after the
    // last row.
    m_list->setUpdatesEnabled(false);
    m_list->clear();
    // Measured once a fill, as the list's style sheet draws a row.
    const QSize rowSize = ViewText::rowHint(m_list);
    // With 2500 matches, 2000 rows are added, then a row for the other 500.
    const qsizetype rows = std::min<qsizetype>(matches.size(), kMaxSermonRows);
    for (qsizetype row = 0; row < rows; ++row) {
        const Entry& entry = m_entries.at(matches.at(row));
        auto* item = new QListWidgetItem(entry.text);
        // The slots read this path back; the overflow row gets none, which is how they tell it
        // apart.
        item->setData(Qt::UserRole, entry.record.filePath);
        item->setToolTip(entry.toolTip);
        item->setSizeHint(rowSize);
        m_list->addItem(item);
    }
    if (matches.size() > rows) {
        // Says how many more match; it opens nothing and cannot be selected.
        auto* more = new QListWidgetItem(ViewBound::moreRows(matches.size() - rows));
        more->setFlags(Qt::NoItemFlags);
        more->setSizeHint(rowSize);
        m_list->addItem(more);
    }
    m_list->setUpdatesEnabled(true);
    m_lastFilter = needle;
    m_lastMatches = std::move(matches);
    m_lastValid = true;
    // Counts every match, including those past the row limit.
    m_countLabel->setText(countText(int(m_lastMatches.size())));
}

void SermonLibraryDialog::onSearchChanged(const QString& text)
{
    populateList(text);
}

void SermonLibraryDialog::onItemActivated(QListWidgetItem* item)
{
    // The last row of a list cut short names no sermon.
    if (!item || item->data(Qt::UserRole).toString().isEmpty())
        return;
    // The path is kept for selectedFilePath(); accept() closes the dialog.
    m_selectedPath = item->data(Qt::UserRole).toString();
    accept();
}

void SermonLibraryDialog::onOpenClicked()
{
    QListWidgetItem* item = m_list->currentItem();
    // Nothing selected, or only the overflow row, prompts instead of accepting.
    if (!item || item->data(Qt::UserRole).toString().isEmpty()) {
        Prompts::information(this, QStringLiteral("Select a Sermon"),
                             QStringLiteral("Choose a sermon from the list first."));
        return;
    }
    m_selectedPath = item->data(Qt::UserRole).toString();
    accept();
}

void SermonLibraryDialog::onRemoveClicked()
{
    QListWidgetItem* item = m_list->currentItem();
    if (!item || item->data(Qt::UserRole).toString().isEmpty())
        return;
    const QString path = item->data(Qt::UserRole).toString();
    const auto answer = Prompts::question(
        this, QStringLiteral("Remove from Library"),
        QStringLiteral("Remove this sermon from the library list? The file itself won't be deleted."),
        QMessageBox::Yes | QMessageBox::Cancel);
    // Anything but Yes, including closing the prompt, removes nothing.
    if (answer != QMessageBox::Yes)
        return;
    QString error;
    // forget emits sermonsChanged before it waits for the write, so reload() has already refilled
    // the list when an error comes back.
    if (!SermonLibrary::instance()->forget(path, &error)) {
        // The record is gone from the list in memory; only the file kept it.
        Prompts::warning(this, QStringLiteral("Save Failed"),
                         QStringLiteral("The sermon library could not be saved:\n%1").arg(error));
    }
    // The library announced the change, and the list was read again.
}
