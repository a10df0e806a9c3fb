/*
 * Lets the user pick a translation and type a query; on Return it runs VerseSearch over that
 * translation on the GUI thread and lists one line per hit, with the hit's translation, reference,
 * text and book name kept in item data roles. Double-click or Enter on a result emits
 * verseSelected with that reference and the query as typed. Hovering an entry shows a frameless
 * rich-text window with the whole verse, driven by an event filter on the list's viewport;
 * m_hoveredItem keeps the window from being rebuilt while the pointer stays on one entry, and
 * clearing the list, leaving it or hiding the tab hides the window.
 */
#include "searchtab.h"

#include "core/enteropens.h"
#include "core/palette.h"
#include "core/viewbound.h"
#include "scripture/biblemanager.h"
#include "scripture/versesearch.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// The hover window's style for a theme code, used both when the window is made and when the theme
// changes.
QString tooltipStyle(int theme)
{
    return Palette::fill(QStringLiteral("QLabel { background-color: {SearchTooltipBackground}; "
                                        "color: {SearchTooltipText}; border: 1px solid "
                                        "{SearchTooltipBorder}; padding: 0px; }"),
                         theme);
}

// Asks for no width of its own, so no entry is wider than the list: the
// list lays each one out at its width and the style cuts the text there.
class ListWidthDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Keeps the delegate's height and padding but reports a width of 1, so a long verse never asks
    // the list for horizontal room.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setWidth(1);
        return size;
    }
};

} // namespace

SearchTab::SearchTab(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(20);

    auto* title = new QLabel(QStringLiteral("Global Bible Search"), this);
    title->setObjectName(QStringLiteral("searchTitle"));
    layout->addWidget(title);

    auto* row = new QHBoxLayout;
    m_translationCombo = new QComboBox(this);
    m_translationCombo->setAccessibleName(QStringLiteral("Translation"));
    m_translationCombo->setObjectName(QStringLiteral("translationCombo"));
    // Wide enough for the longest name: a fixed width cut names short.
    m_translationCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_translationCombo->addItems(BibleManager::instance()->getTranslationNames());
    row->addWidget(m_translationCombo);
    m_queryEdit = new QLineEdit(this);
    m_queryEdit->setAccessibleName(QStringLiteral("Search"));
    m_queryEdit->setObjectName(QStringLiteral("queryEdit"));
    m_queryEdit->setPlaceholderText(
        QStringLiteral("Enter keywords or phrases (e.g., 'faith', 'love one another')..."));
    row->addWidget(m_queryEdit);
    layout->addLayout(row);

    // The query is the user's text: shown as typed, never as markup.
    m_statusLabel = new QLabel(QStringLiteral("Ready to search."), this);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    m_statusLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(m_statusLabel);

    m_results = new QListWidget(this);
    m_results->setAccessibleName(QStringLiteral("Search Results"));
    m_results->setObjectName(QStringLiteral("results"));
    // Each result stays one line, cut with "…" at the list's width; the
    // hover window shows the whole verse.
    m_results->setItemDelegate(new ListWidthDelegate(m_results));
    m_results->setWordWrap(false);
    m_results->setTextElideMode(Qt::ElideRight);
    m_results->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tracking on the viewport makes it send MouseMove with no button pressed, which the event
    // filter needs to follow the pointer.
    m_results->setMouseTracking(true);
    m_results->viewport()->setMouseTracking(true);
    m_results->viewport()->installEventFilter(this);
    layout->addWidget(m_results, 1);

    // Focus given to the tab goes to the query, ready for typing.
    setFocusProxy(m_queryEdit);
    connect(m_queryEdit, &QLineEdit::returnPressed, this, &SearchTab::onSearchTriggered);
    connect(m_results, &QListWidget::itemDoubleClicked, this, &SearchTab::onResultClicked);
    // Enter on the current row opens it like a double-click; onResultClicked returns on a null
    // item.
    EnterOpens::install(m_results, [this](const QModelIndex& index) {
        onResultClicked(m_results->item(index.row()));
    });

    applyTheme(1);
}

SearchTab::~SearchTab() = default;

void SearchTab::setTranslation(const QString& name)
{
    // Exact, case-sensitive match; a name not in the list leaves the current choice as it was.
    const int index = m_translationCombo->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        m_translationCombo->setCurrentIndex(index);
}

void SearchTab::setQuery(const QString& text)
{
    // Runs the search at once; a blank text does nothing and keeps the previous results.
    m_queryEdit->setText(text);
    onSearchTriggered();
}

void SearchTab::onSearchTriggered()
{
    // Trimmed only for the check, the search and the status line; verseSelected passes the field's
    // untrimmed text.
    const QString query = m_queryEdit->text().trimmed();
    if (query.isEmpty())
        return;

    // clear() deletes the old items, so the hovered pointer is dropped with them before the filter
    // could compare against it.
    m_results->clear();
    m_hoveredItem = nullptr;
    hidePersistentTooltip();
    // The scan holds the GUI thread: show that it runs before it starts.
    m_statusLabel->setText(QStringLiteral("Searching..."));
    // repaint() paints at once, where an update would wait for the event loop that the scan keeps
    // busy.
    m_statusLabel->repaint();

    const QString translation = m_translationCombo->currentText();
    const BibleTranslation* bible = BibleManager::instance()->getTranslation(translation);
    // An unknown name leaves the list empty and says so in the status line.
    if (!bible) {
        m_statusLabel->setText(QStringLiteral("Error: Translation not found."));
        return;
    }

    const QList<VerseHit> hits = VerseSearch::find(*bible, query);
    // Painting is off while the hits are added, so a long result list is drawn once.
    m_results->setUpdatesEnabled(false);
    for (const VerseHit& hit : hits) {
        // The visible line is bounded by ViewBound::line; the full verse is kept in TextRole for
        // the hover window.
        auto* item = new QListWidgetItem(ViewBound::line(VerseSearch::entryText(hit)));
        item->setData(TranslationRole, translation);
        item->setData(BookRole, hit.book);
        item->setData(ChapterRole, hit.chapter);
        item->setData(VerseRole, hit.verse);
        item->setData(TextRole, hit.text);
        item->setData(BookNameRole, hit.bookName);
        m_results->addItem(item);
    }
    m_results->setUpdatesEnabled(true);
    // A pasted query may be long: the status line shows its start.
    m_statusLabel->setText(VerseSearch::statusText(static_cast<int>(hits.size()),
                                                   ViewBound::line(query), translation));
}

void SearchTab::onResultClicked(QListWidgetItem* item)
{
    if (!item)
        return;
    // The translation comes from the item, not the chooser, so a result opens in the translation
    // it was found in even after the user changes the choice.
    emit verseSelected(item->data(TranslationRole).toString(), item->data(BookRole).toInt(),
                       item->data(ChapterRole).toInt(), item->data(VerseRole).toInt(),
                       m_queryEdit->text());
}

bool SearchTab::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_results->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            auto* move = static_cast<QMouseEvent*>(event);
            // itemAt takes viewport coordinates, which is where this event was sent.
            QListWidgetItem* item = m_results->itemAt(move->position().toPoint());
            // Over empty space below or between entries the window goes away.
            if (!item) {
                m_hoveredItem = nullptr;
                hidePersistentTooltip();
            } else if (item != m_hoveredItem) {
                // The window stays where it appeared while the pointer rests
                // on the same entry.
                m_hoveredItem = item;
                // The window is a top-level window, so it is placed by the pointer's screen
                // position.
                showPersistentTooltip(
                    move->globalPosition().toPoint(),
                    VerseSearch::tooltipHtml(
                        item->data(BookNameRole).toString(), item->data(ChapterRole).toInt(),
                        item->data(VerseRole).toInt(), item->data(TranslationRole).toString(),
                        item->data(TextRole).toString()));
            }
        } else if (event->type() == QEvent::Leave) {
            m_hoveredItem = nullptr;
            hidePersistentTooltip();
        }
    }
    // The event is always passed on, so the list still handles the mouse itself.
    return QWidget::eventFilter(watched, event);
}

void SearchTab::hideEvent(QHideEvent* event)
{
    // A window of its own would stay on top of whatever tab comes next.
    m_hoveredItem = nullptr;
    hidePersistentTooltip();
    QWidget::hideEvent(event);
}

void SearchTab::showPersistentTooltip(const QPoint& globalPos, const QString& text)
{
    if (!m_tooltip) {
        // Made on first hover with no parent, so it is a window of its own; the unique_ptr owns it
        // and deletes it with the tab.
        m_tooltip = std::make_unique<QLabel>(
            nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        m_tooltip->setObjectName(QStringLiteral("searchHoverWindow"));
        m_tooltip->setTextFormat(Qt::RichText);
        m_tooltip->setWordWrap(true);
        m_tooltip->setMaximumWidth(520);
        // A new window starts dark whatever the theme; applyTheme restyles it.
        m_tooltip->setStyleSheet(tooltipStyle(1));
    }
    m_tooltip->setText(text);
    // Resized after each new text, so the window fits the verse and wraps beyond the 520-pixel
    // width.
    m_tooltip->adjustSize();
    // Placed 15 pixels right of and below the pointer rather than under it.
    m_tooltip->move(globalPos + QPoint(15, 15));
    m_tooltip->show();
}

void SearchTab::hidePersistentTooltip()
{
    // Before the first hover there is no window to hide.
    if (m_tooltip)
        m_tooltip->hide();
}

void SearchTab::applyTheme(int code)
{
    m_theme = code;
    // The page paints its own surface, so its texts read in System Default too.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(Palette::fill(
        QStringLiteral("SearchTab { background-color: {WindowBackground}; }"
                       "QLabel#searchTitle { font-size: 28px; font-weight: bold; "
                       "color: {SearchTitle}; }"
                       "QLabel#statusLabel { color: {SearchStatusText}; font-style: italic; }"),
        code));
    // The chooser's drop-down list takes the chooser's background and text keys, with the popup
    // selection colours for the chosen row.
    m_translationCombo->setStyleSheet(Palette::fill(
        QStringLiteral("QComboBox { background-color: {SearchChooserBackground}; "
                       "color: {SearchChooserText}; border: 1px solid {SearchChooserBorder}; "
                       "padding: 10px; }")
            + Palette::comboPopup(QStringLiteral("QComboBox"),
                                  QStringLiteral("SearchChooserBackground"),
                                  QStringLiteral("SearchChooserText"), QStringLiteral("PopupSelected"),
                                  QStringLiteral("PopupSelectedText")),
        code));
    m_queryEdit->setStyleSheet(Palette::fill(
        QStringLiteral("QLineEdit { background-color: {SearchFieldBackground}; "
                       "color: {SearchFieldText}; border: 1px solid {SearchFieldBorder}; "
                       "padding: 10px; font-size: 18px; }"),
        code));
    m_results->setStyleSheet(Palette::fill(
        QStringLiteral(
            "QListWidget { background-color: {SearchListBackground}; border: 1px solid "
            "{SearchListBorder}; color: {SearchListText}; font-size: 16px; outline: none; }"
            "QListWidget::item { padding: 15px; border-bottom: 1px solid {SearchItemBorder}; }"
            "QListWidget::item:hover { background-color: {SearchItemHover}; }"
            "QListWidget::item:selected { background-color: {SearchItemSelected}; "
            "color: {SearchListText}; "
            "border-left: 4px solid {SearchItemSelectedBorder}; }"),
        code));
    // The hover window has no parent, so the tab's style sheet never reaches it and it is restyled
    // here on its own.
    if (m_tooltip)
        m_tooltip->setStyleSheet(tooltipStyle(code));
}
