#include "recoverydialog.h"

#include "core/palette.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

RecoveryDialog::RecoveryDialog(const QList<Row>& rows, QWidget* parent, int theme)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Recover Unsaved Work"));
    auto* layout = new QVBoxLayout(this);

    auto* intro = new QLabel(
        QStringLiteral("<b>Quillory didn't close normally last time.</b><br>These sermons had "
                       "changes that weren't saved. Choose which ones to open again:"),
        this);
    intro->setTextFormat(Qt::RichText);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("recoveryList"));
    for (const Row& row : rows) {
        auto* item = new QListWidgetItem(row.text, m_list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
        item->setData(Qt::UserRole, row.snapshotPath);
    }
    layout->addWidget(m_list);

    auto* note = new QLabel(
        QStringLiteral("Recovered sermons open in the Sermon Builder. Save them to keep them. "
                       "Anything you don't recover is kept in the QLY Cache/Recovery/Discarded "
                       "folder for 30 days."),
        this);
    note->setObjectName(QStringLiteral("recoveryNote"));
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    // Grey on the window's own background, light or dark.
    note->setStyleSheet(Palette::fill(QStringLiteral("color: {RecoveryNoteText};"), theme));
    layout->addWidget(note);

    auto* buttons = new QDialogButtonBox(this);
    m_recoverButton =
        buttons->addButton(QStringLiteral("Recover Selected"), QDialogButtonBox::AcceptRole);
    m_laterButton =
        buttons->addButton(QStringLiteral("Decide Later"), QDialogButtonBox::RejectRole);
    m_discardButton =
        buttons->addButton(QStringLiteral("Discard All"), QDialogButtonBox::DestructiveRole);
    m_recoverButton->setDefault(true);
    // Every button is a decision and accepts; Escape and the title bar only
    // reject, and the choice stays "Decide Later".
    connect(m_recoverButton, &QPushButton::clicked, this,
            [this] { choose(Choice::RecoverSelected); });
    connect(m_laterButton, &QPushButton::clicked, this, [this] { choose(Choice::DecideLater); });
    connect(m_discardButton, &QPushButton::clicked, this, [this] { choose(Choice::DiscardAll); });
    layout->addWidget(buttons);

    resize(560, 320);
}

QString RecoveryDialog::rowText(const QJsonObject& sermon, const QDateTime& savedAt)
{
    QString title = sermon.value(QLatin1String("title")).toString().trimmed();
    if (title.isEmpty())
        title = QStringLiteral("Untitled Sermon");
    const QString filePath = sermon.value(QLatin1String("filePath")).toString();
    const QString file =
        filePath.isEmpty() ? QStringLiteral("never saved") : QFileInfo(filePath).fileName();
    const QString time = savedAt.isValid() ? QLocale().toString(savedAt, QLocale::ShortFormat)
                                           : QStringLiteral("unknown time");
    return QStringLiteral("%1  (%2, last autosaved %3)").arg(title, file, time);
}

QStringList RecoveryDialog::checkedPaths() const
{
    QStringList paths;
    for (int i = 0; i < m_list->count(); ++i) {
        const QListWidgetItem* item = m_list->item(i);
        if (item->checkState() == Qt::Checked)
            paths.append(item->data(Qt::UserRole).toString());
    }
    return paths;
}

QPushButton* RecoveryDialog::button(Choice choice) const
{
    switch (choice) {
    case Choice::RecoverSelected:
        return m_recoverButton;
    case Choice::DecideLater:
        return m_laterButton;
    case Choice::DiscardAll:
        return m_discardButton;
    }
    return nullptr;
}

void RecoveryDialog::choose(Choice choice)
{
    m_choice = choice;
    accept();
}
