/*
 * Edits the order of service of one service plan: a title, a date and a list of ServiceItem held
 * in m_items, with the list widget showing at most kMaxPlanningRows of them. Edits made in the
 * item editor go through onFieldChanged into m_items, and savePlan writes them to
 * ServicePlanManager, after m_saveTimer's delay for typing and at once for every other change.
 * m_loading is set while widgets are filled from data, so that their change signals are not taken
 * for edits. m_currentIndex is the item being edited, -1 for none. loadPlan stores pending typing
 * before it reads the store, and savePlan never writes back a plan that has left the store.
 */
#include "bulletinbuildertab.h"

#include "core/viewbound.h"
#include "core/fieldeditors.h"
#include "planning/planningbounds.h"

#include "core/apppaths.h"
#include "core/formkeys.h"
#include "core/palette.h"
#include "core/prompts.h"
#include "planning/bulletinpage.h"
#include "planning/htmlprinting.h"
#include "planning/plannertime.h"
#include "planning/recorddialogstyle.h"
#include "sermon/sermonlibrary.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPrinter>
#include <QSpinBox>
#include <QSplitter>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Used for a new tab and for a loaded plan whose title is empty.
const char kDefaultTitle[] = "Sunday Morning Worship";
// Upper limit of the minutes spin box. A stored item may hold more; see onFieldChanged.
constexpr int kMaxMinutes = 180;

// Where the cursor of a text field stood, to put it back after a reload.
struct FieldCursor {
    QWidget* field = nullptr;
    // Equal to position when nothing is selected.
    int anchor = 0;
    int position = 0;
};

// QLineEdit gives its selection as a start and an end, but not which end the cursor is on. The
// anchor is whichever end the cursor is not at. Example: with 2..7 selected leftward, the cursor
// is at 2, which equals selectionStart, so the anchor is 7. Any other widget, or null, gives a
// FieldCursor with no field, and restoreCursor ignores it.
FieldCursor cursorOf(QWidget* focus)
{
    FieldCursor saved;
    if (auto* line = qobject_cast<QLineEdit*>(focus)) {
        saved.field = line;
        saved.position = line->cursorPosition();
        saved.anchor = line->hasSelectedText()
            ? (line->selectionStart() == saved.position ? line->selectionEnd()
                                                        : line->selectionStart())
            : saved.position;
    } else if (auto* text = qobject_cast<QTextEdit*>(focus)) {
        saved.field = text;
        saved.anchor = text->textCursor().anchor();
        saved.position = text->textCursor().position();
    }
    return saved;
}

// Both ends are clamped to the current text length, because the reloaded text may be shorter than
// the text the cursor was saved from.
void restoreCursor(const FieldCursor& saved)
{
    if (auto* line = qobject_cast<QLineEdit*>(saved.field)) {
        const int length = line->text().size();
        const int anchor = std::min(saved.anchor, length);
        const int position = std::min(saved.position, length);
        // A negative length selects leftward from the anchor. Example: anchor 7 and position 2
        // give setSelection(7, -5), so the cursor ends back at 2.
        if (anchor == position)
            line->setCursorPosition(position);
        else
            line->setSelection(anchor, position - anchor);
    } else if (auto* text = qobject_cast<QTextEdit*>(saved.field)) {
        QTextCursor cursor = text->textCursor();
        // characterCount includes the document's final paragraph separator, so the last position a
        // cursor can take is one less.
        const int length = text->document()->characterCount() - 1;
        cursor.setPosition(std::min(saved.anchor, length));
        // Setting the anchor first and then moving with KeepAnchor rebuilds the selection in its
        // original direction.
        cursor.setPosition(std::min(saved.position, length), QTextCursor::KeepAnchor);
        text->setTextCursor(cursor);
    }
}

} // namespace

BulletinBuilderTab::BulletinBuilderTab(QWidget* parent)
    : QWidget(parent)
{
    // Stays true until every widget is built and connected. It is cleared just before rebuildList,
    // which leaves the editor empty and disabled.
    m_loading = true;
    // Single shot and restarted by each keystroke, so the save runs kSaveDelayMs after the last
    // one.
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(kSaveDelayMs);
    connect(&m_saveTimer, &QTimer::timeout, this, &BulletinBuilderTab::savePlan);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* toolBar = new QToolBar(this);
    // Connects a toolbar action to a member slot. The menu built below uses the same slots.
    auto tool = [this, toolBar](const QString& text, void (BulletinBuilderTab::*slot)()) {
        connect(toolBar->addAction(text), &QAction::triggered, this, slot);
    };
    tool(QStringLiteral("+ Add Item"), &BulletinBuilderTab::addItem);
    tool(QStringLiteral("- Delete"), &BulletinBuilderTab::deleteItem);
    tool(QStringLiteral("\u2750 Duplicate"), &BulletinBuilderTab::duplicateItem);
    toolBar->addSeparator();
    tool(QStringLiteral("\u25B2 Up"), &BulletinBuilderTab::moveItemUp);
    tool(QStringLiteral("\u25BC Down"), &BulletinBuilderTab::moveItemDown);
    toolBar->addSeparator();
    tool(QStringLiteral("Import Sermon Info"), &BulletinBuilderTab::importSermonInfo);
    tool(QStringLiteral("Export PDF"), &BulletinBuilderTab::exportToPdf);
    layout->addWidget(toolBar);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(15, 10, 15, 10);
    auto* titleLabel = new QLabel(QStringLiteral("Title:"), this);
    header->addWidget(titleLabel);
    m_titleEdit = new QLineEdit(QString::fromLatin1(kDefaultTitle), this);
    titleLabel->setBuddy(m_titleEdit);
    m_titleEdit->setObjectName(QStringLiteral("bulletinTitle"));
    header->addWidget(m_titleEdit, 1);
    auto* dateLabel = new QLabel(QStringLiteral("Date:"), this);
    header->addWidget(dateLabel);
    m_dateEdit = new QDateEdit(QDate::currentDate(), this);
    dateLabel->setBuddy(m_dateEdit);
    m_dateEdit->setObjectName(QStringLiteral("bulletinDate"));
    m_dateEdit->setCalendarPopup(true);
    Palette::plainWeekends(m_dateEdit->calendarWidget());
    m_dateEdit->setDisplayFormat(PlannerTime::fullYearDateFormat(m_dateEdit->locale()));
    header->addWidget(m_dateEdit);
    layout->addLayout(header);

    auto* split = new QSplitter(Qt::Horizontal, this);
    m_itemList = new QListWidget(split);
    m_itemList->setAccessibleName(QStringLiteral("Order of Service"));
    m_itemList->setObjectName(QStringLiteral("bulletinItems"));
    auto* editor = new QWidget(split);
    editor->setObjectName(QStringLiteral("bulletinItemEditor"));
    m_itemEditor = editor;
    auto* editorLayout = new QVBoxLayout(editor);
    editorLayout->setContentsMargins(15, 15, 15, 15);
    auto* typeLabel = new QLabel(QStringLiteral("Type"), editor);
    editorLayout->addWidget(typeLabel);
    m_typeCombo = new QComboBox(editor);
    typeLabel->setBuddy(m_typeCombo);
    m_typeCombo->setObjectName(QStringLiteral("bulletinType"));
    // Editable, so an item's type can be any text and not only one of the listed choices.
    m_typeCombo->setEditable(true);
    m_typeCombo->addItems({QStringLiteral("Welcome"), QStringLiteral("Song"),
                           QStringLiteral("Prayer"), QStringLiteral("Scripture Reading"),
                           QStringLiteral("Announcement"), QStringLiteral("Offering"),
                           QStringLiteral("Sermon"), QStringLiteral("Communion"),
                           QStringLiteral("Other")});
    editorLayout->addWidget(m_typeCombo);
    auto* itemTitleLabel = new QLabel(QStringLiteral("Title"), editor);
    editorLayout->addWidget(itemTitleLabel);
    m_itemTitleEdit = new QLineEdit(editor);
    itemTitleLabel->setBuddy(m_itemTitleEdit);
    m_itemTitleEdit->setObjectName(QStringLiteral("bulletinItemTitle"));
    m_itemTitleEdit->setPlaceholderText(
        QStringLiteral("e.g. Amazing Grace, Welcome & Announcements..."));
    editorLayout->addWidget(m_itemTitleEdit);
    auto* detailsLabel = new QLabel(QStringLiteral("Details"), editor);
    editorLayout->addWidget(detailsLabel);
    m_detailsEdit = new QTextEdit(editor);
    m_detailsEdit->setObjectName(QStringLiteral("bulletinDetails"));
    m_detailsEdit->setAcceptRichText(false);
    FormKeys::formField(m_detailsEdit);
    detailsLabel->setBuddy(m_detailsEdit);
    m_detailsEdit->setPlaceholderText(
        QStringLiteral("e.g. Hymn #142, Reader: John Smith, passage reference..."));
    editorLayout->addWidget(m_detailsEdit, 1);
    auto* minutesLabel = new QLabel(QStringLiteral("Estimated Minutes"), editor);
    editorLayout->addWidget(minutesLabel);
    m_minutesSpin = new QSpinBox(editor);
    minutesLabel->setBuddy(m_minutesSpin);
    m_minutesSpin->setObjectName(QStringLiteral("bulletinMinutes"));
    m_minutesSpin->setRange(0, kMaxMinutes);
    editorLayout->addWidget(m_minutesSpin);
    // Equal stretch factors share extra width evenly between the list and the editor.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    layout->addWidget(split, 1);

    auto* totalRow = new QHBoxLayout;
    totalRow->setContentsMargins(15, 8, 15, 8);
    m_totalLabel = new QLabel(this);
    m_totalLabel->setObjectName(QStringLiteral("bulletinTotal"));
    totalRow->addWidget(m_totalLabel);
    layout->addLayout(totalRow);

    m_menu = new QMenu(QStringLiteral("Bulletin"), this);
    auto entry = [this](const QString& text, void (BulletinBuilderTab::*slot)()) {
        connect(m_menu->addAction(text), &QAction::triggered, this, slot);
    };
    entry(QStringLiteral("Add Item"), &BulletinBuilderTab::addItem);
    entry(QStringLiteral("Duplicate Item"), &BulletinBuilderTab::duplicateItem);
    entry(QStringLiteral("Delete Item"), &BulletinBuilderTab::deleteItem);
    m_menu->addSeparator();
    entry(QStringLiteral("Move Item Up"), &BulletinBuilderTab::moveItemUp);
    entry(QStringLiteral("Move Item Down"), &BulletinBuilderTab::moveItemDown);
    m_menu->addSeparator();
    entry(QStringLiteral("Import Sermon Info"), &BulletinBuilderTab::importSermonInfo);
    entry(QStringLiteral("Export to PDF..."), &BulletinBuilderTab::exportToPdf);

    // The title and the item fields reach the store through scheduleSave, so they wait for the
    // delay. The date saves at once in onDateChanged, and a new row fills the editor.
    connect(m_titleEdit, &QLineEdit::textChanged, this, &BulletinBuilderTab::onTitleChanged);
    connect(m_dateEdit, &QDateEdit::dateChanged, this, &BulletinBuilderTab::onDateChanged);
    connect(m_itemList, &QListWidget::currentRowChanged, this, &BulletinBuilderTab::onItemSelected);
    connect(m_typeCombo, &QComboBox::currentTextChanged, this, &BulletinBuilderTab::onFieldChanged);
    connect(m_itemTitleEdit, &QLineEdit::textChanged, this, &BulletinBuilderTab::onFieldChanged);
    connect(m_detailsEdit, &QTextEdit::textChanged, this, &BulletinBuilderTab::onFieldChanged);
    connect(m_minutesSpin, &QSpinBox::valueChanged, this, &BulletinBuilderTab::onFieldChanged);

    applyTheme(1);
    m_loading = false;
    rebuildList();
}

// Only delayed typing is still pending here; every other change was saved when it was made.
BulletinBuilderTab::~BulletinBuilderTab()
{
    if (m_saveTimer.isActive()) {
        // Nothing is shown from a page going away; a plan deleted elsewhere
        // is still not written back.
        m_deletedNoticeShown = true;
        savePlan();
    }
}

// Does nothing when no save is pending. savePlan stops the timer itself.
void BulletinBuilderTab::flushPendingSave()
{
    if (m_saveTimer.isActive())
        savePlan();
}

// Each call restarts the delay. Changes made while loading are fills from data and are ignored.
void BulletinBuilderTab::scheduleSave()
{
    if (!m_loading)
        m_saveTimer.start();
}

// Order matters here. Pending typing is stored first, under the id still shown. Then the selection
// and the focused field's cursor are recorded, the plan is read and filled in with m_loading set,
// and the list is rebuilt. Only a reload of the same plan puts the selection, focus and cursor
// back.
void BulletinBuilderTab::loadPlan(const QString& planId)
{
    flushPendingSave();
    const bool samePlan = planId == m_planId;
    const int selected = m_currentIndex;
    // Captured before rebuildList disables the editor and takes the focus away.
    QWidget* focus = QApplication::focusWidget();
    const FieldCursor cursor = cursorOf(focus);

    m_loading = true;
    const ServicePlan plan = ServicePlanManager::instance()->plan(planId);
    // An empty id means the store has no such plan. A reload of a plan that was stored stays
    // stored even then. Example: a plan is deleted elsewhere and then reloaded, so plan.id is
    // empty but samePlan and m_planStored are both true. m_planStored stays true, and savePlan
    // keeps refusing to recreate the plan.
    m_planStored = !plan.id.isEmpty() || (samePlan && m_planStored);
    if (!samePlan)
        m_deletedNoticeShown = false;
    m_planId = planId;
    // m_loading is set, so the title's textChanged reaches scheduleSave and is ignored.
    FieldEditors::setText(m_titleEdit,
                          plan.title.isEmpty() ? QString::fromLatin1(kDefaultTitle) : plan.title);
    if (plan.date.isEmpty()) {
        // A plan with no date shows today's date. It is stored only if something is saved later.
        m_dateEdit->setDate(QDate::currentDate());
    } else {
        // A date that does not read as ISO 8601 leaves the edit as it was.
        const QDate date = QDate::fromString(plan.date, Qt::ISODate);
        if (date.isValid())
            m_dateEdit->setDate(date);
    }
    m_items = plan.items;
    m_currentIndex = -1;
    m_loading = false;
    rebuildList();

    if (samePlan) {
        // The old selection comes back only if that index still exists; a shorter list leaves
        // nothing selected.
        if (selected >= 0 && selected < m_items.size())
            selectItem(selected);
        // The editor was disabled while the list was rebuilt, which took
        // the focus from the field being typed in.
        if (focus && focus->isEnabled() && isAncestorOf(focus) && !focus->hasFocus())
            focus->setFocus();
        // restoreCursor clamps to the reloaded text, so a field whose text is now shorter still
        // gets a valid cursor.
        restoreCursor(cursor);
    }
}

void BulletinBuilderTab::rebuildList()
{
    m_itemList->clear();
    // Clearing ends the selection without always saying so.
    showNoItem();
    // kMaxPlanningRows items are listed; the rest stay in the bulletin, in
    // order, and in its total.
    const int shown = int(qMin<qsizetype>(m_items.size(), kMaxPlanningRows));
    for (int i = 0; i < shown; ++i)
        m_itemList->addItem(BulletinPage::itemText(m_items.at(i)));
    if (m_items.size() > shown) {
        // When this row exists its index is exactly kMaxPlanningRows, which onItemSelected treats
        // as no item. With no flags it cannot be selected.
        auto* more = new QListWidgetItem(ViewBound::moreRows(m_items.size() - shown), m_itemList);
        more->setFlags(Qt::NoItemFlags);
    }
    // The total covers every item, including those past the listed rows.
    updateTotal();
}

// Makes index the edited item and selects its row when it has one. A rebuilt list has no current
// row, so the check below still fills the editor after a rebuild.
void BulletinBuilderTab::selectItem(int index)
{
    if (index >= kMaxPlanningRows && index < m_items.size()) {
        // An item past the rows listed has no row of its own: it is still
        // the one edited, and the line counting the rest is brought into view.
        m_itemList->setCurrentRow(-1);
        showItem(index);
        m_itemList->scrollToBottom();
        return;
    }
    m_itemList->setCurrentRow(index);
    // Selecting the row that is already current says nothing.
    if (m_currentIndex != index)
        onItemSelected(index);
}

// m_currentIndex becomes -1 first, so onFieldChanged also returns for the blank values set here.
// The caller's m_loading value is restored afterwards, because loadPlan may already be loading.
void BulletinBuilderTab::showNoItem()
{
    m_currentIndex = -1;
    const bool wasLoading = m_loading;
    m_loading = true;
    FieldEditors::setText(m_typeCombo, QString());
    FieldEditors::setText(m_itemTitleEdit, QString());
    FieldEditors::setText(m_detailsEdit, QString());
    m_minutesSpin->setValue(0);
    m_loading = wasLoading;
    m_itemEditor->setEnabled(false);
}

void BulletinBuilderTab::updateTotal()
{
    m_totalLabel->setText(QStringLiteral("Estimated total length: %1 minutes")
                              .arg(BulletinPage::totalMinutes(m_items)));
}

// Appends a "Song" titled "New Item", selects it and saves at once. If the list is already full,
// the new item is edited without a row of its own.
void BulletinBuilderTab::addItem()
{
    ServiceItem item;
    item.type = QStringLiteral("Song");
    item.title = QStringLiteral("New Item");
    m_items.append(item);
    rebuildList();
    selectItem(m_items.size() - 1);
    savePlan();
}

// After the removal, rebuildList leaves no item selected.
void BulletinBuilderTab::deleteItem()
{
    const int index = m_currentIndex;
    if (index < 0 || index >= m_items.size())
        return;
    m_items.removeAt(index);
    rebuildList();
    savePlan();
}

// The copy goes right after the original and becomes the edited item.
void BulletinBuilderTab::duplicateItem()
{
    const int index = m_currentIndex;
    if (index < 0 || index >= m_items.size())
        return;
    m_items.insert(index + 1, m_items.at(index));
    rebuildList();
    selectItem(index + 1);
    savePlan();
}

void BulletinBuilderTab::moveItemUp()
{
    const int index = m_currentIndex;
    // The first item cannot move up. The moved item stays selected at its new place.
    if (index <= 0 || index >= m_items.size())
        return;
    m_items.swapItemsAt(index, index - 1);
    rebuildList();
    selectItem(index - 1);
    savePlan();
}

void BulletinBuilderTab::moveItemDown()
{
    const int index = m_currentIndex;
    // The last item cannot move down. With an empty list the limit is -1, and any index fails the
    // check.
    if (index < 0 || index >= m_items.size() - 1)
        return;
    m_items.swapItemsAt(index, index + 1);
    rebuildList();
    selectItem(index + 1);
    savePlan();
}

// Looks up the sermon by the ISO form of the date shown. It replaces the first item whose type is
// "Sermon" or appends one, then saves. The selection is lost in the rebuild.
void BulletinBuilderTab::importSermonInfo()
{
    const QString isoDate = m_dateEdit->date().toString(Qt::ISODate);
    const std::optional<SermonRecord> sermon =
        BulletinPage::sermonOn(SermonLibrary::instance()->allSermons(), isoDate);
    if (!sermon) {
        Prompts::information(this, QStringLiteral("No Sermon Found"),
                             QStringLiteral("No saved sermon is scheduled for this date yet."));
        return;
    }
    m_items = BulletinPage::withSermon(m_items, *sermon);
    rebuildList();
    savePlan();
}

void BulletinBuilderTab::exportToPdf()
{
    // Stores pending typing first, so the saved plan matches the exported page.
    flushPendingSave();
    if (m_items.isEmpty()) {
        Prompts::information(
            this, QStringLiteral("No Items"),
            QStringLiteral("Add some items to the order of service before exporting."));
        return;
    }
    const QString proposed = AppPaths::dir(QStringLiteral("Bulletins")) + QLatin1Char('/')
        + BulletinPage::proposedFileName(ViewBound::line(FieldEditors::text(m_titleEdit)));
    const QString chosen = Prompts::getSaveFileName(this, QStringLiteral("Export Bulletin as PDF"),
                                                    proposed, QStringLiteral("PDF Files (*.pdf)"));
    if (chosen.isEmpty())
        return;
    // A chosen name with no suffix gets ".pdf" added; any other suffix is kept.
    const QString path = BulletinPage::withPdfSuffix(chosen);
    const QString html =
        BulletinPage::html(FieldEditors::text(m_titleEdit), m_dateEdit->date(), m_items);

    // The printer only supplies the page layout that writePdf is given.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    // Qt's PDF default is A4 everywhere; the bulletin goes on the user's usual paper.
    printer.setPageSize(QPageSize(HtmlPrinting::usualPageSize()));
    QString error;
    // On failure the message shows the path and the error text from writePdf, and the success
    // message is not shown.
    if (!HtmlPrinting::writePdf(html, QApplication::font(), printer.pageLayout(), path, &error)) {
        Prompts::warning(
            this, QStringLiteral("Export Failed"),
            QStringLiteral("The bulletin could not be exported to %1.\n\n%2").arg(path, error));
        return;
    }
    Prompts::information(this, QStringLiteral("Export Complete"),
                         QStringLiteral("Bulletin exported to PDF:\n") + path);
}

void BulletinBuilderTab::onItemSelected(int row)
{
    // The line that says how many more items there are stands for none.
    if (row < 0 || row >= kMaxPlanningRows || row >= m_items.size()) {
        showNoItem();
        return;
    }
    showItem(row);
}

// Leaves the list selection alone; selectItem handles that. The fields are filled with m_loading
// set, so their signals do not write back into the item.
void BulletinBuilderTab::showItem(int index)
{
    m_currentIndex = index;
    m_itemEditor->setEnabled(true);
    const ServiceItem& item = m_items.at(index);
    const bool wasLoading = m_loading;
    m_loading = true;
    FieldEditors::setText(m_typeCombo, item.type);
    FieldEditors::setText(m_itemTitleEdit, item.title);
    FieldEditors::setText(m_detailsEdit, item.details);
    // setValue clamps to the spin box range, so a stored 240 is shown as 180.
    m_minutesSpin->setValue(item.minutes);
    m_loading = wasLoading;
}

// Copies every editor field into the current item, refreshes its row label and the total, and
// schedules a delayed save.
void BulletinBuilderTab::onFieldChanged()
{
    if (m_loading || m_currentIndex < 0 || m_currentIndex >= m_items.size())
        return;
    ServiceItem& item = m_items[m_currentIndex];
    // A field shown cut is kept as it was.
    item.type = FieldEditors::text(m_typeCombo);
    item.title = FieldEditors::text(m_itemTitleEdit);
    item.details = FieldEditors::text(m_detailsEdit);
    // The spin box cannot show more than 180: a longer stored length stays
    // as it is until the minutes themselves are changed.
    if (m_minutesSpin->value() != std::clamp(item.minutes, 0, kMaxMinutes))
        item.minutes = m_minutesSpin->value();
    // Items past the listed rows have no list row to update.
    if (m_currentIndex < kMaxPlanningRows)
        m_itemList->item(m_currentIndex)->setText(BulletinPage::itemText(item));
    updateTotal();
    scheduleSave();
}

// Title typing waits for the delay like the item fields do.
void BulletinBuilderTab::onTitleChanged() { scheduleSave(); }

// A date change is saved at once. While loading, the change is a fill from the plan and is
// skipped.
void BulletinBuilderTab::onDateChanged()
{
    if (!m_loading)
        savePlan();
}

// Writes the title, date and items taken from the widgets. Afterwards it keeps the id that
// addOrUpdatePlan returns and marks the plan as stored. A plan never stored yet (m_planStored
// false) is created by this call.
void BulletinBuilderTab::savePlan()
{
    if (m_loading)
        return;
    // Stopping the timer means a save that is made now is not repeated when the delay runs out.
    m_saveTimer.stop();
    ServicePlanManager* store = ServicePlanManager::instance();
    // A plan deleted elsewhere (the calendar, another computer) is not
    // brought back by an edit in a tab that still shows it.
    if (m_planStored && store->plan(m_planId).id.isEmpty()) {
        if (!m_deletedNoticeShown) {
            m_deletedNoticeShown = true;
            Prompts::information(
                this, QStringLiteral("Bulletin Deleted"),
                QStringLiteral("This bulletin was deleted, so this change was not saved."));
        }
        return;
    }
    ServicePlan plan;
    plan.id = m_planId;
    plan.date = m_dateEdit->date().toString(Qt::ISODate);
    plan.title = FieldEditors::text(m_titleEdit);
    plan.items = m_items;
    m_planId = store->addOrUpdatePlan(plan);
    m_planStored = true;
}

// Fills the theme's colour names into each style sheet through Palette::fill. The six input
// widgets each get the same input sheet plus the spin arrows sheet.
void BulletinBuilderTab::applyTheme(int theme)
{
    // The tab paints its own surface: with no window sheet (System Default)
    // the title row and the total would sit on the desktop's colour.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(Palette::fill(
        QStringLiteral("background-color: {BulletinBackground}; color: {BulletinText};"), theme));
    const QString input = Palette::fill(
        QStringLiteral("QLineEdit, QComboBox, QTextEdit, QSpinBox, QDateEdit { background-color: "
                       "{BulletinInputBackground}; color: {BulletinText}; border: 1px solid "
                       "{BulletinBorder}; padding: 5px; border-radius: 4px; }")
            + Palette::comboPopup(QStringLiteral("QComboBox"),
                                  QStringLiteral("BulletinInputBackground"),
                                  QStringLiteral("BulletinText"), QStringLiteral("PopupSelected"),
                                  QStringLiteral("PopupSelectedText"))
            + Palette::datePopup(QStringLiteral("QDateEdit"),
                                 QStringLiteral("BulletinInputBackground"),
                                 QStringLiteral("BulletinText"), QStringLiteral("PopupSelected"),
                                 QStringLiteral("PopupSelectedText")),
        theme);
    const QString arrows = Palette::spinArrows(QStringLiteral("QSpinBox"), theme);
    for (QWidget* field :
         {static_cast<QWidget*>(m_titleEdit), static_cast<QWidget*>(m_dateEdit),
          static_cast<QWidget*>(m_typeCombo), static_cast<QWidget*>(m_itemTitleEdit),
          static_cast<QWidget*>(m_detailsEdit), static_cast<QWidget*>(m_minutesSpin)})
        field->setStyleSheet(input + arrows);
    m_itemList->setStyleSheet(Palette::fill(
        QStringLiteral(
            "QListWidget { background-color: {BulletinInputBackground}; color: {BulletinText}; "
            "border: 1px solid {BulletinBorder}; font-size: 13px; }QListWidget::item { "
            "padding: 8px; }QListWidget::item:selected { background-color: "
            "{BulletinSelected}; color: {BulletinText}; }"),
        theme));
    m_totalLabel->setStyleSheet(
        Palette::fill(QStringLiteral("color: {BulletinText}; font-weight: bold;"), theme));
}

// The one "Bulletin" menu built in the constructor, with the same actions as the toolbar.
QList<QMenu*> BulletinBuilderTab::menus() { return {m_menu}; }
