/*
 * Builds the modal window that lists autosaved sermon snapshots left after an abnormal exit, lets
 * the user tick which to reopen, and records one of three choices. RecoveryDialog::row turns a
 * snapshot's JSON and timestamps into a Row. Each Row's text and parts are stored on a list item
 * under custom data roles. The row delegate reads those parts back and calls fitRow to shorten the
 * title and file name to the list's width. After exec() returns, callers read the choice stored by
 * choose and the ticked snapshot paths from checkedPaths.
 */
#include "recoverydialog.h"

#include "core/palette.h"
#include "core/theme.h"
#include "core/viewbound.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Data roles above Qt::UserRole, which holds the snapshot path. They keep the unshortened row
// parts so the delegate can refit a row whenever its width changes.
constexpr int kTitleRole = Qt::UserRole + 1;
constexpr int kFileRole = Qt::UserRole + 2;
constexpr int kTimeRole = Qt::UserRole + 3;
constexpr int kFileSavedRole = Qt::UserRole + 4;

// Composes a row's visible text. fitRow also calls it with an empty title and file to measure what
// the rest of the row takes. The form depends on whether there is a file-save time and, if so,
// whether the file changed elsewhere.
QString rowFormat(const QString& title, const QString& file, const QString& time,
                  const QString& fileSaved, bool changedElsewhere)
{
    // An empty fileSaved selects the short form whatever changedElsewhere says.
    if (fileSaved.isEmpty())
        return QStringLiteral("%1  (%2, last autosaved %3)").arg(title, file, time);
    if (changedElsewhere) {
        return QStringLiteral("%1  (%2, last autosaved %3, the file was changed elsewhere %4)")
            .arg(title, file, time, fileSaved);
    }
    return QStringLiteral("%1  (%2, last autosaved %3, older than the file saved %4)")
        .arg(title, file, time, fileSaved);
}

} // namespace

// Draws each row fitted to the list's width (RecoveryDialog::fitRow), and
// asks for no more width than the list has, so it never scrolls sideways.
class RecoveryRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Returns the text the delegate would paint, that is, the fitted row. The option is taken by
    // value, so the caller's copy is not changed; shownText relies on this.
    QString textFor(QStyleOptionViewItem option, const QModelIndex& index) const
    {
        initStyleOption(&option, index);
        return option.text;
    }

    // Caps the width at the viewport's, so a long row never asks the list for room it would have
    // to scroll to.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize hint = QStyledItemDelegate::sizeHint(option, index);
        if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
            hint.setWidth(std::min(hint.width(), view->viewport()->width()));
        return hint;
    }

protected:
    // The base class fills the option first. Its text is then replaced by the fitted text, so
    // painting and textFor both see the shortened row.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QWidget* widget = option->widget;
        const QStyle* style = widget ? widget->style() : QApplication::style();
        // The style keeps a margin on both sides of the text it draws.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        // fitRow gets the text rectangle less a margin on each side. For example, a 300 px
        // rectangle with a margin of 3 leaves 294.
        const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, option, widget);
        RecoveryDialog::Row row;
        row.text = index.data(Qt::DisplayRole).toString();
        row.title = index.data(kTitleRole).toString();
        row.file = index.data(kFileRole).toString();
        row.time = index.data(kTimeRole).toString();
        row.fileSaved = index.data(kFileSavedRole).toString();
        option->text = RecoveryDialog::fitRow(row, option->fontMetrics, text.width() - 2 * margin);
    }
};

// Rows appear in the order given. The theme code only selects colours through Palette::fill.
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
    m_list->setAccessibleName(QStringLiteral("Unsaved Sermons"));
    m_list->setObjectName(QStringLiteral("recoveryList"));
    // Long titles and file names are shortened in the row, never scrolled
    // to: the time at the end of each row stays in sight.
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With Adjust the items are laid out again when the list is resized, so the delegate refits
    // every row to the new width.
    m_list->setResizeMode(QListView::Adjust);
    m_delegate = new RecoveryRowDelegate(m_list);
    m_list->setItemDelegate(m_delegate);
    // The desktop's selection need not read under white text: the chosen
    // row takes the theme's.
    // The window's buttons, also where the window has no sheet.
    setStyleSheet(Palette::fill(
        QStringLiteral("QPushButton { background-color: {ButtonBackground}; color: {ButtonText}; "
                       "border: 1px solid {ButtonBorder}; padding: 5px 15px; }"
                       "QPushButton:hover { background-color: {ButtonHover}; }"),
        theme));
    // Selection colours for the list alone, taken from the theme's roles.
    m_list->setStyleSheet(Palette::fill(
        QStringLiteral("QListWidget { selection-background-color: {RecoverySelected}; "
                       "selection-color: {RecoverySelectedText}; }"),
        theme));
    // Each row becomes a checkable item, pre-ticked as Row::checked says. The path stored under
    // Qt::UserRole is what checkedPaths returns.
    for (const Row& row : rows) {
        auto* item = new QListWidgetItem(row.text, m_list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(row.checked ? Qt::Checked : Qt::Unchecked);
        item->setData(Qt::UserRole, row.snapshotPath);
        item->setData(kTitleRole, row.title);
        item->setData(kFileRole, row.file);
        item->setData(kTimeRole, row.time);
        item->setData(kFileSavedRole, row.fileSaved);
        // Titles and file names come from the snapshots: never markup.
        item->setToolTip(ViewBound::toolTip(row.text));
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
    // Grey on the window's own background, light or dark. Under the
    // desktop's colours the surface may be any shade: the desktop's text.
    if (Themes::forWindow(theme) != Theme::SystemDefault)
        note->setStyleSheet(Palette::fill(QStringLiteral("color: {RecoveryNoteText};"), theme));
    layout->addWidget(note);

    auto* buttons = new QDialogButtonBox(this);
    m_recoverButton =
        buttons->addButton(QStringLiteral("Recover Selected"), QDialogButtonBox::AcceptRole);
    m_laterButton =
        buttons->addButton(QStringLiteral("Decide Later"), QDialogButtonBox::RejectRole);
    m_discardButton =
        buttons->addButton(QStringLiteral("Discard All"), QDialogButtonBox::DestructiveRole);
    // As the default button, Recover Selected is what Enter triggers.
    m_recoverButton->setDefault(true);
    // Every button is a decision and accepts; Escape and the title bar only
    // reject, and the choice stays "Decide Later".
    connect(m_recoverButton, &QPushButton::clicked, this,
            [this] { choose(Choice::RecoverSelected); });
    connect(m_laterButton, &QPushButton::clicked, this, [this] { choose(Choice::DecideLater); });
    connect(m_discardButton, &QPushButton::clicked, this, [this] { choose(Choice::DiscardAll); });
    layout->addWidget(buttons);

    // Initial size only; the list refits its rows to whatever width the user gives the window.
    resize(560, 320);
}

// Builds a Row from a snapshot. Empty fields get fallbacks: the title is trimmed and becomes
// "Untitled Sermon" when empty, the file is "never saved", and the autosave time is "unknown
// time". Both times use the locale's short format.
RecoveryDialog::Row RecoveryDialog::row(const QJsonObject& sermon, const QDateTime& savedAt,
                                        const QString& snapshotPath, const QDateTime& fileSaved,
                                        bool changedElsewhere)
{
    Row row;
    row.snapshotPath = snapshotPath;
    row.title = sermon.value(QLatin1String("title")).toString().trimmed();
    if (row.title.isEmpty())
        row.title = QStringLiteral("Untitled Sermon");
    const QString filePath = sermon.value(QLatin1String("filePath")).toString();
    // Only the file's name is shown; its folder is dropped.
    row.file = filePath.isEmpty() ? QStringLiteral("never saved") : QFileInfo(filePath).fileName();
    row.time = savedAt.isValid() ? QLocale().toString(savedAt, QLocale::ShortFormat)
                                 : QStringLiteral("unknown time");
    // changedElsewhere is kept only with a valid file-save time, so without one the row stays in
    // the short form.
    if (fileSaved.isValid()) {
        row.fileSaved = QLocale().toString(fileSaved, QLocale::ShortFormat);
        row.changedElsewhere = changedElsewhere;
    }
    row.text = rowFormat(row.title, row.file, row.time, row.fileSaved, row.changedElsewhere);
    return row;
}

// Text for a row with no snapshot path and no file-save time, so always the short form.
QString RecoveryDialog::rowText(const QJsonObject& sermon, const QDateTime& savedAt)
{
    return row(sermon, savedAt, QString()).text;
}

// A row that already fits is returned unchanged. A row with neither a title nor a file name is cut
// at its right end. Otherwise only the title and file name are shortened, and the times stay
// whole.
QString RecoveryDialog::fitRow(const Row& row, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(row.text) <= width)
        return row.text;
    if (row.title.isEmpty() && row.file.isEmpty())
        return metrics.elidedText(row.text, Qt::ElideRight, width);
    // What the title and the file name may take beside the rest; the
    // shorter keeps its width while it needs no more than half.
    const int room = width
        - metrics.horizontalAdvance(
            rowFormat({}, {}, row.time, row.fileSaved, row.changedElsewhere));
    const int titleWidth = metrics.horizontalAdvance(row.title);
    const int fileWidth = metrics.horizontalAdvance(row.file);
    // Example: room 200, title 150, file 120 gives max(100, 50) = 100 and min(120, 100) = 100, so
    // both get 100. With a 40 px title, max(100, 160) = 160 and min(120, 160) = 120, so the file
    // stays whole and the title gets 80.
    const int fileRoom = std::min(fileWidth, std::max(room / 2, room - titleWidth));
    const int titleRoom = room - fileRoom;
    // A part cut to nothing still shows that it was cut.
    const auto elided = [&metrics](const QString& part, int room) {
        // Room can be negative when the fixed part alone is wider than the row; it is clamped to
        // zero.
        const QString text = metrics.elidedText(part, Qt::ElideMiddle, std::max(0, room));
        return text.isEmpty() && !part.isEmpty() ? QString(QChar(0x2026)) : text;
    };
    QString fitted;
    // Widths of parts do not quite add up (kerning): narrower until it fits.
    for (int less = 0;; less += 2) {
        fitted = rowFormat(elided(row.title, titleRoom - less), elided(row.file, fileRoom - less),
                           row.time, row.fileSaved, row.changedElsewhere);
        if (metrics.horizontalAdvance(fitted) <= width
            || (titleRoom - less <= 0 && fileRoom - less <= 0))
            return fitted;
    }
}

// Builds an option like the list's own for that row and asks the delegate, giving the text as
// painted at the current width. Returns an empty string for a row out of range.
QString RecoveryDialog::shownText(int row) const
{
    QListWidgetItem* item = m_list->item(row);
    if (!item)
        return {};
    QStyleOptionViewItem option;
    option.initFrom(m_list->viewport());
    option.widget = m_list;
    option.font = m_list->font();
    option.fontMetrics = QFontMetrics(option.font);
    option.rect = m_list->visualItemRect(item);
    return m_delegate->textFor(option, m_list->indexFromItem(item));
}

// Paths come in list order, only for ticked items.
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

// The return after the switch is reached only for a value outside the enum.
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

// m_choice is set before accept(), so it is already in place when exec() returns.
void RecoveryDialog::choose(Choice choice)
{
    m_choice = choice;
    accept();
}
