// The widget, the list operations, editing the selected slide, the
// background panel and the theme.
#include "slidebuilder.h"

#include "core/formkeys.h"
#include "core/palette.h"
#include "core/prompts.h"
#include "core/theme.h"
#include "core/viewtext.h"
#include "sermon/sermonpictures.h"
#include "sermon/slidebackgrounds.h"
#include "sermon/slidepresenterwindow.h"
#include "sermon/sliderules.h"
#include "sermon/slidesidefile.h"
#include "sermon/toolbaricons.h"
#include "sermon/toolbarrows.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPen>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStandardPaths>
#include <QStyle>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Style sheets for the column headings, the field captions, the lines caption and the background
// section captions.
const char* const kHeadingStyle = "font-weight: bold; font-size: 13px; padding: 4px;";
const char* const kFieldLabelStyle = "font-weight: bold; margin-top: 8px;";
const char* const kLinesLabelStyle = "font-weight: bold; margin-top: 4px;";
const char* const kSectionStyle =
    "font-weight: bold; font-size: 12px; margin-top: 10px; padding: 2px;";

// Every picture button has this size. The icon drawn inside is two pixels smaller on each side,
// and the panel's least width is worked out from it.
const QSize kPictureButtonSize(120, 68);
// The first tool row's gap after "Present".
constexpr int kToolRowRightMargin = 4;

// A two-column grid with a 4-pixel gap and no margin of its own; buttons go in row i / 2, column i
// % 2.
QGridLayout* pictureGrid(QWidget* holder)
{
    auto* grid = new QGridLayout(holder);
    grid->setSpacing(4);
    grid->setContentsMargins(0, 0, 0, 0);
    return grid;
}

} // namespace

// The columns are built in this order: slide list, editor, backgrounds. The background panel must
// exist before loadBackgroundImages fills it. The first deck comes last, so its selection can fill
// the editor and the preview.
SlideBuilder::SlideBuilder(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("slideBuilder"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    buildToolBar(outer);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("slideSplitter"));
    splitter->addWidget(buildSlideColumn());
    splitter->addWidget(buildEditColumn());
    splitter->addWidget(buildBackgroundColumn());
    // Extra width goes one part to each side column and three parts to the preview.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 3);
    splitter->setStretchFactor(2, 1);
    // The side columns start at their widest, so two pictures fit side by
    // side in the backgrounds panel; the preview takes the rest.
    splitter->setSizes({230, 1000, 290});
    // Dragged narrow, a column stops at its minimum instead of vanishing.
    splitter->setChildrenCollapsible(false);
    outer->addWidget(splitter);

    loadBackgroundImages();
    // Building the deck is no edit.
    replaceDeck({});
}

SlideBuilder::~SlideBuilder() = default;

void SlideBuilder::buildToolBar(QVBoxLayout* outer)
{
    // Both rows share the icon size and text-only buttons; the second row stays hidden until
    // groups are moved to it.
    const auto makeBar = [this](const QString& name) {
        auto* bar = new QToolBar(this);
        bar->setObjectName(name);
        bar->setIconSize(QSize(16, 16));
        bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
        return bar;
    };
    m_toolBar = makeBar(QStringLiteral("slideToolBar"));
    m_toolBarRow2 = makeBar(QStringLiteral("slideToolBarRow2"));
    m_toolBarRow2->hide();

    // Each command is an action owned by the builder and connected to its slot, so the same action
    // can sit on either row.
    const auto action = [this](const QString& text, void (SlideBuilder::*slot)()) {
        auto* made = new QAction(text, this);
        connect(made, &QAction::triggered, this, slot);
        return made;
    };
    // Kept in a member: the button for this action is restyled whenever the rows are rebuilt.
    m_duplicateAction = action(QStringLiteral("\u29C9 Duplicate"), &SlideBuilder::duplicateSlide);
    // The list operations always lead the first row; the groups after them
    // start with their separator, so that whole groups move to the second
    // row when the first runs out of room.
    m_toolBarLead = {action(QStringLiteral("+ Add Slide"), &SlideBuilder::addSlide),
                     action(QStringLiteral("- Delete"), &SlideBuilder::deleteSlide),
                     m_duplicateAction};
    m_toolBar->addActions(m_toolBarLead);
    const QList<QList<QAction*>> groups = {
        {action(QStringLiteral("\u25B2 Up"), &SlideBuilder::moveSlideUp),
         action(QStringLiteral("\u25BC Down"), &SlideBuilder::moveSlideDown)},
        {action(QStringLiteral("Insert Verse"), &SlideBuilder::insertVerseSlide),
         action(QStringLiteral("\u2726 Generate from Sermon"), &SlideBuilder::generateFromSermon)},
        {action(QStringLiteral("Export PDF"), &SlideBuilder::exportPdf),
         action(QStringLiteral("Export ODP"), &SlideBuilder::exportOdp)},
    };
    for (const QList<QAction*>& group : groups) {
        auto* separator = new QAction(this);
        separator->setSeparator(true);
        m_toolBarGroups.append(QList<QAction*>{separator} + group);
        m_toolBar->addActions(m_toolBarGroups.last());
    }
    // The split starts at the group count, 3 here, which is the value for every group on the first
    // row; wrapToolBar compares against it to notice a change.
    m_toolBarSplit = int(m_toolBarGroups.size());

    // Many UI fonts lack the duplicate sign, and the button would show an
    // empty box: a DejaVu face that has it takes over, and where none does
    // (DejaVu Sans itself lacks it in some releases) the sign is drawn as
    // the button's icon beside "Duplicate".
    if (auto* button = qobject_cast<QToolButton*>(m_toolBar->widgetForAction(m_duplicateAction))) {
        // The button's own face is tested first; 0x29C9 is the duplicate sign used in the action's
        // text.
        bool hasGlyph = QFontMetrics(button->font()).inFontUcs4(0x29C9);
        const QStringList installed = QFontDatabase::families();
        for (const char* family : {"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Math TeX Gyre"}) {
            if (hasGlyph)
                break;
            QFont font = button->font();
            font.setFamily(QString::fromLatin1(family));
            // A family that is not installed is matched to some other face, so the name must
            // appear in the installed list before its glyph test counts. The first face that
            // passes ends the loop.
            if (installed.contains(font.family()) && QFontMetrics(font).inFontUcs4(0x29C9)) {
                m_duplicateFont = font.family();
                hasGlyph = true;
            }
        }
        if (!hasGlyph) {
            m_duplicateDrawn = true;
            // The icon text leaves out the sign, so beside the drawn icon the button reads only
            // "Duplicate" and no empty box shows.
            m_duplicateAction->setIconText(QStringLiteral("Duplicate"));
            drawDuplicateSign();
        }
    }
    // Runs whether or not a face was found; with neither a face nor a drawn sign it changes
    // nothing.
    styleDuplicateButton();

    // "Present" sits beside the toolbar, not in it: the one action needed in
    // front of a congregation stays at the end of the first row whatever
    // moves to the second.
    m_presentAction = new QAction(QStringLiteral("\u25B6 Present"), this);
    m_presentAction->setObjectName(QStringLiteral("presentAction"));
    // Checkable, so its button takes the checked rule from applyTheme's style sheet while it is
    // down.
    m_presentAction->setCheckable(true);
    connect(m_presentAction, &QAction::triggered, this, &SlideBuilder::togglePresent);
    m_presentButton = new QToolButton(this);
    m_presentButton->setObjectName(QStringLiteral("presentButton"));
    m_presentButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_presentButton->setAutoRaise(true);
    m_presentButton->setDefaultAction(m_presentAction);

    auto* row = new QHBoxLayout;
    // The right margin is the same constant that wrapToolBar subtracts along with Present's width.
    row->setContentsMargins(0, 0, kToolRowRightMargin, 0);
    row->setSpacing(0);
    row->addWidget(m_toolBar, 1);
    row->addWidget(m_presentButton);
    outer->addLayout(row);
    outer->addWidget(m_toolBarRow2);
    orderToolFocus();
}

void SlideBuilder::orderToolFocus()
{
    // A tool bar keeps its buttons out of the Tab chain; these are the
    // builder's commands, so the keyboard reaches each in reading order:
    // the first row, "Present" at its end, then the second row.
    QList<QWidget*> chain;
    const auto take = [&chain](QToolBar* bar) {
        for (QAction* action : bar->actions()) {
            // Separators have widgets too, so they are kept out of the chain; only real buttons
            // get Tab focus.
            if (QWidget* button = action->isSeparator() ? nullptr : bar->widgetForAction(action)) {
                button->setFocusPolicy(Qt::TabFocus);
                chain << button;
            }
        }
    };
    take(m_toolBar);
    chain << m_presentButton;
    take(m_toolBarRow2);
    // Neighbours are linked in turn: with chain A, B, C, Tab goes from A to B, then from B to C.
    for (int i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void SlideBuilder::styleDuplicateButton()
{
    // The button is looked up in whichever row holds the action at this moment, because moving a
    // group between rows makes new button widgets.
    QToolBar* bar = m_toolBar->actions().contains(m_duplicateAction) ? m_toolBar : m_toolBarRow2;
    auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(m_duplicateAction));
    if (!button)
        return;
    if (!m_duplicateFont.isEmpty()) {
        QFont font = button->font();
        font.setFamily(m_duplicateFont);
        button->setFont(font);
    }
    // The bar's buttons are text only, so the drawn sign shows only once the style allows an icon
    // beside the text.
    if (m_duplicateDrawn)
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

void SlideBuilder::wrapToolBar()
{
    // The first row may use the builder's width minus Present and its margin: at 900 pixels with
    // Present 80 wide, that is 816.
    const int available = width() - m_presentButton->sizeHint().width() - kToolRowRightMargin;
    const int split = ToolBarRows::wrap(m_toolBar, m_toolBarRow2, m_toolBarLead, m_toolBarGroups,
                                        available, m_toolBarSplit);
    // An unchanged split means no button was recreated, so the styling and the Tab order still
    // hold.
    if (split == m_toolBarSplit)
        return;
    m_toolBarSplit = split;
    // The buttons are new ones: the duplicate sign's face or icon again,
    // and their place in the Tab chain.
    styleDuplicateButton();
    orderToolFocus();
}

void SlideBuilder::resizeEvent(QResizeEvent* event)
{
    // The base handler runs first; then the rows are rebalanced for the new width.
    QWidget::resizeEvent(event);
    wrapToolBar();
}

QWidget* SlideBuilder::buildSlideColumn()
{
    auto* column = new QWidget(this);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(5, 5, 5, 5);
    auto* heading = new QLabel(QStringLiteral("Slides"), column);
    heading->setStyleSheet(QString::fromLatin1(kHeadingStyle));
    layout->addWidget(heading);

    m_thumbnailList = new QListWidget(column);
    m_thumbnailList->setAccessibleName(QStringLiteral("Slides"));
    m_thumbnailList->setObjectName(QStringLiteral("thumbnailList"));
    // 160 by 90 has the 16:9 shape of the 960 by 540 slide scene, and thumbnails are drawn at that
    // size.
    m_thumbnailList->setIconSize(QSize(160, 90));
    m_thumbnailList->setMinimumWidth(180);
    m_thumbnailList->setMaximumWidth(220);
    m_thumbnailList->setSpacing(4);
    // Each entry's text under its picture: beside it, the column is too
    // narrow for more than "Slide 1:".
    m_thumbnailList->setViewMode(QListView::IconMode);
    m_thumbnailList->setFlow(QListView::TopToBottom);
    m_thumbnailList->setWrapping(false);
    m_thumbnailList->setMovement(QListView::Static);
    m_thumbnailList->setResizeMode(QListView::Adjust);
    m_thumbnailList->setWordWrap(true);
    connect(m_thumbnailList, &QListWidget::currentRowChanged, this, &SlideBuilder::onSlideSelected);
    // Its resizes and shows, like every scroll, trigger drawing of the rows that have come into
    // view.
    m_thumbnailList->viewport()->installEventFilter(this);
    connect(m_thumbnailList->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &SlideBuilder::drawVisibleThumbnails);
    // Rows not drawn yet show black, as a slide without a background does.
    QPixmap placeholder(160, 90);
    placeholder.fill(Qt::black);
    m_placeholderIcon = QIcon(placeholder);
    layout->addWidget(m_thumbnailList);
    return column;
}

QWidget* SlideBuilder::buildEditColumn()
{
    auto* column = new QWidget(this);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(5, 0, 5, 2);
    layout->setSpacing(4);

    m_scene = new QGraphicsScene(this);
    // Slides are laid out on this fixed 960 by 540 scene, and the view scales it.
    m_scene->setSceneRect(0, 0, 960, 540);
    m_preview = new QGraphicsView(m_scene, column);
    m_preview->setObjectName(QStringLiteral("slidePreview"));
    m_preview->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // Low enough that the Slides tab fits a laptop screen; the slide scales.
    m_preview->setMinimumHeight(200);
    m_preview->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_preview->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The slide keeps filling the preview as the view gets its size (the tab
    // is built hidden) or the window is resized; drawing is not repeated.
    m_preview->viewport()->installEventFilter(this);
    // The preview takes three parts of spare height and the lines field one.
    layout->addWidget(m_preview, 3);

    // The layout and the title sit beside their labels, and the bullets ask
    // little height, so the Slides tab fits a small laptop screen with the
    // preview kept at its least height.
    auto* fields = new QGridLayout;
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setVerticalSpacing(2);
    auto* layoutLabel = new QLabel(QStringLiteral("Slide Layout:"), column);
    layoutLabel->setStyleSheet(QString::fromLatin1(kFieldLabelStyle));
    fields->addWidget(layoutLabel, 0, 0);
    m_layoutCombo = new QComboBox(column);
    m_layoutCombo->setObjectName(QStringLiteral("layoutCombo"));
    // Each entry's data is its Slide::Layout value: onSlideSelected finds it with findData, and
    // onLayoutChanged reads it back.
    m_layoutCombo->addItem(QStringLiteral("Bullet List"), Slide::BulletList);
    m_layoutCombo->addItem(QStringLiteral("Title Only"), Slide::TitleOnly);
    m_layoutCombo->addItem(QStringLiteral("Scripture / Quote"), Slide::ScriptureQuote);
    // Fires on the user's choice; loading a slide blocks the combo, so loading does not fire it.
    connect(m_layoutCombo, &QComboBox::currentIndexChanged, this, &SlideBuilder::onLayoutChanged);
    layoutLabel->setBuddy(m_layoutCombo);
    fields->addWidget(m_layoutCombo, 0, 1);

    auto* titleLabel = new QLabel(QStringLiteral("Slide Title:"), column);
    titleLabel->setStyleSheet(QString::fromLatin1(kFieldLabelStyle));
    fields->addWidget(titleLabel, 1, 0);
    m_titleEdit = new QLineEdit(column);
    m_titleEdit->setObjectName(QStringLiteral("slideTitleEdit"));
    m_titleEdit->setPlaceholderText(QStringLiteral("Enter slide title..."));
    // Longer titles cannot be typed or pasted, which keeps every title within what the side file
    // accepts.
    m_titleEdit->setMaxLength(SlideSideFile::kMaxTitleChars);
    connect(m_titleEdit, &QLineEdit::textChanged, this, &SlideBuilder::onTitleChanged);
    titleLabel->setBuddy(m_titleEdit);
    fields->addWidget(m_titleEdit, 1, 1);
    fields->setColumnStretch(1, 1);
    layout->addLayout(fields);

    m_linesLabel = new QLabel(QStringLiteral("Bullet Points (one per line):"), column);
    m_linesLabel->setObjectName(QStringLiteral("linesLabel"));
    m_linesLabel->setStyleSheet(QString::fromLatin1(kLinesLabelStyle));
    layout->addWidget(m_linesLabel);
    m_linesEdit = new QTextEdit(column);
    m_linesEdit->setObjectName(QStringLiteral("slideLinesEdit"));
    // Only plain text is accepted: each line becomes one bullet, subtitle line or verse line.
    m_linesEdit->setAcceptRichText(false);
    m_linesEdit->setPlaceholderText(QStringLiteral("Enter bullet points, one per line..."));
    m_linesEdit->setMaximumHeight(150);
    m_linesEdit->setMinimumHeight(40);
    FormKeys::formField(m_linesEdit);
    m_linesLabel->setBuddy(m_linesEdit);
    connect(m_linesEdit, &QTextEdit::textChanged, this, &SlideBuilder::onBulletsChanged);
    layout->addWidget(m_linesEdit, 1);
    return column;
}

QWidget* SlideBuilder::buildBackgroundColumn()
{
    auto* column = new QWidget(this);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(5, 5, 5, 5);
    auto* heading = new QLabel(QStringLiteral("Backgrounds"), column);
    heading->setStyleSheet(QString::fromLatin1(kHeadingStyle));
    layout->addWidget(heading);

    auto* addImage = new QPushButton(QStringLiteral("+ Add Image..."), column);
    addImage->setObjectName(QStringLiteral("addImageButton"));
    addImage->setFixedHeight(28);
    connect(addImage, &QPushButton::clicked, this, &SlideBuilder::onAddCustomBackground);
    layout->addWidget(addImage);

    auto* scroll = new QScrollArea(column);
    scroll->setObjectName(QStringLiteral("backgroundScroll"));
    scroll->setWidgetResizable(true);
    // Two pictures side by side, never cut by a horizontal scroll bar: the
    // panel is at least as wide as two buttons, their gap, the panel's
    // margins, the vertical scroll bar and the frame.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With a 14-pixel scroll bar and a 1-pixel frame: 240 + 4 + 8 + 14 + 2 = 268, so the panel
    // stays between 268 and 280 pixels. The 200 floor and 280 ceiling give way whenever this sum
    // exceeds them.
    const int twoColumns = 2 * kPictureButtonSize.width() + 4 + 2 * 4
        + scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll)
        + 2 * scroll->frameWidth();
    scroll->setMinimumWidth(std::max(200, twoColumns));
    scroll->setMaximumWidth(std::max(280, twoColumns));
    m_backgroundPanel = new QWidget(scroll);
    m_backgroundPanel->setObjectName(QStringLiteral("backgroundPanel"));
    m_backgroundLayout = new QVBoxLayout(m_backgroundPanel);
    m_backgroundLayout->setAlignment(Qt::AlignTop);
    m_backgroundLayout->setContentsMargins(4, 4, 4, 4);
    // widgetResizable lets the panel take the scroll area's width, so its grids fill it.
    scroll->setWidget(m_backgroundPanel);
    layout->addWidget(scroll);
    return column;
}

// ---- Backgrounds ------------------------------------------------------------

QPushButton* SlideBuilder::pictureButton(const QString& stored, const QString& fileName,
                                         QWidget* parent)
{
    // The button is fixed at 120 by 68 pixels, so every grid cell is the same.
    auto* button = new QPushButton(parent);
    button->setFixedSize(kPictureButtonSize);
    // Every builder reads every offered picture: coverPicture reads it at
    // the button's size where the format allows.
    const QPixmap icon = QPixmap::fromImage(coverPicture(
        SermonPictures::resolve(stored), kPictureButtonSize.width(), kPictureButtonSize.height()));
    // When coverPicture yields nothing, the file name stands in for the picture.
    if (icon.isNull()) {
        // Still choosable: drawing it falls back to black.
        button->setText(ViewText::literal(fileName));
    } else {
        button->setIcon(icon);
        // Two pixels smaller than the button on each side, so the icon sits inside its border.
        button->setIconSize(QSize(116, 64));
    }
    // The stored form: what the slide keeps, meaning the same picture on
    // every computer.
    button->setProperty("bgPath", stored);
    ViewText::setToolTip(button, fileName);
    // Every picture button shares one slot, which reads the clicked button's "bgPath".
    connect(button, &QPushButton::clicked, this, &SlideBuilder::onBackgroundSelected);
    return button;
}

void SlideBuilder::loadBackgroundImages()
{
    // Both the layout items and their widgets are deleted, so a reload starts from an empty panel.
    while (QLayoutItem* item = m_backgroundLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The old grid belonged to a holder that was just deleted. It stays null until the new one is
    // made, and onAddCustomBackground refuses while it is null.
    m_customGrid = nullptr;

    // "No Background" and the custom grid are always there, so a background
    // can be removed, or one of the user's own added, without the folder.
    auto* none = new QPushButton(QStringLiteral("No Background"), m_backgroundPanel);
    none->setObjectName(QStringLiteral("noBackgroundButton"));
    none->setFixedSize(120, 30);
    // The empty path is what onBackgroundSelected writes as "no background".
    none->setProperty("bgPath", QString());
    connect(none, &QPushButton::clicked, this, &SlideBuilder::onBackgroundSelected);
    m_backgroundLayout->addWidget(none);

    auto* customLabel = new QLabel(QStringLiteral("Custom"), m_backgroundPanel);
    customLabel->setStyleSheet(QString::fromLatin1(kSectionStyle));
    m_backgroundLayout->addWidget(customLabel);
    auto* customHolder = new QWidget(m_backgroundPanel);
    customHolder->setObjectName(QStringLiteral("customGrid"));
    m_customGrid = pictureGrid(customHolder);
    m_backgroundLayout->addWidget(customHolder);

    const QString folder = SlideBackgrounds::findFolder();
    for (const SlideBackgrounds::Category& category : SlideBackgrounds::scan(folder)) {
        auto* label = new QLabel(category.label, m_backgroundPanel);
        label->setStyleSheet(QString::fromLatin1(kSectionStyle));
        m_backgroundLayout->addWidget(label);
        auto* holder = new QWidget(m_backgroundPanel);
        holder->setObjectName(category.name + QStringLiteral("Grid"));
        QGridLayout* grid = pictureGrid(holder);
        // Two pictures per row: the fifth picture (i = 4) goes to row 2, column 0.
        for (int i = 0; i < category.paths.size(); ++i) {
            const QString& path = category.paths.at(i);
            // The button keeps the form that builtinName gives, not the absolute path found by
            // scan.
            grid->addWidget(pictureButton(SermonPictures::builtinName(path, folder),
                                          QFileInfo(path).fileName(), holder),
                            i / 2, i % 2);
        }
        m_backgroundLayout->addWidget(holder);
    }
}

void SlideBuilder::onAddCustomBackground()
{
    const QString path =
        Prompts::getOpenFileName(this, QStringLiteral("Add Background Image"),
                                 QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                                 QStringLiteral("Images (*.png *.jpg *.jpeg)"));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty() || !m_customGrid)
        return;
    // Copied where it travels with the sermon, unless it is there already;
    // a picture that cannot be copied is not offered at all.
    const SermonPictures::Adopted adopted =
        SermonPictures::adopt(path, SermonPictures::Use::SlideBackground);
    if (!adopted.ok) {
        Prompts::warning(this, QStringLiteral("Picture Not Copied"),
                         QStringLiteral("\"%1\" could not be copied into your data folder: %2")
                             .arg(QFileInfo(path).fileName(), adopted.error));
        return;
    }
    // The new button takes the next free cell: with three custom pictures, count 3 gives row 1,
    // column 1.
    const int n = m_customGrid->count();
    // parentWidget is the holder the grid was made on, so the button lives in that grid's widget.
    m_customGrid->addWidget(pictureButton(adopted.stored, QFileInfo(path).fileName(),
                                          m_customGrid->parentWidget()),
                            n / 2, n % 2);
}

void SlideBuilder::onBackgroundSelected()
{
    // sender() tells which picture button was clicked; a call not made from a button does nothing.
    auto* button = qobject_cast<QPushButton*>(sender());
    if (!button || !hasCurrentSlide())
        return;
    // The edit is made on a copy, so a refused change leaves the stored slide untouched.
    Slide slide = m_slides.at(m_currentIndex);
    const QString path = button->property("bgPath").toString();
    const bool changed = slide.background != path;
    slide.background = path;
    // When roomFor refuses the new size, nothing is redrawn and no change is reported.
    if (changed && !replaceCurrentSlide(slide))
        return;
    // The preview and list are redrawn even when the same picture is chosen again; only a real
    // change emits slidesChanged.
    updatePreview();
    updateThumbnailList();
    if (changed)
        emit slidesChanged();
}

// ---- The slide list -----------------------------------------------------------

bool SlideBuilder::hasCurrentSlide() const
{
    // -1 means no slide is selected.
    return m_currentIndex >= 0 && m_currentIndex < m_slides.size();
}

void SlideBuilder::selectRow(int row) { m_thumbnailList->setCurrentRow(row); }

void SlideBuilder::replaceDeck(const QList<Slide>& slides)
{
    // An empty list becomes one blank slide; with deleteSlide refusing the last slide, the deck is
    // never empty.
    m_slides = slides;
    if (m_slides.isEmpty())
        m_slides.append(Slide::blank());
    // The byte total is measured afresh here. Each add, delete, duplicate and replace then keeps
    // it up to date, so budget checks never measure the whole deck again.
    m_slidesBytes = 0;
    for (const Slide& slide : std::as_const(m_slides))
        m_slidesBytes += SlideSideFile::slideBytes(slide);
    // The old index may lie past the new deck. At -1 every edit handler does nothing until
    // selecting row 0 reloads the editor.
    m_currentIndex = -1;
    updateThumbnailList();
    selectRow(0);
}

qint64 SlideBuilder::deckBytes() const
{
    // The running total of slide sizes and the slide count, combined by SlideSideFile::deckBytes.
    return SlideSideFile::deckBytes(m_slidesBytes, m_slides.size());
}

bool SlideBuilder::replaceCurrentSlide(const Slide& changed)
{
    // Callers check hasCurrentSlide first; the index is used unchecked here.
    Slide& slide = m_slides[m_currentIndex];
    // The difference may be negative, as when a title gets shorter. roomFor is asked about no new
    // slide and only this difference.
    const qint64 more = SlideSideFile::slideBytes(changed) - SlideSideFile::slideBytes(slide);
    if (!roomFor(0, more))
        return false;
    slide = changed;
    m_slidesBytes += more;
    return true;
}

void SlideBuilder::addSlide()
{
    const Slide slide = Slide::blank();
    // A new slide is checked as one more slide of its own size before anything changes.
    const qint64 bytes = SlideSideFile::slideBytes(slide);
    if (!roomFor(1, bytes))
        return;
    m_slides.append(slide);
    m_slidesBytes += bytes;
    updateThumbnailList();
    selectRow(m_slides.size() - 1);
    emit slidesChanged();
}

void SlideBuilder::deleteSlide()
{
    if (!hasCurrentSlide())
        return;
    // The last slide is refused, which keeps the deck non-empty.
    if (m_slides.size() == 1) {
        Prompts::information(this, QStringLiteral("Cannot Delete"),
                             QStringLiteral("You must have at least one slide."));
        return;
    }
    m_slidesBytes -= SlideSideFile::slideBytes(m_slides.at(m_currentIndex));
    m_slides.removeAt(m_currentIndex);
    // Deleting the last of five slides (index 4) leaves four, so the selection moves to index 3.
    // Otherwise the following slide moves up into the same row.
    if (m_currentIndex >= m_slides.size())
        m_currentIndex = m_slides.size() - 1;
    updateThumbnailList();
    selectRow(m_currentIndex);
    emit slidesChanged();
}

void SlideBuilder::duplicateSlide()
{
    if (!hasCurrentSlide())
        return;
    const qint64 bytes = SlideSideFile::slideBytes(m_slides.at(m_currentIndex));
    if (!roomFor(1, bytes))
        return;
    const int copy = m_currentIndex + 1;
    // The copy goes right after the original and becomes the selection.
    m_slides.insert(copy, m_slides.at(m_currentIndex));
    m_slidesBytes += bytes;
    updateThumbnailList();
    selectRow(copy);
    emit slidesChanged();
}

void SlideBuilder::moveSlideUp()
{
    if (!hasCurrentSlide() || m_currentIndex == 0)
        return;
    const int target = m_currentIndex - 1;
    // Swapping leaves the byte total as it is.
    m_slides.swapItemsAt(m_currentIndex, target);
    updateThumbnailList();
    selectRow(target);
    emit slidesChanged();
}

void SlideBuilder::moveSlideDown()
{
    // With five slides, index 4 is above 3, so the last slide cannot move down.
    if (!hasCurrentSlide() || m_currentIndex > m_slides.size() - 2)
        return;
    const int target = m_currentIndex + 1;
    m_slides.swapItemsAt(m_currentIndex, target);
    updateThumbnailList();
    selectRow(target);
    emit slidesChanged();
}

// ---- Editing the selected slide ----------------------------------------------

void SlideBuilder::onSlideSelected(int row)
{
    // A row outside the deck, such as -1 when the list is emptied, clears the editor and the
    // preview. The fields' signals are blocked, so the clearing writes into no slide.
    if (row < 0 || row >= m_slides.size()) {
        m_currentIndex = -1;
        {
            const QSignalBlocker titleBlock(m_titleEdit);
            const QSignalBlocker linesBlock(m_linesEdit);
            m_titleEdit->clear();
            m_linesEdit->clear();
        }
        m_scene->clear();
        return;
    }
    m_currentIndex = row;
    const Slide& slide = m_slides.at(row);
    {
        // Each loader blocks its own field's signal, so filling the editor is no edit and emits no
        // slidesChanged.
        const QSignalBlocker block(m_titleEdit);
        m_titleEdit->setText(slide.title);
    }
    {
        const QSignalBlocker block(m_linesEdit);
        m_linesEdit->setPlainText(slide.bullets.join(QLatin1Char('\n')));
    }
    {
        const QSignalBlocker block(m_layoutCombo);
        const int item = m_layoutCombo->findData(slide.layout);
        // A stored layout that matches no entry shows as Bullet List, but the slide's value is not
        // changed.
        m_layoutCombo->setCurrentIndex(item >= 0 ? item : 0);
    }
    updateFieldLabelsForLayout();
    updatePreview();
}

void SlideBuilder::updateFieldLabelsForLayout()
{
    // No selection, or any layout other than the two named, takes the Bullet List wording.
    const int layout = hasCurrentSlide() ? m_slides.at(m_currentIndex).layout : Slide::BulletList;
    switch (layout) {
    case Slide::TitleOnly:
        m_titleEdit->setPlaceholderText(QStringLiteral("Enter slide title..."));
        m_linesLabel->setText(QStringLiteral("Subtitle (optional):"));
        m_linesEdit->setPlaceholderText(QStringLiteral("Optional subtitle line..."));
        break;
    case Slide::ScriptureQuote:
        m_titleEdit->setPlaceholderText(QStringLiteral("Reference (e.g. John 3:16)..."));
        m_linesLabel->setText(QStringLiteral("Verse Text:"));
        m_linesEdit->setPlaceholderText(QStringLiteral("Enter the verse text..."));
        break;
    default:
        m_titleEdit->setPlaceholderText(QStringLiteral("Enter slide title..."));
        m_linesLabel->setText(QStringLiteral("Bullet Points (one per line):"));
        m_linesEdit->setPlaceholderText(QStringLiteral("Enter bullet points, one per line..."));
        break;
    }
}

void SlideBuilder::onTitleChanged()
{
    if (!hasCurrentSlide())
        return;
    Slide slide = m_slides.at(m_currentIndex);
    const QString title = m_titleEdit->text();
    const bool changed = slide.title != title;
    slide.title = title;
    // When the budget refuses, the field is set back to the slide's title with its signal blocked,
    // so this handler is not entered again.
    if (changed && !replaceCurrentSlide(slide)) {
        const QSignalBlocker block(m_titleEdit);
        m_titleEdit->setText(m_slides.at(m_currentIndex).title);
        return;
    }
    updatePreview();
    // Only the row's text changes; the list is not rebuilt on each keystroke.
    if (QListWidgetItem* item = m_thumbnailList->item(m_currentIndex))
        item->setText(SlideRules::listEntryText(m_currentIndex, title));
    if (changed)
        emit slidesChanged();
}

void SlideBuilder::onBulletsChanged()
{
    if (!hasCurrentSlide())
        return;
    Slide slide = m_slides.at(m_currentIndex);
    QStringList lines = SlideRules::linesFromText(m_linesEdit->toPlainText());
    // Stored within what a side file may hold, so the deck opens again.
    for (QString& line : lines) {
        // Lines are cut, not refused, so an over-long paste still keeps its first characters.
        if (line.size() > SlideSideFile::kMaxLineChars)
            line.truncate(SlideSideFile::kMaxLineChars);
    }
    const bool changed = slide.bullets != lines;
    slide.bullets = lines;
    if (changed && !replaceCurrentSlide(slide)) {
        // The field shows what the slide still holds.
        const QSignalBlocker block(m_linesEdit);
        m_linesEdit->setPlainText(m_slides.at(m_currentIndex).bullets.join(QLatin1Char('\n')));
        // setPlainText leaves the cursor at the start; moving it to the end lets typing continue
        // where it stopped.
        m_linesEdit->moveCursor(QTextCursor::End);
        return;
    }
    updatePreview();
    if (changed)
        emit slidesChanged();
}

void SlideBuilder::onLayoutChanged(int index)
{
    if (!hasCurrentSlide())
        return;
    Slide slide = m_slides.at(m_currentIndex);
    // The item data holds the layout value, which may differ from the combo index.
    const int layout = m_layoutCombo->itemData(index).toInt();
    const bool changed = slide.layout != layout;
    slide.layout = layout;
    if (changed && !replaceCurrentSlide(slide)) {
        const QSignalBlocker block(m_layoutCombo);
        // findData gives -1 for an unlisted value; max keeps the combo at the first entry.
        m_layoutCombo->setCurrentIndex(
            std::max(0, m_layoutCombo->findData(m_slides.at(m_currentIndex).layout)));
        return;
    }
    updateFieldLabelsForLayout();
    updatePreview();
    // A new layout changes how the slide is drawn, so the list is rebuilt and that picture
    // redrawn; the rebuild also reselects the row.
    updateThumbnailList();
    if (changed)
        emit slidesChanged();
}

void SlideBuilder::updatePreview()
{
    if (!hasCurrentSlide())
        return;
    const Slide& slide = m_slides.at(m_currentIndex);
    // Drawn at scene size and scaled by the view, keeping 16:9 with bars where the view's shape
    // differs.
    renderSlideToScene(m_scene, slide, 960, 540);
    m_preview->fitInView(m_scene->sceneRect(), Qt::KeepAspectRatio);
    // An open presenter window follows each redraw of the selected slide.
    if (m_presenter)
        m_presenter->showSlide(slide);
}

void SlideBuilder::updateThumbnailList()
{
    // Remembered before clearing, because clear leaves the list with no current row.
    const int row = m_thumbnailList->currentRow();
    {
        // Blocked so the clearing does not report row -1, which would empty the editor.
        const QSignalBlocker block(m_thumbnailList);
        m_thumbnailList->clear();
        // Pictures are drawn as their rows come into view (a deck may hold
        // thousands of slides); a picture already drawn of a slide that has
        // not changed since is used again.
        m_thumbnails.resize(m_slides.size());
        for (int i = 0; i < m_slides.size(); ++i) {
            const Slide& slide = m_slides.at(i);
            Thumbnail& thumbnail = m_thumbnails[i];
            auto* item = new QListWidgetItem(SlideRules::listEntryText(i, slide.title));
            // The cached slide must equal the current one. Any difference discards the picture and
            // shows the placeholder until the row is in view.
            if (!thumbnail.icon.isNull() && thumbnail.slide == slide) {
                item->setIcon(thumbnail.icon);
                item->setData(kThumbnailDrawnRole, true);
            } else {
                thumbnail = Thumbnail();
                item->setIcon(m_placeholderIcon);
            }
            m_thumbnailList->addItem(item);
        }
    }
    // Restoring the row outside the blocker emits currentRowChanged, since clear left no current
    // row, so onSlideSelected reloads the editor for that row.
    if (row >= 0 && row < m_thumbnailList->count())
        m_thumbnailList->setCurrentRow(row);
    drawVisibleThumbnails();
}

void SlideBuilder::drawVisibleThumbnails()
{
    // A hidden list has no real item positions yet; its Show event draws the rows later.
    if (!m_thumbnailList->isVisible())
        return;
    const QRect seen = m_thumbnailList->viewport()->rect();
    // The smallest of the three counts keeps the loop from reading past any of them.
    const int rows =
        std::min({m_thumbnailList->count(), int(m_slides.size()), int(m_thumbnails.size())});
    for (int i = 0; i < rows; ++i) {
        QListWidgetItem* item = m_thumbnailList->item(i);
        const QRect rect = m_thumbnailList->visualItemRect(item);
        // The rows run top to bottom: past the bottom edge, nothing more shows.
        if (rect.top() > seen.bottom())
            break;
        // Rows above the view, and rows already drawn, are skipped.
        if (!rect.intersects(seen) || item->data(kThumbnailDrawnRole).toBool())
            continue;
        Thumbnail& thumbnail = m_thumbnails[i];
        // The slide is stored with its picture, so a later rebuild can tell whether the picture
        // still matches.
        thumbnail.slide = m_slides.at(i);
        thumbnail.icon = QIcon(renderSlideThumbnail(thumbnail.slide, 160, 90));
        item->setIcon(thumbnail.icon);
        item->setData(kThumbnailDrawnRole, true);
    }
}

bool SlideBuilder::eventFilter(QObject* watched, QEvent* event)
{
    // Events come while the columns are still being built.
    if (m_preview && watched == m_preview->viewport() && event->type() == QEvent::Resize)
        m_preview->fitInView(m_scene->sceneRect(), Qt::KeepAspectRatio);
    if (m_thumbnailList && watched == m_thumbnailList->viewport()
        && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        // After the list has laid out its rows for the new size.
        QTimer::singleShot(0, this, &SlideBuilder::drawVisibleThumbnails);
    }
    // Events always pass on; the filter only watches.
    return QWidget::eventFilter(watched, event);
}

// ---- Theme ----------------------------------------------------------------------

void SlideBuilder::drawDuplicateSign()
{
    // The sign is drawn only when no installed face has it; the icon then has to follow the
    // theme's text colour.
    if (!m_duplicateDrawn)
        return;
    // The ink is SlideBuilderText from the dark or light palette, chosen the same way as in
    // applyTheme.
    const QColor ink(Palette::color(ColorRole::SlideBuilderText,
                                    Themes::slidesAreDark(m_theme) ? Themes::code(Theme::Dark)
                                                                   : Themes::code(Theme::Light)));
    // Two joined squares, as the sign looks.
    m_duplicateAction->setIcon(QIcon(ToolbarIcons::paint([&ink](QPainter& p, const QRectF&) {
        p.setPen(QPen(ink, 1.6));
        p.setBrush(Qt::NoBrush);
        // Two 9-pixel squares, the second shifted 4 pixels right and down, drawn as outlines only.
        p.drawRect(QRectF(3.5, 3.5, 9, 9));
        p.drawRect(QRectF(7.5, 7.5, 9, 9));
    })));
}

void SlideBuilder::applyTheme(int code)
{
    // The code is kept so that drawDuplicateSign uses this theme.
    m_theme = code;
    drawDuplicateSign();
    // The palette reads 2 as light; the slide builder reads only 1 as dark.
    const int palette =
        Themes::slidesAreDark(code) ? Themes::code(Theme::Dark) : Themes::code(Theme::Light);
    // Every part on the builder's surface; its commands, lists and views
    // show their focus.
    setStyleSheet(Palette::fill(
        QStringLiteral("QWidget { background-color: {SlideBuilderBackground}; "
                       "color: {SlideBuilderText}; }"
                       "QToolButton { border: 1px solid {SlideBuilderBackground}; "
                       "border-radius: 3px; padding: 1px 5px; }"
                       "QToolButton:hover, QToolButton:checked { background-color: "
                       "{SlideBuilderFieldBackground}; }"
                       "QListWidget, QScrollArea { border: 1px solid {SlideBuilderBorder}; }"
                       "QPushButton, QComboBox { background-color: {SlideBuilderFieldBackground}; "
                       "border: 1px solid {SlideBuilderBorder}; padding: 4px 8px; }"),
        palette));
    // The title and lines fields get their own sheets, with padding and larger text, on top of the
    // builder's sheet.
    m_titleEdit->setStyleSheet(Palette::fill(
        QStringLiteral("QLineEdit { background-color: {SlideBuilderFieldBackground}; color: "
                       "{SlideBuilderText}; border: 1px solid {SlideBuilderBorder}; padding: 6px; "
                       "font-size: 14px; }"),
        palette));
    m_linesEdit->setStyleSheet(Palette::fill(
        QStringLiteral("QTextEdit { background-color: {SlideBuilderFieldBackground}; color: "
                       "{SlideBuilderText}; border: 1px solid {SlideBuilderBorder}; padding: 6px; "
                       "font-size: 13px; }"),
        palette));
    m_preview->setStyleSheet(Palette::fill(
        QStringLiteral("QGraphicsView { background-color: {SlideBuilderPreviewBackground}; "
                       "border: 1px solid {SlideBuilderBorder}; }"),
        palette));
}
