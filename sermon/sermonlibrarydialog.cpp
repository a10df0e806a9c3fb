#include "sermonlibrarydialog.h"

#include "core/palette.h"
#include "core/prompts.h"
#include "core/theme.h"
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
    return Palette::fill(QString::fromLatin1(styleTemplate), Themes::code(Theme::Dark));
}

} // namespace

SermonLibraryDialog::SermonLibraryDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Sermon Library"));
    resize(600, 500);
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
    m_list->setStyleSheet(darkStyle(
        "QListWidget { background-color: {SermonLibraryListBackground}; "
        "color: {SermonLibraryListText}; border: 1px solid {SermonLibraryListBorder}; "
        "font-size: 13px; }"
        "QListWidget::item { padding: 10px; border-bottom: 1px solid {SermonLibraryListBorder}; }"
        "QListWidget::item:selected { background-color: {SermonLibraryListSelected}; }"));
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
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    populateList(QString());
}

QString SermonLibraryDialog::countText(int count)
{
    return count == 1 ? QStringLiteral("1 sermon") : QStringLiteral("%1 sermons").arg(count);
}

void SermonLibraryDialog::populateList(const QString& filter)
{
    m_list->clear();
    QList<SermonRecord> records = SermonLibrary::instance()->allSermons();
    std::stable_sort(records.begin(), records.end(),
                     [](const SermonRecord& a, const SermonRecord& b) {
                         return a.savedAt > b.savedAt;
                     });

    const QString needle = filter.trimmed();
    int count = 0;
    for (const SermonRecord& record : std::as_const(records)) {
        const QString title = record.title.isEmpty()
            ? QFileInfo(record.filePath).completeBaseName()
            : record.title;
        if (!needle.isEmpty() && !title.contains(needle, Qt::CaseInsensitive)
            && !record.subject.contains(needle, Qt::CaseInsensitive)
            && !record.passage.contains(needle, Qt::CaseInsensitive)
            && !record.series.contains(needle, Qt::CaseInsensitive)) {
            continue;
        }

        QStringList details;
        if (!record.series.isEmpty()) {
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

        QString text = title;
        if (!details.isEmpty())
            text += QLatin1Char('\n') + details.join(QStringLiteral("  \u00B7  "));
        auto* item = new QListWidgetItem(text, m_list);
        item->setData(Qt::UserRole, record.filePath);
        // A tooltip that looks like markup is shown as rich text; a file
        // name is shown as it is.
        item->setToolTip(Qt::mightBeRichText(record.filePath)
                             ? Qt::convertFromPlainText(record.filePath, Qt::WhiteSpaceNoWrap)
                             : record.filePath);
        ++count;
    }
    m_countLabel->setText(countText(count));
}

void SermonLibraryDialog::onSearchChanged(const QString& text)
{
    populateList(text);
}

void SermonLibraryDialog::onItemActivated(QListWidgetItem* item)
{
    if (!item)
        return;
    m_selectedPath = item->data(Qt::UserRole).toString();
    accept();
}

void SermonLibraryDialog::onOpenClicked()
{
    QListWidgetItem* item = m_list->currentItem();
    if (!item) {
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
    if (!item)
        return;
    const QString path = item->data(Qt::UserRole).toString();
    const auto answer = Prompts::question(
        this, QStringLiteral("Remove from Library"),
        QStringLiteral("Remove this sermon from the library list? The file itself won't be deleted."),
        QMessageBox::Yes | QMessageBox::Cancel);
    if (answer != QMessageBox::Yes)
        return;
    QString error;
    if (!SermonLibrary::instance()->forget(path, &error)) {
        // The record is gone from the list in memory; only the file kept it.
        Prompts::warning(this, QStringLiteral("Save Failed"),
                         QStringLiteral("The sermon library could not be saved:\n%1").arg(error));
    }
    populateList(m_searchEdit->text());
}
