#include "scripture/librarysidebar.h"

#include "ai/aihelper.h"
#include "app/logger.h"
#include "scripture/biblemanager.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Tree items keep their book or chapter number here; testament groups hold a
// negative value so that they never count as a book.
constexpr int kNumberRole = Qt::UserRole;
constexpr int kOldTestamentData = -1;
constexpr int kNewTestamentData = -2;
constexpr int kOldTestamentBooks = 39;

enum RailButton {
    BibleButton = 0,
    LibraryButton = 1,
    SearchButton = 2,
    SermonButton = 3,
    AiButton = 4,
    SettingsButton = 5,
    NotesButton = 6,
    CalendarButton = 7,
    RailButtonCount = 8
};

const char* const kFlatButtonStyle =
    "QToolButton { background-color: transparent; border: none; border-radius: 8px;"
    " color: #999; padding: 6px 2px 4px 2px; font-size: 10px; }"
    "QToolButton:hover { background-color: #333333; color: #dddddd; }"
    "QToolButton:checked { background-color: #3a3a3a; color: #ffffff; }";

const char* const kLightButtonStyle =
    "QToolButton { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #e6e6e6);"
    " border: 1px solid #c2c2c2; border-bottom: 3px solid #a3a3a3; border-radius: 10px;"
    " padding: 4px; color: #444444; font-size: 10px; }"
    "QToolButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #dedede);"
    " border-color: #007acc; }"
    "QToolButton:checked { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #e0f0ff, stop:1 #cce5ff);"
    " border: 1px solid #007acc; color: #003a5c; }";

const char* const kDarkButtonStyle =
    "QToolButton { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #3c3c3c, stop:1 #2a2a2a);"
    " border: 1px solid #484848; border-bottom: 3px solid #141414; border-radius: 10px;"
    " padding: 4px; color: #aaaaaa; font-size: 10px; }"
    "QToolButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #4c4c4c, stop:1 #323232);"
    " border-color: #007acc; color: #ffffff; }"
    "QToolButton:checked { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #1a2332, stop:1 #0f1520);"
    " border: 1px solid #007acc; color: #ffffff; }";

const char* const kDarkTreeStyle =
    "QTreeWidget { background-color: #252526; color: #ccc; border: none; }"
    "QTreeWidget::item { padding: 5px; }";

const char* const kLightTreeStyle =
    "QTreeWidget { background-color: white; color: #333; border: none; }"
    "QTreeWidget::item { padding: 5px; }";

} // namespace

LibrarySidebar::LibrarySidebar(QWidget* parent)
    : QWidget(parent)
{
    Logger::setMilestone(QStringLiteral("LibrarySidebar: Init"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Logger::setMilestone(QStringLiteral("LibrarySidebar: Creating Buttons"));
    rail = new QWidget(this);
    rail->setObjectName(QStringLiteral("rail"));
    rail->setStyleSheet(QStringLiteral("background-color: #242424;"));
    rail->setFixedWidth(96);
    auto* railLayout = new QVBoxLayout(rail);
    railLayout->setContentsMargins(8, 12, 8, 12);
    railLayout->setSpacing(12);
    buttonGroup = new QButtonGroup(this);
    buttonGroup->setExclusive(true);

    struct ButtonSpec {
        const char* text;
        const char* toolTip;
        QIcon (*icon)();
    };
    const ButtonSpec specs[RailButtonCount] = {
        {"Bible", "Bible Reader", &LibrarySidebar::makeBibleIcon},
        {"Library", "Library", &LibrarySidebar::makeLibraryIcon},
        {"Search", "Global Search", &LibrarySidebar::makeSearchIcon},
        {"Sermon", "Sermon Builder", &LibrarySidebar::makeSermonIcon},
        {"AI", "AI Helper", &LibrarySidebar::makeAiIcon},
        {"Settings", "Settings", &LibrarySidebar::makeSettingsIcon},
        {"Notes", "My Notes", &LibrarySidebar::makeNotesIcon},
        {"Calendar", "Calendar", &LibrarySidebar::makeCalendarIcon},
    };
    for (int id = 0; id < RailButtonCount; ++id) {
        auto* button = new QToolButton(rail);
        button->setIcon(specs[id].icon());
        button->setIconSize(QSize(26, 26));
        button->setText(QString::fromLatin1(specs[id].text));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setCheckable(true);
        button->setToolTip(QString::fromLatin1(specs[id].toolTip));
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QString::fromLatin1(kFlatButtonStyle));
        buttonGroup->addButton(button, id);
        buttons.append(button);
        railLayout->addWidget(button);
    }
    railLayout->addStretch();
    layout->addWidget(rail);

    panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("panel"));
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);
    auto* hideButton = new QPushButton(QStringLiteral("« Hide Panel"), panel);
    hideButton->setObjectName(QStringLiteral("hidePanelButton"));
    hideButton->setFixedHeight(30);
    hideButton->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: #333; color: #aaa; border: none; font-size: 11px; }"
        "QPushButton:hover { background-color: #444; color: white; }"));
    connect(hideButton, &QPushButton::clicked, this, &LibrarySidebar::collapseRequested);
    panelLayout->addWidget(hideButton);
    pages = new QStackedWidget(panel);
    pages->setObjectName(QStringLiteral("pages"));
    panelLayout->addWidget(pages);
    layout->addWidget(panel);

    Logger::setMilestone(QStringLiteral("LibrarySidebar: setupBibleTab"));
    setupBibleTab();
    Logger::setMilestone(QStringLiteral("LibrarySidebar: setupAiTab"));
    setupAiTab();

    Logger::setMilestone(QStringLiteral("LibrarySidebar: Connect Buttons"));
    connect(buttonGroup, &QButtonGroup::idClicked, this, &LibrarySidebar::onTabChanged);
    buttons[BibleButton]->setChecked(true);
    onTabChanged(BibleButton);
}

void LibrarySidebar::setupBibleTab()
{
    auto* page = new QWidget(pages);
    page->setObjectName(QStringLiteral("biblePage"));
    auto* pageLayout = new QVBoxLayout(page);

    bibleCombo = new QComboBox(page);
    bibleCombo->setObjectName(QStringLiteral("bibleCombo"));
    bibleCombo->setStyleSheet(QStringLiteral(
        "QComboBox { background-color: #333; color: white; border: 1px solid #444; padding: 5px; }"
        "QComboBox QAbstractItemView { background-color: #333; color: white;"
        " selection-background-color: #444; }"));
    pageLayout->addWidget(bibleCombo);

    bookTree = new QTreeWidget(page);
    bookTree->setObjectName(QStringLiteral("bookTree"));
    bookTree->setHeaderHidden(true);
    bookTree->setStyleSheet(QString::fromLatin1(kDarkTreeStyle));
    pageLayout->addWidget(bookTree);

    connect(bookTree, &QTreeWidget::itemClicked, this, &LibrarySidebar::onTreeItemClicked);
    connect(bibleCombo, &QComboBox::currentTextChanged, this, &LibrarySidebar::bibleVersionChanged);
    connect(bookTree, &QTreeWidget::itemExpanded, this, &LibrarySidebar::fillChapters);

    const QColor groupColor(QStringLiteral("#569cd6"));
    auto* oldTestament = new QTreeWidgetItem(bookTree, {QStringLiteral("Old Testament")});
    oldTestament->setData(0, kNumberRole, kOldTestamentData);
    oldTestament->setForeground(0, groupColor);
    auto* newTestament = new QTreeWidgetItem(bookTree, {QStringLiteral("New Testament")});
    newTestament->setData(0, kNumberRole, kNewTestamentData);
    newTestament->setForeground(0, groupColor);

    // Chapters are added on first expansion; until then an empty child gives
    // each book its expand arrow without loading any translation.
    const QStringList bookNames = BibleManager::getAllBookNames();
    for (int i = 0; i < bookNames.size(); ++i) {
        auto* book = new QTreeWidgetItem(i < kOldTestamentBooks ? oldTestament : newTestament,
                                         {bookNames[i]});
        book->setData(0, kNumberRole, i + 1);
        new QTreeWidgetItem(book);
    }

    oldTestament->setExpanded(true);
    pages->addWidget(page);
}

void LibrarySidebar::setupAiTab()
{
    Logger::setMilestone(QStringLiteral("LibrarySidebar: setupAiTab: Creating AiHelper"));
    aiPanel = new AiHelper(this);
    Logger::setMilestone(QStringLiteral("LibrarySidebar: setupAiTab: Adding to stack"));
    pages->addWidget(aiPanel);

    connect(aiPanel, &AiHelper::requestAppendToSermon, this, &LibrarySidebar::aiTextToSermon);
    connect(aiPanel, &AiHelper::requestUpdateSermonPrep, this, &LibrarySidebar::requestUpdateSermonPrep);
    connect(aiPanel, &AiHelper::requestUpdateSlides, this, &LibrarySidebar::requestUpdateSlides);
    // The panel builds its request right after this emission returns, so the
    // main window must have pushed the context by then: keep it direct.
    connect(aiPanel, &AiHelper::aiRequestingContext, this, &LibrarySidebar::aiRequestingContext,
            Qt::DirectConnection);
    connect(aiPanel, &AiHelper::bibleReferenceClicked, this, &LibrarySidebar::bibleReferenceClicked);

    connect(bibleCombo, &QComboBox::currentTextChanged, aiPanel, &AiHelper::setCurrentTranslation);
    aiPanel->setCurrentTranslation(bibleCombo->currentText());
}

void LibrarySidebar::fillChapters(QTreeWidgetItem* item)
{
    const int bookNumber = item->data(0, kNumberRole).toInt();
    if (bookNumber < 0)
        return;
    if (item->childCount() != 1 || !item->child(0)->text(0).isEmpty())
        return;

    // A book is filled once, from the translation chosen at that moment.
    delete item->takeChild(0);
    const BibleTranslation* translation =
        BibleManager::instance()->getTranslation(bibleCombo->currentText());
    if (!translation)
        return;
    for (const Book& book : translation->books) {
        if (book.number != bookNumber)
            continue;
        for (const Chapter& chapter : book.chapters) {
            auto* entry = new QTreeWidgetItem(item, {QStringLiteral("Chapter %1").arg(chapter.number)});
            entry->setData(0, kNumberRole, chapter.number);
        }
        break;
    }
}

void LibrarySidebar::onTreeItemClicked(QTreeWidgetItem* item, int column)
{
    Q_UNUSED(column);
    // Only chapter entries lie two levels deep and carry a number.
    if (!item || !item->parent() || !item->parent()->parent())
        return;
    const QVariant chapter = item->data(0, kNumberRole);
    if (!chapter.isValid())
        return;
    emit chapterSelected(bibleCombo->currentText(), item->parent()->data(0, kNumberRole).toInt(),
                         chapter.toInt());
}

void LibrarySidebar::onTabChanged(int index)
{
    if (index < 0 || index >= buttons.size())
        return;
    buttons[index]->setChecked(true);

    switch (index) {
    case BibleButton:
    case AiButton:
        pages->setCurrentIndex(index == BibleButton ? 0 : 1);
        if (collapsed)
            setCollapsed(false);
        break;
    case LibraryButton:
        emit libraryRequested();
        break;
    case SearchButton:
        emit searchTabRequested(QString());
        break;
    case SermonButton:
        emit sermonBuilderRequested();
        break;
    case SettingsButton:
        emit settingsRequested();
        break;
    case NotesButton:
        emit notesRequested();
        break;
    case CalendarButton:
        emit calendarRequested();
        break;
    default:
        break;
    }
}

void LibrarySidebar::populateBibles(const QStringList& names)
{
    bibleCombo->clear();
    bibleCombo->addItems(names);
}

void LibrarySidebar::setBibleVersion(const QString& name)
{
    {
        const QSignalBlocker blocker(bibleCombo);
        const int index = bibleCombo->findText(name);
        if (index >= 0)
            bibleCombo->setCurrentIndex(index);
    }
    aiPanel->setCurrentTranslation(name);
}

QString LibrarySidebar::bibleVersion() const
{
    return bibleCombo->currentText();
}

void LibrarySidebar::triggerSearch(const QString& text)
{
    emit searchTabRequested(text);
}

void LibrarySidebar::setCollapsed(bool collapse)
{
    collapsed = collapse;
    panel->setVisible(!collapse);
}

bool LibrarySidebar::isCollapsed() const
{
    return collapsed;
}

void LibrarySidebar::openAiTab()
{
    onTabChanged(AiButton);
}

AiHelper* LibrarySidebar::aiHelper() const
{
    return aiPanel;
}

void LibrarySidebar::setAiFontSize(int px)
{
    if (aiPanel)
        aiPanel->setFontSize(px);
}

void LibrarySidebar::setAiContext(const QString& text)
{
    if (aiPanel)
        aiPanel->setContextText(text);
}

void LibrarySidebar::applyTheme(int code)
{
    theme = code;
    const bool light = code == 2;
    rail->setStyleSheet(light
        ? QStringLiteral("background-color: #e1e1e1; border-right: 1px solid #ccc;")
        : QStringLiteral("background-color: #242424; border-right: 1px solid #1a1a1a;"));
    const QString buttonStyle = QString::fromLatin1(light ? kLightButtonStyle : kDarkButtonStyle);
    for (QToolButton* button : std::as_const(buttons))
        button->setStyleSheet(buttonStyle);
    panel->setStyleSheet(light ? QStringLiteral("background-color: #f3f3f3; color: black;")
                               : QStringLiteral("background-color: #1e1e1e; color: #d4d4d4;"));
    bookTree->setStyleSheet(QString::fromLatin1(light ? kLightTreeStyle : kDarkTreeStyle));
}

void LibrarySidebar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The rail scales with the window's height within fixed limits.
    const int s = std::min(80, std::max(48, height() / 10));
    rail->setFixedWidth(s + 16);
    const int icon = static_cast<int>(0.55 * s);
    for (QToolButton* button : std::as_const(buttons)) {
        button->setFixedSize(s, s + 14);
        button->setIconSize(QSize(icon, icon));
    }
}
