// Every text the window shows reads against what is drawn behind it, in each
// theme: measured on the pixels of the page, panel or pop-up it stands on.
#include "fakeaiprovider.h"
#include "fixtures.h"
#include "labellook.h"
#include "modalanswerer.h"
#include "sourcelines.h"
#include "testenv.h"

#include "ai/aihelper.h"
#include "ai/chatbrowser.h"
#include "ai/provideraddresses.h"
#include "app/bugreporter.h"
#include "app/communitysupportdialog.h"
#include "app/helpwindow.h"
#include "app/mainwindow.h"
#include "app/recoverydialog.h"
#include "app/welcomewizard.h"
#include "core/apppaths.h"
#include "core/focusstyle.h"
#include "core/logger.h"
#include "core/palette.h"
#include "core/prompts.h"
#include "planning/caremanager.h"
#include "planning/dayplannermanager.h"
#include "planning/eventdialog.h"
#include "planning/eventmanager.h"
#include "planning/prayerrequestdialog.h"
#include "planning/preachingcalendartab.h"
#include "planning/readingplanmanager.h"
#include "planning/serviceplanmanager.h"
#include "scripture/biblemanager.h"
#include "scripture/biblereader.h"
#include "scripture/librarysidebar.h"
#include "scripture/notemanager.h"
#include "sermon/sermonbuilder.h"
#include "sermon/sermonlibrary.h"
#include "sermon/sermonlibrarydialog.h"
#include "sermon/sermonrecord.h"
#include "sync/recoverykeydialog.h"
#include "sync/syncsettingswidget.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QNetworkProxy>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyleOptionButton>
#include <QStyleOptionSpinBox>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QTableView>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTextLayout>
#include <QTreeView>
#include <QtTest>

#include <cmath>
#include <functional>
#include <memory>

namespace {

// The same key is handed to the fake provider when everyTextReads builds it and to the helper in
// fillChat, so both ends of the chat use one value.
const QString kKey = QStringLiteral("gemini-test-key");

// Large text needs less contrast: 18 pt, or 14 pt bold.
bool isLarge(const QFont& font)
{
    // QFontInfo reports the font as it is actually matched, so a font asked for in pixels still
    // yields a point size here. For example, a 16 pt bold label counts as large and needs 3:1,
    // while a 16 pt regular one needs 4.5:1.
    const QFontInfo info(font);
    return info.pointSizeF() >= 18 || (info.pointSizeF() >= 14 && info.bold());
}

// What a rectangle of a grab shows: the colour most of its pixels have, and
// the pixel farthest from it (the text's ink).
struct Shown {
    // The colour that occurs most often in the rectangle, taken as the background the text stands
    // on.
    QColor behind;
    // The pixel colour with the highest contrast against `behind`; it stays equal to `behind` when
    // every pixel has the same colour.
    QColor ink;
    // Starts at 1, the lowest possible ratio, so an empty or single-coloured rectangle reports 1:1
    // and fails any threshold.
    double ratio = 1;
};

// Builds a histogram of the pixel colours, takes the most frequent one as the background, then
// picks the pixel colour that contrasts most with it. For example, a 100x20 label with 1600 white
// pixels, 300 grey anti-aliasing pixels and 100 black pixels gives white behind, black ink and the
// ratio `contrast` returns for that pair.
Shown measure(const QImage& shot, const QRect& rect)
{
    Shown shown;
    // Clipping to the grab keeps pixel() inside the image. When nothing is left, a default Shown
    // with ratio 1 is returned.
    const QRect r = rect.intersected(shot.rect());
    if (r.isEmpty())
        return shown;
    // Forcing the alpha byte to opaque makes the same RGB with different alpha values count as one
    // colour.
    QHash<QRgb, int> counts;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[shot.pixel(x, y) | 0xff000000];
    // A best of -1 makes the first entry always win. Ties between equally frequent colours go to
    // whichever entry the hash yields first.
    QRgb most = 0;
    int best = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > best) {
            best = it.value();
            most = it.key();
        }
    // Ink starts as the background, so a rectangle with only one colour keeps ratio 1 and ink
    // equal to behind.
    shown.behind = QColor::fromRgb(most);
    shown.ink = shown.behind;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        // The strict comparison keeps the first colour found when several have the same highest
        // contrast.
        const double ratio = contrast(QColor::fromRgb(it.key()), shown.behind);
        if (ratio > shown.ratio) {
            shown.ratio = ratio;
            shown.ink = QColor::fromRgb(it.key());
        }
    }
    return shown;
}

// Produces labels such as "QListView#list" for failure messages. A widget without an object name
// gives the class name alone.
QString describe(const QWidget* widget)
{
    // A view's or editor's viewport stands for the view.
    if (auto* area = qobject_cast<const QAbstractScrollArea*>(widget->parentWidget()))
        if (area->viewport() == widget)
            return describe(area);
    return QString::fromLatin1(widget->metaObject()->className())
           + (widget->objectName().isEmpty() ? QString() : "#" + widget->objectName());
}

// A dark palette as a dark desktop gives it.
QPalette darkSystemPalette()
{
    // Only the roles set below are filled. startRow installs this palette for the "dark system"
    // rows, and cleanup puts back the palette saved in initTestCase.
    QPalette p;
    p.setColor(QPalette::Window, QColor("#2b2b2b"));
    p.setColor(QPalette::WindowText, QColor("#eeeeee"));
    p.setColor(QPalette::Base, QColor("#1f1f1f"));
    p.setColor(QPalette::AlternateBase, QColor("#2f2f2f"));
    p.setColor(QPalette::Text, QColor("#eeeeee"));
    p.setColor(QPalette::Button, QColor("#353535"));
    p.setColor(QPalette::ButtonText, QColor("#eeeeee"));
    p.setColor(QPalette::ToolTipBase, QColor("#353535"));
    p.setColor(QPalette::ToolTipText, QColor("#eeeeee"));
    p.setColor(QPalette::Highlight, QColor("#3d7bd4"));
    p.setColor(QPalette::HighlightedText, QColor("#ffffff"));
    p.setColor(QPalette::PlaceholderText, QColor("#9a9a9a"));
    p.setColor(QPalette::Link, QColor("#6ea8ff"));
    p.setColor(QPalette::BrightText, QColor("#ffffff"));
    return p;
}

// Where a plain text edit draws a block, in its viewport's coordinates (the
// edit keeps these to itself and its subclasses).
struct PlainTextGeometry : QPlainTextEdit {
    // blockBoundingGeometry and contentOffset are protected in QPlainTextEdit. Naming them through
    // this derived struct yields member pointers that can be applied to any QPlainTextEdit, and
    // the struct itself is never instantiated. The block's geometry in content coordinates,
    // shifted by the content offset, gives its place on the viewport.
    static QRectF onViewport(const QPlainTextEdit* edit, const QTextBlock& block)
    {
        const auto geometry = &PlainTextGeometry::blockBoundingGeometry;
        const auto offset = &PlainTextGeometry::contentOffset;
        return (edit->*geometry)(block).translated((edit->*offset)());
    }
};

// Emoji and symbols are drawn in colours of their own: pictures, not text.
bool isPicture(const QString& text, int at)
{
    // A high surrogate followed by another unit is decoded as one code point. A lone high
    // surrogate at the end is checked as itself.
    const char32_t c = text.at(at).isHighSurrogate() && at + 1 < text.size()
        ? QChar::surrogateToUcs4(text.at(at), text.at(at + 1))
        : text.at(at).unicode();
    // Besides the listed code point ranges, the object replacement character counts, because a
    // text document puts it where an inline image stands.
    return (c >= 0x2190 && c <= 0x2bff) || c >= 0x1f000 || c == 0xfe0f || c == 0x200d
        || c == QChar::ObjectReplacementCharacter;
}

// How far the pictures a text starts with ("🎤 Title") reach, with the
// blanks after them.
int picturesAhead(const QString& text, const QFontMetrics& metrics)
{
    // Steps over leading picture characters, blanks and the second halves of surrogate pairs. It
    // returns the pixel width of that prefix, or 0 when the text starts with a letter. For "🎤
    // Title" the emoji takes two units and the space one, so `at` stops at 3 and the width of the
    // emoji and the space is returned. Callers move a text rectangle's left edge by this width so
    // that the emoji's colours are not taken as ink.
    int at = 0;
    while (at < text.size()
           && (isPicture(text, at) || text.at(at).isSpace() || text.at(at).isLowSurrogate()))
        ++at;
    return at == 0 ? 0 : metrics.horizontalAdvance(text.left(at));
}

// Checks every text shown on one surface (a tab page, the side panel, a
// pop-up): one grab of the surface, each text cut to its own rectangle.
class Reader {
public:
    // One message per text or mark that misses its threshold. Tests print them and fail when any
    // remain.
    QStringList failures;
    // Counts of texts and marks actually measured. Tests require minimums so that a run which
    // finds almost nothing cannot pass.
    int texts = 0;
    int marks = 0;

    // Pending events are processed first so the grab shows the current layout. Every visible,
    // enabled descendant is then dispatched to readWidget. m_surface and m_shot are set here and
    // are used by every later text or mark call.
    void readSurface(QWidget* surface)
    {
        QCoreApplication::processEvents();
        const QImage shot = surface->grab().toImage();
        const qreal dpr = shot.devicePixelRatio();
        m_surface = surface;
        // A high-DPI grab is scaled to the surface's logical size, so widget coordinates mapped
        // onto the surface index the image pixel for pixel.
        m_shot = dpr == 1 ? shot : shot.scaled(surface->size());
        // findChildren is recursive, so widgets nested at any depth are measured against this one
        // grab.
        for (QWidget* widget : surface->findChildren<QWidget*>()) {
            if (!widget->isVisibleTo(surface) || !widget->isEnabled())
                continue;
            // A widget's visible region leaves out its opaque children: a
            // view without a frame (a pop-up's list, a calendar's table) is
            // all viewport, so the viewport tells whether it shows.
            auto* area = qobject_cast<QAbstractScrollArea*>(widget);
            if ((area ? area->viewport() : widget)->visibleRegion().isEmpty())
                continue;
            // readWidget ignores widget types it does not handle, such as plain containers.
            readWidget(widget);
        }
    }

    // A menu's entries: each action's text beside its icon and check.
    void readMenu(QMenu* menu)
    {
        // Works like readSurface, but the texts come from actions instead of child widgets. The
        // indent is the small icon size plus 8 pixels, so that the icon or check column is left
        // out; with 16-pixel icons the text starts 24 pixels in. Each action's rectangle is also
        // trimmed by 2 pixels at the top and bottom and 4 at the right, and '&' characters are
        // removed from the text before it is reported.
        QCoreApplication::processEvents();
        const QImage shot = menu->grab().toImage();
        m_surface = menu;
        m_shot = shot.devicePixelRatio() == 1 ? shot : shot.scaled(menu->size());
        const int indent = menu->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, menu) + 8;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator() || !action->isVisible() || !action->isEnabled()
                || action->text().trimmed().isEmpty())
                continue;
            const QRect r = menu->actionGeometry(action).adjusted(indent, 2, -4, -2);
            text(menu, action->text().remove(QLatin1Char('&')), r, menu->font());
        }
    }

    // The pop-ups a surface drops down: every combo box's list and every
    // date edit's calendar, each read on what it paints.
    int combos = 0;
    // Counts of lists and calendars read. everyPopupReads and everyDialogIsOpened report them, and
    // the former requires at least 10 lists and 2 calendars.
    int calendars = 0;

    // Combo boxes without items are skipped. Each list is dropped down, given up to 20 seconds to
    // appear, read as its own surface, then closed before the next box. readSurface moves
    // m_surface to the pop-up, so any text read afterwards maps onto the pop-up's grab.
    void readPopups(QWidget* surface)
    {
        for (QComboBox* box : surface->findChildren<QComboBox*>()) {
            if (box->count() == 0 || !box->isEnabled() || !box->isVisibleTo(surface))
                continue;
            box->showPopup();
            // The view's window is the pop-up container, which paints the frame and background
            // around the list. Reading that window includes those pixels.
            QWidget* popup = box->view()->window();
            if (!QTest::qWaitFor([popup] { return popup->isVisible(); }, 20000)) {
                failures << describe(box) + ": its list did not drop down";
                continue;
            }
            readSurface(popup);
            box->hidePopup();
            ++combos;
        }
        // Only date edits with a calendar pop-up are opened here, and readWidget skips those same
        // edits as spin boxes, so each is measured once, as a calendar.
        for (QDateTimeEdit* edit : surface->findChildren<QDateTimeEdit*>()) {
            if (!edit->calendarPopup() || !edit->isEnabled() || !edit->isVisibleTo(surface))
                continue;
            // Dropped down where the edit's arrow would drop it: the
            // calendar's window is the edit's child, styled through it.
            QWidget* popup = edit->calendarWidget()->window();
            // mapToGlobal of (0, height) is the edit's bottom-left corner on the screen, just
            // below the field.
            popup->move(edit->mapToGlobal(QPoint(0, edit->height())));
            popup->show();
            if (!QTest::qWaitFor([popup] { return popup->isVisible(); }, 20000)) {
                failures << describe(edit) + ": its calendar did not drop down";
                continue;
            }
            readSurface(popup);
            popup->hide();
            ++calendars;
        }
    }

private:
    // The surface whose grab is in m_shot. onSurface maps every rectangle into its coordinates, so
    // text and mark are only meaningful after readSurface or readMenu has set both members.
    QWidget* m_surface = nullptr;
    QImage m_shot;

    // Maps a rectangle from the widget's own coordinates onto the surface, then cuts it to the
    // widget's bounds. For a label at (10, 40) on the surface that is 150 pixels wide, a rectangle
    // (0, 0, 200, 20) becomes (10, 40, 150, 20).
    QRect onSurface(QWidget* widget, const QRect& rect) const
    {
        QRect r(widget->mapTo(m_surface, rect.topLeft()), rect.size());
        // Only what the widget shows of it (scroll areas clip).
        return r.intersected(QRect(widget->mapTo(m_surface, QPoint(0, 0)), widget->size()));
    }

    // Rectangles smaller than 4 pixels on either side are neither measured nor counted. The
    // threshold is 3:1 for large text and 4.5:1 otherwise. A failure names the widget, up to 60
    // characters of the text, both colours and the ratio with two decimals, for example a 4.48:1
    // that needed 4.5.
    void text(QWidget* widget, const QString& what, const QRect& rect, const QFont& font)
    {
        const QRect r = onSurface(widget, rect);
        if (r.width() < 4 || r.height() < 4)
            return;
        ++texts;
        const Shown shown = measure(m_shot, r);
        const double needed = isLarge(font) ? 3.0 : 4.5;
        if (shown.ratio < needed)
            failures << QStringLiteral("%1 \"%2\": %3 on %4, %5:1 (needs %6)")
                            .arg(describe(widget), what.left(60), shown.ink.name(),
                                 shown.behind.name(), QString::number(shown.ratio, 'f', 2),
                                 QString::number(needed));
    }

    // The background is the most frequent colour of the surrounding rectangle, not of the mark's
    // own rectangle, which an indicator may fill with its own colour. The ink is the mark pixel
    // with the highest contrast against that background, and it must reach 3:1. An empty rectangle
    // on either side skips the mark without counting it.
    void mark(QWidget* widget, const QString& what, const QRect& markRect, const QRect& around)
    {
        const QRect m = onSurface(widget, markRect);
        const QRect a = onSurface(widget, around);
        if (m.isEmpty() || a.isEmpty())
            return;
        ++marks;
        const QColor behind = measure(m_shot, a).behind;
        double best = 1;
        QColor ink = behind;
        for (int y = m.top(); y <= m.bottom(); ++y)
            for (int x = m.left(); x <= m.right(); ++x) {
                const QColor c = QColor::fromRgb(m_shot.pixel(x, y));
                if (contrast(c, behind) > best) {
                    best = contrast(c, behind);
                    ink = c;
                }
            }
        if (best < 3.0)
            failures << QStringLiteral("%1 %2: %3 on %4, %5:1 (needs 3)")
                            .arg(describe(widget), what, ink.name(), behind.name(),
                                 QString::number(best, 'f', 2));
    }

    // The order of the casts decides how a widget is read. Labels come first, then buttons, spin
    // boxes, tab bars, line edits, rich and plain text edits, and finally item views. Anything
    // else is ignored.
    void readWidget(QWidget* widget)
    {
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            // Labels showing a pixmap, or only blanks, are not read as text.
            if (label->text().trimmed().isEmpty() || label->pixmap().isNull() == false)
                return;
            // contentsRect already leaves the frame out; the label's margin is then removed from
            // each side as well.
            const QRect contents = label->contentsRect().marginsRemoved(
                QMargins(label->margin(), label->margin(), label->margin(), label->margin()));
            QRect r = contents;
            // Only plain, unwrapped text gets the tight rectangle from itemTextRect. Rich or
            // wrapped text keeps the whole contents rectangle, because its extent is not computed
            // here.
            const bool plain = label->textFormat() == Qt::PlainText
                || (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(label->text()));
            if (plain && !label->wordWrap()) {
                // itemTextRect places the text by the label's alignment. The result then has its
                // left edge moved past any leading pictures.
                r = label->style()->itemTextRect(label->fontMetrics(), contents,
                                                 int(label->alignment()), true, label->text());
                r.setLeft(r.left() + picturesAhead(label->text(), label->fontMetrics()));
            }
            text(label, label->text(), r, label->font());
            return;
        }
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            if (button->text().trimmed().isEmpty())
                return;
            // The option is filled the way the style would draw the button, so that subElementRect
            // returns the same contents rectangle the text is painted in. `box` covers check boxes
            // and radio buttons; `check` covers check boxes only.
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            option.icon = button->icon();
            option.iconSize = button->iconSize();
            const bool box = qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button);
            const bool check = qobject_cast<QCheckBox*>(button);
            const QRect contents = button->style()->subElementRect(
                check ? QStyle::SE_CheckBoxContents
                      : box ? QStyle::SE_RadioButtonContents : QStyle::SE_PushButtonContents,
                &option, button);
            // Any button that is neither a push button, a check box nor a radio button stops here,
            // after its rectangle is computed but before anything is measured.
            if (!qobject_cast<QPushButton*>(button) && !box)
                return; // tool buttons show icons
            text(button, button->text(), contents, button->font());
            // The indicator is measured against the most frequent colour of the whole button,
            // which is usually the surface around it, so the box itself must stand out by 3:1.
            if (check)
                mark(button, QStringLiteral("check mark"),
                     button->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, button),
                     button->rect());
            return;
        }
        // Spin boxes without buttons, and date edits that drop down a calendar, have no arrow to
        // measure. For the rest, only the up arrow is checked, against the field's most frequent
        // colour. Both step directions are marked as enabled, so the style returns the normal
        // arrow rectangle whatever the current value is.
        if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget)) {
            auto* date = qobject_cast<QDateTimeEdit*>(spin);
            if (spin->buttonSymbols() == QAbstractSpinBox::NoButtons
                || (date && date->calendarPopup()))
                return;
            QStyleOptionSpinBox option;
            option.initFrom(spin);
            option.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField
                                 | QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
            option.frame = spin->hasFrame();
            option.buttonSymbols = spin->buttonSymbols();
            option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
            const QRect up = spin->style()->subControlRect(QStyle::CC_SpinBox, &option,
                                                           QStyle::SC_SpinBoxUp, spin);
            mark(spin, QStringLiteral("up arrow"), up, spin->rect());
            return;
        }
        // Every enabled tab with a label is measured, inset by 4 pixels on each side to keep the
        // tab's frame out of the histogram.
        if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->isTabEnabled(i) && !tabs->tabText(i).isEmpty())
                    text(tabs, tabs->tabText(i),
                         tabs->tabRect(i).adjusted(4, 4, -4, -4), tabs->font());
            return;
        }
        // Empty line edits show their placeholder, which everyHintReads checks instead. Edits
        // whose echo mode is not Normal are left out too. The inset keeps the frame out of the
        // measured rectangle.
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            if (edit->text().isEmpty() || edit->echoMode() != QLineEdit::Normal)
                return;
            text(edit, edit->text(), edit->contentsRect().adjusted(3, 2, -3, -2), edit->font());
            return;
        }
        // blockBoundingRect is in document coordinates. Subtracting the scroll bar values moves it
        // onto the viewport, and the viewport is the widget passed on, so onSurface maps from
        // there.
        if (auto* edit = qobject_cast<QTextEdit*>(widget)) {
            QTextDocument* doc = edit->document();
            const QPoint scroll(edit->horizontalScrollBar()->value(),
                                edit->verticalScrollBar()->value());
            readDocument(
                edit->viewport(), doc, edit->font(), [doc, scroll](const QTextBlock& block) {
                    return doc->documentLayout()->blockBoundingRect(block).translated(-scroll);
                });
            return;
        }
        // A plain text edit lays out its blocks by its own rules, so its block rectangles come
        // through PlainTextGeometry instead of the document layout.
        if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) {
            readDocument(edit->viewport(), edit->document(), edit->font(),
                         [edit](const QTextBlock& block) {
                             return PlainTextGeometry::onViewport(edit, block);
                         });
            return;
        }
        // Every other item view, list, table or tree, is read item by item.
        if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
            readItems(view);
            return;
        }
    }

    // A document's texts, block by block: a block drawn in one colour is one
    // text (its blockBoundingRect); a block whose fragments differ in colour,
    // or that shows a picture, is measured fragment by fragment, each cut to
    // its own rectangle (pictures left out) and judged by its own font.
    // `blockRect` gives a block's rectangle on the viewport.
    void readDocument(QWidget* viewport, QTextDocument* doc, const QFont& baseFont,
                      const std::function<QRectF(const QTextBlock&)>& blockRect)
    {
        // Example: a block "Grace is free" whose middle word is bold but the same colour forms one
        // run and is measured whole, judged by the regular font. A link drawn in another colour
        // would split it into three runs, each measured line by line.
        if (doc->isEmpty())
            return;
        // Hidden blocks, blank blocks and blocks without a layout are passed over; blocks that lie
        // entirely outside the viewport are skipped too.
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
            if (!block.isVisible() || block.text().trimmed().isEmpty() || !block.layout())
                continue;
            const QRectF whole = blockRect(block);
            if (!viewport->rect().intersects(whole.toAlignedRect()))
                continue;
            bool pictures = false;
            const QList<Run> runs = runsOf(block, baseFont, &pictures);
            // A block measured whole must lie fully inside the viewport. A partly scrolled-out
            // block is skipped, so that pixels outside the viewport do not enter the measurement.
            if (runs.size() <= 1 && !pictures) {
                if (!viewport->rect().contains(whole.toAlignedRect()))
                    continue;
                // The run's font, which is the smallest and least bold of its fragments, decides
                // whether the lower threshold for large text applies.
                QFont font = baseFont;
                if (!runs.isEmpty())
                    font = runs.first().font;
                text(viewport, block.text(), whole.toAlignedRect(), font);
                continue;
            }
            // Line rectangles are relative to the block, so they are shifted by the block's
            // top-left before measuring. Each is shrunk by one pixel on the left and right and
            // measured only if it lies wholly inside the viewport.
            for (const Run& run : runs) {
                for (const QRectF& line : run.lines) {
                    // Whole pixels inside the run, so that a neighbour's ink stays out.
                    const QRect r =
                        line.translated(whole.topLeft()).toAlignedRect().adjusted(1, 0, -1, 0);
                    if (viewport->rect().contains(r))
                        text(viewport, run.text, r, run.font);
                }
            }
        }
    }

    // Neighbouring fragments of a block drawn in the same colours, with the
    // rectangles of their text on each line (relative to the block) and the
    // smallest font among them.
    struct Run {
        // The run's text, for failure messages only.
        QString text;
        // One rectangle per line segment the run's text takes, relative to the block.
        QList<QRectF> lines;
        // The weakest font seen in the run: the smaller point size, or the non-bold one when a
        // bold and a regular fragment meet.
        QFont font;
        // Foreground and background as ARGB hex names, or empty strings when no brush is set. A
        // new run starts whenever this pair differs from the previous fragment's.
        QPair<QString, QString> colours;
    };

    // The rectangles (relative to the block) the text from `from` to `to`
    // takes, one per line it shows on (blanks left out).
    static void addLines(const QTextBlock& block, int from, int to, QList<QRectF>* lines)
    {
        // For each laid-out line, the span from `from` to `to` is cut to the characters of that
        // line. Example: a line starting at 10 with 20 characters, asked for 25 to 40, gives 25 to
        // 30. Spans that are empty or only blanks add nothing. cursorToX gives the x of each end,
        // and qMin with qAbs keeps the width positive when the text runs right to left.
        const QTextLayout* layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const int start = qMax(from, line.textStart());
            const int end = qMin(to, line.textStart() + line.textLength());
            if (start >= end || block.text().mid(start, end - start).trimmed().isEmpty())
                continue;
            const qreal x0 = line.cursorToX(start);
            const qreal x1 = line.cursorToX(end);
            *lines << QRectF(qMin(x0, x1), line.y(), qAbs(x1 - x0), line.height());
        }
    }

    // `pictures` is set when the block shows a picture among its text.
    static QList<Run> runsOf(const QTextBlock& block, const QFont& baseFont, bool* pictures)
    {
        // An unset brush maps to an empty string, so fragments that inherit their colour share one
        // key and stay in one run.
        const auto colourOf = [](const QBrush& brush) {
            return brush.style() == Qt::NoBrush ? QString() : brush.color().name(QColor::HexArgb);
        };
        QList<Run> runs;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            // Image fragments are passed over without setting `pictures`; only picture characters
            // inside the text set it.
            if (format.isImageFormat())
                continue; // pictures are not text
            const QPair<QString, QString> colours(colourOf(format.foreground()),
                                                  colourOf(format.background()));
            const QFont font = format.font().resolve(baseFont);
            // Only neighbouring fragments are merged. The same colours after a differently
            // coloured fragment start a new run.
            if (runs.isEmpty() || runs.last().colours != colours) {
                Run run;
                run.font = font;
                run.colours = colours;
                runs << run;
            }
            Run& run = runs.last();
            run.text += fragment.text();
            // Point sizes are compared through QFontInfo, so fonts given in pixels compare
            // correctly too.
            if (QFontInfo(font).pointSizeF() < QFontInfo(run.font).pointSizeF()
                || (!font.bold() && run.font.bold()))
                run.font = font;
            // The fragment's text in pieces between pictures (emoji and
            // symbols are drawn in colours of their own).
            const QString shown = fragment.text();
            // Offsets inside the fragment become offsets inside the block, which is what addLines
            // and the text layout use.
            const int base = fragment.position() - block.position();
            // Example: a fragment "Hi 🎉 there". The first piece, 0 to 3 ("Hi "), adds its lines.
            // The emoji at 3 is a surrogate pair, so `to` jumps to 5 and `pictures` is set. The
            // next piece, 5 to the end (" there"), adds its own lines.
            int from = 0;
            while (from < shown.size()) {
                int to = from;
                while (to < shown.size() && !isPicture(shown, to))
                    to += shown.at(to).isHighSurrogate() ? 2 : 1;
                if (to > from)
                    addLines(block, base + from, base + to, &run.lines);
                if (to < shown.size()) {
                    *pictures = true;
                    to += shown.at(to).isHighSurrogate() ? 2 : 1;
                }
                from = to;
            }
        }
        return runs;
    }

    // wordWrap is declared separately by each of these views, so each is asked through its own
    // class; any other view is taken as not wrapping.
    static bool wraps(const QAbstractItemView* view)
    {
        if (auto* table = qobject_cast<const QTableView*>(view))
            return table->wordWrap();
        if (auto* list = qobject_cast<const QListView*>(view))
            return list->wordWrap();
        if (auto* tree = qobject_cast<const QTreeView*>(view))
            return tree->wordWrap();
        return false;
    }

    // Walks the model breadth first, taking every column of each row and queuing children only
    // from column 0. The 40-index cap is checked before each row, so a row may carry the list past
    // it: with 3 columns, 13 rows give 39 indexes and the 14th row brings the total to 42.
    void readItems(QAbstractItemView* view)
    {
        QAbstractItemModel* model = view->model();
        if (!model)
            return;
        QModelIndexList indexes;
        QList<QModelIndex> todo{QModelIndex()};
        while (!todo.isEmpty() && indexes.size() < 40) {
            const QModelIndex parent = todo.takeFirst();
            for (int row = 0; row < model->rowCount(parent) && indexes.size() < 40; ++row)
                for (int column = 0; column < model->columnCount(parent); ++column) {
                    const QModelIndex index = model->index(row, column, parent);
                    indexes << index;
                    if (column == 0 && model->hasChildren(index))
                        todo << index;
                }
        }
        for (const QModelIndex& index : indexes) {
            // Disabled and blank items are skipped. An item counts as shown when the centre of its
            // visual rectangle lies in the viewport; onSurface then clips the part that does not
            // show.
            if (!(model->flags(index) & Qt::ItemIsEnabled))
                continue;
            const QString shown = index.data(Qt::DisplayRole).toString();
            if (shown.trimmed().isEmpty())
                continue;
            const QRect r = view->visualRect(index);
            if (r.isEmpty() || !view->viewport()->rect().contains(r.center()))
                continue;
            // An item's own font is resolved against the view's font, so only the properties it
            // sets differ.
            QFont font = view->font();
            const QVariant itemFont = index.data(Qt::FontRole);
            if (itemFont.canConvert<QFont>())
                font = qvariant_cast<QFont>(itemFont).resolve(view->font());
            // The item's text rectangle: its check box (a mark) and icon
            // left out.
            QStyleOptionViewItem option;
            // The option mirrors what a delegate fills in, so the style's SE_ItemViewItemText
            // rectangle leaves room for the decoration and check indicator the item really has.
            option.initFrom(view->viewport());
            option.rect = r;
            option.font = font;
            option.text = shown;
            option.features = QStyleOptionViewItem::HasDisplay;
            option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter; // as views start
            const QVariant alignment = index.data(Qt::TextAlignmentRole);
            if (alignment.isValid())
                option.displayAlignment = Qt::Alignment(alignment.toInt());
            // An invalid icon size on the view falls back to the style's small icon size, which is
            // the room the decoration would take.
            option.decorationSize = view->iconSize().isValid()
                ? view->iconSize()
                : QSize(view->style()->pixelMetric(QStyle::PM_SmallIconSize),
                        view->style()->pixelMetric(QStyle::PM_SmallIconSize));
            if (wraps(view))
                option.features |= QStyleOptionViewItem::WrapText;
            const QVariant decoration = index.data(Qt::DecorationRole);
            if (!decoration.isNull())
                option.features |= QStyleOptionViewItem::HasDecoration;
            // A check box in an item is measured as a mark against the item's whole rectangle
            // before the text is read.
            if (index.data(Qt::CheckStateRole).isValid()) {
                option.features |= QStyleOptionViewItem::HasCheckIndicator;
                option.checkState = index.data(Qt::CheckStateRole).value<Qt::CheckState>();
                const QRect box = view->style()->subElementRect(
                    QStyle::SE_ItemViewItemCheckIndicator, &option, view);
                mark(view->viewport(), "check box of \"" + shown.left(40) + "\"", box, r);
            }
            QRect textRect =
                view->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, view);
            // Only the first line of a multi-line display text is named in a failure, but the
            // whole text rectangle is measured.
            textRect.setLeft(textRect.left() + picturesAhead(shown, QFontMetrics(font)));
            text(view->viewport(), shown.section('\n', 0, 0), textRect, font);
        }
    }
};

// ---- The dialogs in the sources
//
// Every dialog the program can show: each class made from a QDialog (from
// Qt's own dialog classes or from another of ours), named by its class, and
// each Qt dialog the code builds as it is, named "file: class". Tests and
// benchmarks are not the program's.

const QStringList kQtDialogs = {
    QStringLiteral("QDialog"),
    QStringLiteral("QFileDialog"),
    QStringLiteral("QInputDialog"),
    QStringLiteral("QProgressDialog"),
    QStringLiteral("QColorDialog"),
    QStringLiteral("QFontDialog"),
    QStringLiteral("QMessageBox"),
    QStringLiteral("QErrorMessage"),
    QStringLiteral("QWizard"),
    QStringLiteral("QAbstractPrintDialog"),
    QStringLiteral("QPrintDialog"),
    QStringLiteral("QPageSetupDialog"),
    QStringLiteral("QPrintPreviewDialog"),
};

// The top-level folders searched for dialogs. dialogsAreFoundInTheSources expects nothing from
// tests/ or bench/ and does find files in a subfolder such as sync/inner.
const QStringList kProgramFolders = {
    QStringLiteral("platform"),  QStringLiteral("core"),   QStringLiteral("sync"),
    QStringLiteral("scripture"), QStringLiteral("sermon"), QStringLiteral("planning"),
    QStringLiteral("ai"),        QStringLiteral("app"),    QStringLiteral("tools"),
};

// A class head with its bases: "class Name : public Base, private Other {";
// a head may also break before its bases, "class Name" then ": public Base".
const QRegularExpression kClassHead(QStringLiteral(
    "^(?:class|struct)\\s+(?:[A-Z_][A-Z0-9_]*\\s+)?(\\w+)(?:\\s+final)?\\s*:(?!:)\\s*([^{]*)"));
// A head that ends right after the name, with an optional all-capitals word before it and an
// optional `final`, has no bases on its own line. It is kept so that a bases line right after it
// can be joined to it.
const QRegularExpression kBareClassHead(
    QStringLiteral("^(?:class|struct)\\s+(?:[A-Z_][A-Z0-9_]*\\s+)?\\w+(?:\\s+final)?$"));
// A line that opens with a single colon may carry the bases of a bare head. A leading "::" is
// excluded by the lookahead.
const QRegularExpression kBasesLine(QStringLiteral("^:(?!:)"));

// A line linesMatching found ("file:line: text") in its parts.
struct Hit {
    // Path relative to the searched root, as the expected keys in dialogsAreFoundInTheSources
    // show.
    QString file;
    int line = 0;
    QString text;
    // Gives "file:line", the form the found map stores and dialogsUnknown prints.
    QString where() const { return file + QLatin1Char(':') + QString::number(line); }
};

Hit hitOf(const QString& found)
{
    static const QRegularExpression parts(QStringLiteral("^(.+?):(\\d+): (.*)$"));
    const QRegularExpressionMatch m = parts.match(found);
    return {m.captured(1), m.captured(2).toInt(), m.captured(3)};
}

// Each dialog of the sources under `sourceRoot`, with where it stands first
// ("file:line").
QMap<QString, QString> dialogsInSources(const QString& sourceRoot)
{
    // Keys are either class names, such as "PlantedDialog", or "file: QtClass" for a Qt dialog
    // built as it is; values are "file:line".
    QMap<QString, QString> found;
    // Classes: a class is a dialog when a base is; until no class is added,
    // as a class may come before its base in the reading order.
    struct Head {
        QString name;
        QStringList bases;
        QString where;
    };
    QList<Head> heads;
    // Bare heads are stored under their own location. The bases line is found later by looking one
    // line back from its own line number.
    QMap<QString, QString> bareHeads; // "file:line" -> "class Name"
    for (const QString& line :
         linesMatching(sourceRoot, kProgramFolders, {}, {kClassHead, kBareClassHead, kBasesLine})) {
        const Hit hit = hitOf(line);
        QString text = hit.text;
        QString where = hit.where();
        // The bare pattern is tried first. A full head has text after its name, so it never
        // matches the bare pattern and falls through to the full-head parse.
        if (kBareClassHead.match(text).hasMatch()) {
            bareHeads.insert(where, text);
            continue;
        }
        if (!kClassHead.match(text).hasMatch()) {
            // Bases on the line after a bare head; any other line that
            // starts with a colon (a constructor's initializers) is no head.
            where = hit.file + QLatin1Char(':') + QString::number(hit.line - 1);
            if (!bareHeads.contains(where))
                continue;
            text = bareHeads.value(where) + QLatin1Char(' ') + text;
        }
        const QRegularExpressionMatch m = kClassHead.match(text);
        Head head{m.captured(1), {}, where};
        static const QRegularExpression access(
            QStringLiteral("\\b(public|protected|private|virtual)\\b"));
        // Access words are removed and only the last part of a qualified name is kept, so "public
        // planted::PlantedDialog" gives "PlantedDialog". A head such as "struct Options :
        // QFileDialog::Options" gives the base "Options", which is not a dialog.
        for (QString base : m.captured(2).split(QLatin1Char(','))) {
            base = base.remove(access).trimmed();
            head.bases << base.section(QStringLiteral("::"), -1).trimmed();
        }
        heads << head;
    }
    // The Qt classes seed the set. Each pass adds every class with a base already in the set, and
    // passes repeat until one adds nothing. A class read before its base, as LaterDialog may be,
    // is picked up on a later pass. The loop ends because every pass that continues adds a new
    // name, and there are only so many heads.
    QStringList dialogClasses = kQtDialogs;
    for (bool added = true; added;) {
        added = false;
        for (const Head& head : std::as_const(heads)) {
            if (dialogClasses.contains(head.name))
                continue;
            for (const QString& base : head.bases)
                if (dialogClasses.contains(base)) {
                    dialogClasses << head.name;
                    found.insert(head.name, head.where);
                    added = true;
                    break;
                }
        }
    }
    // Qt's dialogs built as they are: a variable, new, make_unique or a
    // static call that opens one. A base class's constructor call, a
    // pointer or reference and the enums do not build one.
    for (const QString& qt : kQtDialogs) {
        // The first pattern needs whitespace and then a name after the class, so "QDialog* self"
        // and the initializer "QDialog(parent)" do not match, while "QProgressDialog progress("
        // does. The static-call pattern covers only getters and the message-box calls, so
        // "QDialog::accept" is not matched.
        const QList<QRegularExpression> built = {
            QRegularExpression(QStringLiteral("\\b%1\\s+[A-Za-z_]\\w*\\s*[({;=]").arg(qt)),
            QRegularExpression(QStringLiteral("\\bnew\\s+%1\\b").arg(qt)),
            QRegularExpression(QStringLiteral("make_(unique|shared)\\s*<\\s*%1\\s*>").arg(qt)),
            QRegularExpression(
                QStringLiteral(
                    "\\b%1\\s*::\\s*(get\\w+|information|warning|critical|question|about\\w*)\\s*\\(")
                    .arg(qt)),
        };
        for (const QString& line : linesMatching(sourceRoot, kProgramFolders, {}, built)) {
            const Hit hit = hitOf(line);
            // A class head that names a Qt dialog is a class, already handled above, not a dialog
            // built as it is.
            if (kClassHead.match(hit.text).hasMatch())
                continue;
            // One key per file and Qt class: the first line found is kept, and later lines in the
            // same file add nothing.
            const QString key = hit.file + QStringLiteral(": ") + qt;
            if (!found.contains(key))
                found.insert(key, hit.where());
        }
    }
    return found;
}

// The dialogs no test can stand open beside it, each with its reason: each
// is built and run modally inside the call that needs its answer.
const QMap<QString, QString> kDialogsNotOpened = {
    {QStringLiteral("core/prompts.cpp: QDialog"),
     QStringLiteral("the Bible verse prompt, built and run inside Prompts in one call")},
    {QStringLiteral("core/prompts.cpp: QInputDialog"),
     QStringLiteral("Qt's own text and list prompts, built and run inside Prompts in one call")},
    {QStringLiteral("core/prompts.cpp: QMessageBox"),
     QStringLiteral("Qt's own message boxes, built and run inside Prompts in one call")},
    {QStringLiteral("core/prompts.cpp: QFileDialog"),
     QStringLiteral("Qt's own file dialog (or the desktop's), run by its static calls")},
    {QStringLiteral("core/prompts.cpp: QColorDialog"),
     QStringLiteral("Qt's own colour dialog, run by its static call")},
    {QStringLiteral("planning/dayplannerview_print.cpp: QPrintDialog"),
     QStringLiteral("Qt's own print dialog, built and run where a print starts")},
};

// The dialogs of the sources that are neither opened (`opened`, by their
// keys) nor named in kDialogsNotOpened, each "key (file:line)".
QStringList dialogsUnknown(const QMap<QString, QString>& inSources, const QStringList& opened)
{
    // Walks the map in key order, so the result is sorted by key, as the expected list in
    // dialogsAreFoundInTheSources shows. A key is left out when it is opened or named in
    // kDialogsNotOpened. For example, once core/prompts.cpp calls QFileDialog's static getter,
    // "core/prompts.cpp: QFileDialog" is excused.
    QStringList unknown;
    for (auto it = inSources.cbegin(); it != inSources.cend(); ++it)
        if (!opened.contains(it.key()) && !kDialogsNotOpened.contains(it.key()))
            unknown << it.key() + QStringLiteral(" (") + it.value() + QLatin1Char(')');
    return unknown;
}

} // namespace

// Themes are passed as integers: 0 System Default, 1 Dark and 2 Light, as the data rows name them.
// Rows with darkSystem set run System Default under darkSystemPalette.
class TestReadability : public QObject {
    Q_OBJECT

private slots:
    // The palette is saved after the style is installed, so cleanup restores the program's palette
    // and not a bare one. No proxy is set, so the chat's requests go straight to the fake
    // provider's address.
    void initTestCase()
    {
        TestEnv::prepare();
        Logger::init("test");
        // The program's own style, as start-up sets it.
        FocusStyle::install();
        m_systemPalette = QApplication::palette();
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    }

    // Runs after every test function and every data row, so a dark system palette or a fake
    // provider never carries into the next row.
    void cleanup()
    {
        QApplication::setPalette(m_systemPalette);
        m_provider.reset();
    }

    // Shared by the other data functions, which call it, so each of those tests runs the same four
    // rows.
    void everyTextReads_data()
    {
        QTest::addColumn<int>("theme");
        QTest::addColumn<bool>("darkSystem");
        QTest::newRow("System Default") << 0 << false;
        QTest::newRow("System Default (dark system)") << 0 << true;
        QTest::newRow("Dark") << 1 << false;
        QTest::newRow("Light") << 2 << false;
    }

    // The fake provider listens before the window is built, and every provider address in the
    // local settings points at it, so the chat the window creates talks only to the fake. Tab
    // pages are read in each state of their inner tab widgets and stacks, always by grabbing the
    // whole page. Stacks whose parent is a tab widget are skipped, because the tab loop already
    // shows each of their pages.
    void everyTextReads()
    {
        startRow();
        m_provider = std::make_unique<FakeAiProvider>(kKey);
        QVERIFY(m_provider->listen());
        {
            // The scope closes before the window is built, so QSettings writes the addresses out
            // before MainWindow reads them.
            QSettings local(AppPaths::localSettingsFile(), QSettings::IniFormat);
            for (auto p : {ProviderAddresses::Anthropic, ProviderAddresses::Gemini,
                           ProviderAddresses::OpenAI})
                local.setValue(ProviderAddresses::settingsKey(p), m_provider->baseUrl().toString());
        }

        MainWindow w;
        QVERIFY(showWithEveryTab(w));
        fillChat(w);

        // One Reader collects texts and failures across every surface, so the minimum counts and
        // the single failure list cover the whole window.
        Reader reader;
        for (int i = 0; i < w.tabWidget()->count(); ++i) {
            w.tabWidget()->setCurrentIndex(i);
            QWidget* page = w.tabWidget()->currentWidget();
            selectFirstRows(page);
            // Each inner page too: the tab widgets and stacks inside the tab.
            reader.readSurface(page);
            for (QTabWidget* inner : page->findChildren<QTabWidget*>())
                for (int k = 0; k < inner->count(); ++k) {
                    inner->setCurrentIndex(k);
                    selectFirstRows(inner->widget(k));
                    reader.readSurface(page);
                }
            for (QStackedWidget* inner : page->findChildren<QStackedWidget*>()) {
                if (qobject_cast<QTabWidget*>(inner->parentWidget()))
                    continue;
                for (int k = 0; k < inner->count(); ++k) {
                    inner->setCurrentIndex(k);
                    reader.readSurface(page);
                }
            }
        }
        // The side panel's pages, the AI chat last.
        if (auto* pages = w.sidebar()->findChild<QStackedWidget*>()) {
            for (int k = 0; k < pages->count(); ++k) {
                pages->setCurrentIndex(k);
                reader.readSurface(w.sidebar());
            }
        }
        w.sidebar()->openAiTab();
        reader.readSurface(w.sidebar());
        // The sermon library lists the sermon.
        SermonLibraryDialog library(&w);
        library.show();
        QVERIFY(QTest::qWaitForWindowExposed(&library));
        // The library's list must hold exactly the one sermon writeRecords saved before it is
        // read.
        QCOMPARE(library.findChild<QListWidget*>("list")->count(), 1);
        selectFirstRows(&library);
        reader.readSurface(&library);
        library.close();

        qInfo("%d texts and %d marks measured", reader.texts, reader.marks);
        // The minimums, 150 texts and 10 marks, catch a run in which the grabs or lookups quietly
        // measured almost nothing.
        QVERIFY2(reader.texts > 150, qPrintable(QString::number(reader.texts)));
        QVERIFY2(reader.marks > 10, qPrintable(QString::number(reader.marks)));
        // The same text can fail on several states of a page, so duplicates are removed before
        // reporting.
        reader.failures.removeDuplicates();
        for (const QString& failure : std::as_const(reader.failures))
            qWarning().noquote() << "unreadable:" << failure;
        QVERIFY2(reader.failures.isEmpty(),
                 qPrintable(QString::number(reader.failures.size())
                            + " texts or marks do not read; the first: " + reader.failures.value(0)));
    }

    // Every list that drops down, from every page, panel and dialog, the
    // date edits' calendars and the menus: their texts read on what the
    // pop-up paints behind them.
    void everyPopupReads_data() { everyTextReads_data(); }

    // No fake provider is set up here. Each page and inner tab page drops down its own lists and
    // calendars, and the two dialogs are shown and hidden one after the other.
    void everyPopupReads()
    {
        startRow();
        MainWindow w;
        QVERIFY(showWithEveryTab(w));

        Reader reader;
        // A lambda over the one reader, so the counters and failures add up across all surfaces.
        const auto readPopups = [&reader](QWidget* surface) { reader.readPopups(surface); };
        for (int i = 0; i < w.tabWidget()->count(); ++i) {
            w.tabWidget()->setCurrentIndex(i);
            QWidget* page = w.tabWidget()->currentWidget();
            readPopups(page);
            for (QTabWidget* inner : page->findChildren<QTabWidget*>())
                for (int k = 0; k < inner->count(); ++k) {
                    inner->setCurrentIndex(k);
                    readPopups(inner->widget(k));
                }
        }
        if (auto* pages = w.sidebar()->findChild<QStackedWidget*>())
            for (int k = 0; k < pages->count(); ++k) {
                pages->setCurrentIndex(k);
                readPopups(pages->widget(k));
            }
        w.sidebar()->openAiTab();
        readPopups(w.sidebar());

        CalendarEvent event;
        event.title = "Elders meeting";
        EventDialog eventDialog(&w, event, QDate::currentDate());
        PrayerRequest request;
        request.person = "Ruth";
        PrayerRequestDialog requestDialog(&w, request);
        for (QDialog* dialog : {static_cast<QDialog*>(&eventDialog),
                                static_cast<QDialog*>(&requestDialog)}) {
            dialog->show();
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            readPopups(dialog);
            dialog->hide();
        }

        // Each visible menu of the menu bar is popped up near the window's top-left corner, waited
        // for for up to 20 seconds, read and hidden before the next.
        int menus = 0;
        for (QAction* action : w.menuBar()->actions()) {
            QMenu* menu = action->menu();
            if (!menu || !action->isVisible())
                continue;
            menu->popup(w.mapToGlobal(QPoint(20, 20)));
            QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), 20000);
            reader.readMenu(menu);
            menu->hide();
            ++menus;
        }

        // The counts are copied before checking, so the message and the thresholds use the same
        // values.
        const int combos = reader.combos;
        const int calendars = reader.calendars;
        qInfo("%d combo lists, %d calendars, %d menus: %d texts measured", combos, calendars,
              menus, reader.texts);
        // Settings alone has six lists; the bulletin and the event dialog
        // drop down a calendar each.
        QVERIFY2(combos >= 10, qPrintable(QString::number(combos)));
        QVERIFY2(calendars >= 2, qPrintable(QString::number(calendars)));
        QVERIFY2(menus >= 3, qPrintable(QString::number(menus)));
        reader.failures.removeDuplicates();
        for (const QString& failure : std::as_const(reader.failures))
            qWarning().noquote() << "unreadable:" << failure;
        QVERIFY2(reader.failures.isEmpty(),
                 qPrintable(QString::number(reader.failures.size())
                            + " pop-up texts do not read; the first: " + reader.failures.value(0)));
    }

    // Every dialog of the sources is opened in each theme, where the program
    // opens it, and its texts and the lists and calendars it drops down read
    // on what is behind them. The few that cannot stand open beside a test
    // are named with their reason; a dialog that is neither fails the test.
    void everyDialogIsOpened_data() { everyTextReads_data(); }

    void everyDialogIsOpened()
    {
        // The fetched pointers are checked so that a missing calendar, builder or sync page fails
        // here, before dialogOpeners uses them.
        const int theme = startRow();
        MainWindow w;
        QVERIFY(showWithEveryTab(w));
        auto* calendar = w.firstPage<PreachingCalendarTab>();
        SermonBuilder* builder = w.mainBuilder();
        auto* sync = w.findChild<SyncSettingsWidget*>();
        QVERIFY(calendar && builder && sync);

        const QMap<QString, Opener> openers = dialogOpeners(w, theme);

        // The source root is named by QLY_SOURCE_DIR. Every dialog found there must be opened
        // below or be named with a reason.
        const QMap<QString, QString> inSources = dialogsInSources(QStringLiteral(QLY_SOURCE_DIR));
        const QStringList unknown = dialogsUnknown(inSources, openers.keys());
        QVERIFY2(unknown.isEmpty(),
                 qPrintable("Dialogs neither opened here nor named as not opened: "
                            + unknown.join(QStringLiteral(", "))));
        // A dialog that is gone is gone from the lists too.
        QStringList gone;
        // Keys opened or excused here must still be found in the sources, so the two lists cannot
        // keep a dialog that has been removed.
        for (const QString& key : openers.keys() + kDialogsNotOpened.keys())
            if (!inSources.contains(key))
                gone << key;
        QVERIFY2(gone.isEmpty(),
                 qPrintable("Listed here, not in the sources: " + gone.join(QStringLiteral(", "))));

        Reader reader;
        for (auto it = openers.cbegin(); it != openers.cend(); ++it) {
            // The opener returns a new dialog. Delete-on-close is switched off so that unique_ptr
            // alone deletes it, since the loop only hides it.
            std::unique_ptr<QDialog> dialog(it.value()());
            dialog->setAttribute(Qt::WA_DeleteOnClose, false);
            dialog->show();
            QVERIFY2(QTest::qWaitForWindowExposed(dialog.get()), qPrintable(it.key()));
            selectFirstRows(dialog.get());
            // Each dialog must add at least one measured text; a dialog that shows none fails
            // under its key.
            const int before = reader.texts;
            reader.readSurface(dialog.get());
            reader.readPopups(dialog.get());
            QVERIFY2(reader.texts > before, qPrintable(it.key() + " shows no text"));
            dialog->hide();
        }
        qInfo("%d dialogs, %d combo lists, %d calendars: %d texts and %d marks measured",
              int(openers.size()), reader.combos, reader.calendars, reader.texts, reader.marks);
        reader.failures.removeDuplicates();
        for (const QString& failure : std::as_const(reader.failures))
            qWarning().noquote() << "unreadable:" << failure;
        QVERIFY2(reader.failures.isEmpty(),
                 qPrintable(QString::number(reader.failures.size())
                            + " dialog texts do not read; the first: " + reader.failures.value(0)));
    }

    // The guard finds a dialog however it is made: a class made from a Qt
    // dialog or from one of ours (declared before or after it, its head on
    // one line or two), each Qt dialog built as it is; tests, benchmarks,
    // base-class calls, pointers and comments are not dialogs. What it finds
    // and the test neither opens nor names is reported.
    void dialogsAreFoundInTheSources()
    {
        // A small tree is planted in the work folder and the expected map is checked entry by
        // entry. NotADialog, Options, the pointer, the connect call, the constructor's
        // initializers, the commented line and everything under tests/ and bench/ must all be
        // missing from it.
        const QString root = TestEnv::workDir() + QStringLiteral("/dialogs");
        QDir(root).removeRecursively();
        // A qualified base of a class that may be read before its base's own header.
        QVERIFY(TestEnv::writeFile(root + QStringLiteral("/app/later.h"),
                                   "class LaterDialog final : public planted::PlantedDialog {\n"));
        QVERIFY(TestEnv::writeFile(root + QStringLiteral("/planning/planteddialog.h"),
                                   "class PlantedDialog : public QObject, public QDialog\n"
                                   "{\n"
                                   "class NotADialog : public QWidget {\n"
                                   "struct Options : QFileDialog::Options {\n"
                                   "class BrokenHeadDialog\n"
                                   "    : public PlantedDialog\n"
                                   "{\n"));
        QVERIFY(TestEnv::writeFile(
            root + QStringLiteral("/planning/planteddialog.cpp"),
            "PlantedDialog::PlantedDialog(QWidget* parent)\n"
            "    : QObject(), QDialog(parent)\n"
            "{\n"
            "    connect(b, &QDialogButtonBox::accepted, this, &QDialog::accept);\n"
            "    QDialog* self = this;\n"
            "    // QProgressDialog shown(this);\n"
            "    QProgressDialog progress(tr(\"Copying\"), {}, 0, 10, this);\n"
            "}\n"));
        // One file, one line each: a static getter, new, make_unique and a message box's static
        // call.
        QVERIFY(TestEnv::writeFile(root + QStringLiteral("/sync/inner/pick.cpp"),
                                   "    const QString f = QFileDialog::getSaveFileName(this);\n"
                                   "    auto* wizard = new QWizard(this);\n"
                                   "    auto font = std::make_unique<QFontDialog>(this);\n"
                                   "    const int answer = QMessageBox::question(this, t, q);\n"));
        QVERIFY(TestEnv::writeFile(root + QStringLiteral("/tests/tst_x.cpp"),
                                   "class TestDialog : public QDialog {\n"
                                   "QInputDialog input(this);\n"));
        QVERIFY(TestEnv::writeFile(root + QStringLiteral("/bench/x_bench.cpp"),
                                   "QColorDialog colours(this);\n"));
        QCOMPARE(
            dialogsInSources(root),
            (QMap<QString, QString>{
                {QStringLiteral("LaterDialog"), QStringLiteral("app/later.h:1")},
                {QStringLiteral("PlantedDialog"), QStringLiteral("planning/planteddialog.h:1")},
                {QStringLiteral("BrokenHeadDialog"), QStringLiteral("planning/planteddialog.h:5")},
                {QStringLiteral("planning/planteddialog.cpp: QProgressDialog"),
                 QStringLiteral("planning/planteddialog.cpp:7")},
                {QStringLiteral("sync/inner/pick.cpp: QFileDialog"),
                 QStringLiteral("sync/inner/pick.cpp:1")},
                {QStringLiteral("sync/inner/pick.cpp: QWizard"),
                 QStringLiteral("sync/inner/pick.cpp:2")},
                {QStringLiteral("sync/inner/pick.cpp: QFontDialog"),
                 QStringLiteral("sync/inner/pick.cpp:3")},
                {QStringLiteral("sync/inner/pick.cpp: QMessageBox"),
                 QStringLiteral("sync/inner/pick.cpp:4")},
            }));

        // Those it does not know are named; a dialog opened or named is not.
        QVERIFY(TestEnv::writeFile(root + QStringLiteral("/core/prompts.cpp"),
                                   "    return QFileDialog::getOpenFileName(parent);\n"));
        // With PlantedDialog opened and the prompts file excused, the rest are reported in key
        // order, each with its location.
        QCOMPARE(dialogsUnknown(dialogsInSources(root), {QStringLiteral("PlantedDialog")}),
                 (QStringList{
                     QStringLiteral("BrokenHeadDialog (planning/planteddialog.h:5)"),
                     QStringLiteral("LaterDialog (app/later.h:1)"),
                     QStringLiteral("planning/planteddialog.cpp: QProgressDialog "
                                    "(planning/planteddialog.cpp:7)"),
                     QStringLiteral("sync/inner/pick.cpp: QFileDialog (sync/inner/pick.cpp:1)"),
                     QStringLiteral("sync/inner/pick.cpp: QFontDialog (sync/inner/pick.cpp:3)"),
                     QStringLiteral("sync/inner/pick.cpp: QMessageBox (sync/inner/pick.cpp:4)"),
                     QStringLiteral("sync/inner/pick.cpp: QWizard (sync/inner/pick.cpp:2)"),
                 }));
    }

    // ---- The keyboard: every stop shows its focus, hints read, Tab goes as
    // the eye reads and every control has a name. The walks visit every tab
    // kind (the Sermon Builder's pages and three preparation sheets, the
    // Settings pages), the side panel's pages and every dialog.

    void everyFocusShows_data() { everyTextReads_data(); }

    // A failure names the surface it was found on as well as the stop, so the same stop can fail
    // separately on several surfaces.
    void everyFocusShows()
    {
        QStringList failures;
        int stops = 0;
        walkSurfaces([&](QWidget* surface, const QString& where) {
            for (QWidget* stop : stopsOf(surface)) {
                const QString failure = focusShows(stop);
                ++stops;
                if (!failure.isEmpty())
                    failures << where + QStringLiteral(": ") + failure;
            }
        });
        qInfo("%d stops measured", stops);
        // Over 100 stops must be measured, so a walk that opened little cannot pass.
        QVERIFY2(stops > 100, qPrintable(QString::number(stops)));
        failures.removeDuplicates();
        for (const QString& failure : std::as_const(failures))
            qWarning().noquote() << "focus not shown:" << failure;
        QVERIFY2(failures.isEmpty(),
                 qPrintable(QString::number(failures.size())
                            + " stops do not show their focus; the first: " + failures.value(0)));
    }

    void everyHintReads_data() { everyTextReads_data(); }

    // A hint shows only while its field is empty, and it is measured only on unfocused fields. For
    // rich and plain text edits the viewport, not the frame, is the paper.
    void everyHintReads()
    {
        QStringList failures;
        int hints = 0;
        walkSurfaces([&](QWidget* surface, const QString& where) {
            for (QWidget* field : surface->findChildren<QWidget*>()) {
                if (!field->isVisible() || field->hasFocus())
                    continue;
                QString hint;
                QWidget* paper = field;
                // Each branch sets the hint, and for text edits also the paper, through the comma
                // operator.
                if (auto* line = qobject_cast<QLineEdit*>(field); line && line->text().isEmpty())
                    hint = line->placeholderText();
                else if (auto* text = qobject_cast<QTextEdit*>(field);
                         text && text->document()->isEmpty())
                    hint = text->placeholderText(), paper = text->viewport();
                else if (auto* plain = qobject_cast<QPlainTextEdit*>(field);
                         plain && plain->document()->isEmpty())
                    hint = plain->placeholderText(), paper = plain->viewport();
                if (hint.isEmpty() || paper->visibleRegion().isEmpty())
                    continue;
                ++hints;
                QWidget* window = field->window();
                const QRect r(paper->mapTo(window, QPoint(0, 0)), paper->size());
                // The window is grabbed, not the field, so that backgrounds painted by ancestors
                // are included. The 3-pixel inset leaves the field's frame out.
                QImage shot = window->grab(r.adjusted(3, 3, -3, -3)).toImage();
                if (shot.devicePixelRatio() != 1)
                    shot = shot.scaled(r.adjusted(3, 3, -3, -3).size());
                const Shown shown = measure(shot, shot.rect());
                const QColor text = field->palette().color(QPalette::Text);
                // A hint must reach 4.5:1, and its ink must not be the field's text colour, or it
                // would look like content that was typed.
                if (shown.ratio < 4.5 || shown.ink.rgb() == text.rgb())
                    failures << QStringLiteral("%1: %2 \"%3\": %4 on %5, %6:1%7")
                                    .arg(where, describe(field), hint.left(40), shown.ink.name(),
                                         shown.behind.name(), QString::number(shown.ratio, 'f', 2),
                                         shown.ink.rgb() == text.rgb() ? " (the text colour)" : "");
            }
        });
        qInfo("%d hints measured", hints);
        QVERIFY2(hints > 20, qPrintable(QString::number(hints)));
        failures.removeDuplicates();
        for (const QString& failure : std::as_const(failures))
            qWarning().noquote() << "hint unreadable:" << failure;
        QVERIFY2(failures.isEmpty(),
                 qPrintable(QString::number(failures.size())
                            + " hints do not read; the first: " + failures.value(0)));
    }

    void tabGoesInReadingOrder_data() { everyTextReads_data(); }

    // For each surface the focus chain is followed from the surface until it comes back or ends,
    // keeping each stop of this surface at its first occurrence. Every pair of neighbours is then
    // checked with readsBefore.
    void tabGoesInReadingOrder()
    {
        QStringList failures;
        int chains = 0;
        walkSurfaces([&](QWidget* surface, const QString& where) {
            ++chains;
            const QList<QWidget*> stops = stopsOf(surface);
            QList<QWidget*> chain;
            // The surface's stops as Tab meets them.
            QWidget* start = surface;
            for (QWidget* at = start->nextInFocusChain(); at && at != start;
                 at = at->nextInFocusChain())
                if (stops.contains(at) && !chain.contains(at))
                    chain << at;
            for (int i = 1; i < chain.size(); ++i)
                if (readsBefore(chain[i], chain[i - 1]))
                    failures << QStringLiteral("%1: Tab goes from %2 to %3, which stands before it")
                                    .arg(where, stopName(chain[i - 1]), stopName(chain[i]));
            for (QWidget* field : surface->findChildren<QWidget*>()) {
                if (!field->isVisible())
                    continue;
                // Only editable rich and plain text edits are checked. Each must move on with Tab,
                // except the manuscript, which must keep it. `moves == manuscript` is true exactly
                // when one of them behaves the other way round.
                bool moves = true;
                bool editable = false;
                if (auto* text = qobject_cast<QTextEdit*>(field))
                    moves = text->tabChangesFocus(), editable = !text->isReadOnly();
                else if (auto* plain = qobject_cast<QPlainTextEdit*>(field))
                    moves = plain->tabChangesFocus(), editable = !plain->isReadOnly();
                if (!editable)
                    continue;
                const bool manuscript = field->objectName() == QLatin1String("manuscriptEdit");
                if (moves == manuscript)
                    failures << where + QStringLiteral(": ") + stopName(field)
                            + (manuscript ? " moves on with Tab" : " keeps Tab");
            }
        });
        // More than 20 surfaces must have been walked.
        QVERIFY(chains > 20);
        failures.removeDuplicates();
        for (const QString& failure : std::as_const(failures))
            qWarning().noquote() << "out of order:" << failure;
        QVERIFY2(failures.isEmpty(),
                 qPrintable(QString::number(failures.size())
                            + " chains break the reading order; the first: " + failures.value(0)));
        QFETCH(int, theme);
        QFETCH(bool, darkSystem);
        // The manuscript walk builds its own window, so it runs once per named theme, on the Dark
        // and Light rows only.
        if ((theme == 1 || theme == 2) && !darkSystem)
            manuscriptPageTabOrder(theme);
    }

    void tabWalksTheWholeWindow_data()
    {
        // Two themes times six surfaces give twelve rows, named like "Dark, Bible reader".
        QTest::addColumn<int>("theme");
        QTest::addColumn<QString>("surface");
        for (int theme : {1, 2})
            for (const char* surface :
                 {"Bible reader", "Sermon Builder", "Settings", "Settings / AI",
                  "Preaching Calendar / Month", "Preaching Calendar / Day Planner"})
                QTest::addRow("%s, %s", theme == 1 ? "Dark" : "Light", surface)
                    << theme << QString::fromLatin1(surface);
    }

    // Tab goes round every stop of the window once, the main tab bar, "+"
    // and the side panel among them, and Shift+Tab the same way back; from
    // the tab bar the page is entered within two presses.
    void tabWalksTheWholeWindow()
    {
        // The window's current page is set to the surface named by the row before the stops are
        // collected, so the walk crosses that page.
        QFETCH(int, theme);
        QFETCH(QString, surface);
        writeRecords(theme);
        MainWindow w;
        w.showNormal();
        w.resize(1280, 800);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.sidebar()->openAiTab();
        QVERIFY(w.aiHelper());
        if (surface == QLatin1String("Bible reader")) {
            w.tabWidget()->setCurrentWidget(w.firstPage<BibleReader>());
        } else if (surface == QLatin1String("Sermon Builder")) {
            w.tabWidget()->setCurrentWidget(w.mainBuilder());
        } else if (surface.startsWith(QLatin1String("Settings"))) {
            w.onSettingsRequested();
            if (surface.endsWith(QLatin1String("AI"))) {
                QTabWidget* pages = nullptr;
                for (auto* tabs : w.tabWidget()->currentWidget()->findChildren<QTabWidget*>())
                    for (int i = 0; i < tabs->count(); ++i)
                        if (tabs->tabText(i) == QLatin1String("AI")) {
                            pages = tabs;
                            tabs->setCurrentIndex(i);
                        }
                QVERIFY(pages);
            }
        } else {
            w.onPreachingCalendarRequested();
            auto* calendar = w.firstPage<PreachingCalendarTab>();
            QVERIFY(calendar);
            if (surface.endsWith(QLatin1String("Day Planner")))
                calendar->showDayPlanner(QDate::currentDate());
            else
                calendar->showMonth();
        }
        QWidget* page = w.tabWidget()->currentWidget();
        QVERIFY(page);
        QTest::qWait(50);
        QCoreApplication::processEvents();

        // Every stop Tab can reach, as the widget that shows its focus.
        QList<QWidget*> stops;
        // Candidates are visible, enabled widgets of this window that take Tab focus and do not
        // hand it to a proxy, with viewports left out. Each is mapped through stopOf and added
        // once.
        for (QWidget* c : w.findChildren<QWidget*>()) {
            if (c->window() != &w || !c->isVisible() || !c->isEnabled() || c->focusProxy()
                || !(c->focusPolicy() & Qt::TabFocus))
                continue;
            if (auto* area = qobject_cast<QAbstractScrollArea*>(c->parentWidget());
                area && area->viewport() == c)
                continue;
            if (!stops.contains(stopOf(c)))
                stops << stopOf(c);
        }
        QTabBar* bar = w.tabWidget()->tabBar();
        // The walk must reach the tab bar, the "+" button and the AI helper on the side panel.
        QVERIFY(stops.contains(bar));
        QVERIFY(stops.contains(w.findChild<QWidget*>(QStringLiteral("addTabButton"))));
        QVERIFY(std::any_of(stops.cbegin(), stops.cend(),
                            [&w](QWidget* s) { return w.aiHelper()->isAncestorOf(s); }));

        const auto focused = [] {
            QWidget* f = QApplication::focusWidget();
            return f ? stopOf(f) : nullptr;
        };
        // The manuscript keeps Tab as a character: Qt's own step in the
        // window's chain moves on from it.
        const auto press = [&w](bool forward) {
            QWidget* f = QApplication::focusWidget();
            // Keys go to the focused widget, or to the window when the manuscript has focus,
            // because the manuscript would insert the Tab as a character.
            QWidget* target = f && f->objectName() != QLatin1String("manuscriptEdit") ? f : &w;
            if (forward)
                QTest::keyClick(target, Qt::Key_Tab);
            else
                QTest::keyClick(target, Qt::Key_Backtab, Qt::ShiftModifier);
        };
        const auto walk = [&](bool forward, QList<QWidget*>* met) {
            bar->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(bar->hasFocus());
            // Each walk starts on the tab bar and ends when it returns there; the bar itself is
            // never recorded. The cap of three presses per stop plus 10 (130 presses for 40 stops)
            // leaves room for a text browser's links, yet stops a walk that never comes back.
            for (int i = 0; i < 3 * stops.size() + 10; ++i) {
                press(forward);
                QWidget* f = focused();
                if (f == bar)
                    return;
                // A text browser goes through its links: it counts once.
                if (!met->isEmpty() && met->last() == f && qobject_cast<QTextBrowser*>(f))
                    continue;
                *met << f;
            }
        };
        QList<QWidget*> ahead;
        walk(true, &ahead);
        QVERIFY2(focused() == bar,
                 qPrintable("Tab does not come back to the tab bar; it ends on "
                            + (focused() ? stopName(focused()) : QStringLiteral("nothing"))));
        QStringList failures;
        QList<QWidget*> once;
        // A stop met twice, a stop never met, and a widget met that is not a stop are each
        // reported.
        for (QWidget* met : std::as_const(ahead)) {
            if (once.contains(met))
                failures << "met twice: " + stopName(met);
            once << met;
        }
        for (QWidget* stop : std::as_const(stops))
            if (stop != bar && !once.contains(stop))
                failures << "never met: " + stopName(stop);
        for (QWidget* met : std::as_const(once))
            if (!met || !stops.contains(met))
                failures << "met but no stop: " + (met ? stopName(met) : QStringLiteral("none"));
        for (const QString& failure : std::as_const(failures))
            qWarning().noquote() << failure;
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1String("; "))));

        QList<QWidget*> back;
        walk(false, &back);
        if (focused() != bar) {
            QStringList b;
            for (QWidget* x : std::as_const(back))
                b << stopName(x);
            QFAIL(qPrintable("Shift+Tab does not come back to the tab bar: " + b.join(" < ")));
        }
        // The backward walk, reversed, must be exactly the forward one.
        std::reverse(back.begin(), back.end());
        if (back != ahead) {
            QStringList a, b;
            for (QWidget* x : std::as_const(ahead))
                a << stopName(x);
            for (QWidget* x : std::as_const(back))
                b << stopName(x);
            QFAIL(qPrintable("Shift+Tab goes another way:\n  " + a.join(" > ") + "\n  "
                             + b.join(" > ")));
        }

        // From the bar into the page shown.
        bar->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(bar->hasFocus());
        bool entered = false;
        // The first or second Tab from the bar must put the focus inside the page shown.
        for (int i = 0; i < 2 && !entered; ++i) {
            press(true);
            entered = page->isAncestorOf(QApplication::focusWidget());
        }
        QVERIFY2(entered, qPrintable("after two presses: " + stopName(focused())));
    }

    void qtBoxesShowTheirFocus_data() { everyTextReads_data(); }

    // Qt's own boxes, the file dialog and the main tab bar show their focus
    // where no sheet of ours draws it, and their fields have names.
    void qtBoxesShowTheirFocus()
    {
        // The chapter is shown so that the margin-note step below can find and select words in it.
        startRow();
        MainWindow w;
        w.showNormal();
        w.resize(1280, 800);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto* reader = w.firstPage<BibleReader>();
        QVERIFY(reader);
        w.tabWidget()->setCurrentWidget(reader);
        QVERIFY(reader->displayChapter(BibleManager::instance()->getTranslationNames().first(), 1,
                                       1, QString()));
        QCoreApplication::processEvents();

        QStringList failures;
        QStringList boxes;
        int measured = 0;
        // Each box gets one Tab press so that its focus is drawn. Every stop must then show its
        // focus, and every field must have a name with a letter. The save-file dialog must also
        // have a child named "sidebar".
        const auto measure = [&](const QString& what, QWidget* box) {
            boxes << what;
            if (what == QLatin1String("save-file dialog"))
                QVERIFY(box->findChild<QWidget*>(QStringLiteral("sidebar")));
            if (!QTest::qWaitForWindowActive(box))
                QTest::qWaitForWindowExposed(box);
            QTest::keyClick(box, Qt::Key_Tab);
            for (QWidget* stop : stopsOf(box)) {
                ++measured;
                const QString failure = focusShows(stop);
                if (!failure.isEmpty())
                    failures << what + QStringLiteral(": ") + failure;
                if (isField(stop) && !hasLetter(nameOf(stop)))
                    failures << what + QStringLiteral(": no name: ") + stopName(stop);
            }
        };
        // Dialogs are rejected so that a blocked prompt call returns without an answer; other
        // windows are closed.
        const auto close = [](QWidget* box) {
            if (auto* dialog = qobject_cast<QDialog*>(box))
                dialog->reject();
            else
                box->close();
        };
        // The window's own start-up dialogs may open meanwhile on a busy
        // machine: each step waits for the box it is for.
        ModalAnswerer answerer;
        // `expect` is a std::function so the callback can call it again. A box with another title
        // is closed and the expectation queued anew, so an unrelated start-up dialog does not use
        // it up.
        std::function<void(const QString&, const QString&)> expect;
        expect = [&](const QString& what, const QString& title) {
            answerer.then([&, what, title](QWidget* box) {
                if (box->windowTitle() != title) {
                    close(box);
                    expect(what, title);
                    return;
                }
                measure(what, box);
                close(box);
            });
        };
        // The expectation is queued before the prompt call, because the call runs its box modally
        // and returns only after the callback has closed it.
        expect(QStringLiteral("question box"), QStringLiteral("Delete Sermon"));
        Prompts::question(&w, QStringLiteral("Delete Sermon"), QStringLiteral("Delete it?"),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        QTRY_COMPARE(answerer.pending(), 0);

        expect(QStringLiteral("text prompt"), QStringLiteral("Rename"));
        QString text;
        Prompts::getText(&w, QStringLiteral("Rename"), QStringLiteral("New name:"),
                         QStringLiteral("Grace"), &text);
        QTRY_COMPARE(answerer.pending(), 0);

        expect(QStringLiteral("Add Margin Note"), QStringLiteral("Add Note"));
        auto* view = reader->findChild<QTextBrowser*>(QStringLiteral("chapterView"));
        QVERIFY(view);
        // writeRecords put "And the earth" into the first chapter. The cursor one character into
        // the selection gives a point inside the selected words for the context menu.
        const QTextCursor words = view->document()->find(QStringLiteral("the earth"));
        QVERIFY(!words.isNull());
        view->setTextCursor(words);
        QTextCursor at(view->document());
        at.setPosition(words.selectionStart() + 1);
        std::unique_ptr<QMenu> menu(reader->buildContextMenu(view->cursorRect(at).center()));
        QAction* add = nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == QLatin1String("Add Margin Note"))
                add = action;
        QVERIFY(add);
        add->trigger();
        QTRY_COMPARE(answerer.pending(), 0);

        expect(QStringLiteral("save-file dialog"), QStringLiteral("Save Sermon"));
        Prompts::getSaveFileName(&w, QStringLiteral("Save Sermon"), TestEnv::workDir(),
                                 QStringLiteral("OpenDocument Text (*.odt)"));

        QTRY_COMPARE(answerer.pending(), 0);
        // All four boxes must have been met, in the order they were asked for.
        QCOMPARE(
            boxes,
            QStringList({"question box", "text prompt", "Add Margin Note", "save-file dialog"}));
        QVERIFY2(measured > 15, qPrintable(QString::number(measured)));

        QTabBar* bar = w.tabWidget()->tabBar();
        // The main tab bar is checked in the same way after the boxes are closed.
        if (const QString failure = focusShows(bar); !failure.isEmpty())
            failures << QStringLiteral("main tab bar: ") + failure;

        for (const QString& failure : std::as_const(failures))
            qWarning().noquote() << failure;
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1String("; "))));
    }

    // The style adds its ring only where no sheet rule draws the focus of
    // the control: a ":focus" rule that names it, by class, name and
    // ancestors.
    void sheetRingStandsAlone_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("drawn");
        // A sheet with a focus rule for push buttons; a rule that sets no focus style alone is not
        // enough.
        const QString button = QStringLiteral(
            "QPushButton { border: 1px solid #444; } QPushButton:focus { border: 2px solid #4aa3ff; }");
        QTest::newRow("no sheet") << QString() << "QPushButton" << false;
        QTest::newRow("its class") << button << "QPushButton" << true;
        QTest::newRow("another class") << button << "QLineEdit" << false;
        QTest::newRow("a base class") << "QAbstractButton:focus { border: 2px solid #fff; }"
                                      << "QPushButton" << true;
        QTest::newRow("only that class") << ".QAbstractButton:focus { border: 2px solid #fff; }"
                                         << "QPushButton" << false;
        QTest::newRow("its name") << "QLineEdit#title:focus { border: 2px solid #fff; }"
                                  << "QLineEdit#title" << true;
        QTest::newRow("another name") << "QLineEdit#title:focus { border: 2px solid #fff; }"
                                      << "QLineEdit#subject" << false;
        QTest::newRow("its ancestor") << "QWidget#page QLineEdit:focus { border: 2px solid #fff; }"
                                      << "QLineEdit" << true;
        QTest::newRow("another ancestor")
            << "QWidget#card QLineEdit:focus { border: 2px solid #fff; }"
            << "QLineEdit" << false;
        QTest::newRow("a tab bar's tab")
            << "QTabBar::tab:selected:focus { border: 2px solid #fff; }"
            << "QTabBar" << true;
        // A rule for the unfocused state draws no focus ring.
        QTest::newRow("unfocused only") << "QLineEdit:!focus { border: 1px solid #444; }"
                                        << "QLineEdit" << false;
    }

    // The page is named "page" to match the ancestor rows. A control written as "Type#name" gives
    // the type before '#' and the object name after it, which is empty when there is no '#'.
    // ensurePolished applies the sheet before Palette::sheetDrawsFocus is asked.
    void sheetRingStandsAlone()
    {
        QFETCH(QString, sheet);
        QFETCH(QString, control);
        QFETCH(bool, drawn);
        QWidget window;
        window.setStyleSheet(sheet);
        auto* page = new QWidget(&window);
        page->setObjectName(QStringLiteral("page"));
        const QString type = control.section(QLatin1Char('#'), 0, 0);
        QWidget* widget = nullptr;
        if (type == QLatin1String("QPushButton"))
            widget = new QPushButton(QStringLiteral("Save"), page);
        else if (type == QLatin1String("QLineEdit"))
            widget = new QLineEdit(page);
        else
            widget = new QTabBar(page);
        widget->setObjectName(control.section(QLatin1Char('#'), 1));
        widget->ensurePolished();
        QCOMPARE(Palette::sheetDrawsFocus(widget), drawn);
    }

    void everyControlHasAName_data() { everyTextReads_data(); }

    // Inputs are line edits, combo boxes, spin boxes, item views and editable text edits. Buttons
    // without letters that take Tab are checked as well. Parts of a box or view are excluded. Each
    // checked control must have a spoken name with a letter.
    void everyControlHasAName()
    {
        QStringList failures;
        int named = 0;
        walkSurfaces([&](QWidget* surface, const QString& where) {
            for (QWidget* control : surface->findChildren<QWidget*>()) {
                if (!control->isVisible() || control->visibleRegion().isEmpty())
                    continue;
                bool input = qobject_cast<QLineEdit*>(control) || qobject_cast<QComboBox*>(control)
                    || qobject_cast<QAbstractSpinBox*>(control)
                    || qobject_cast<QAbstractItemView*>(control);
                if (auto* text = qobject_cast<QTextEdit*>(control))
                    input = !text->isReadOnly();
                if (auto* plain = qobject_cast<QPlainTextEdit*>(control))
                    input = !plain->isReadOnly();
                // A box's own line and a view's header are parts of it.
                if (qobject_cast<QComboBox*>(control->parentWidget())
                    || qobject_cast<QAbstractSpinBox*>(control->parentWidget())
                    || qobject_cast<QHeaderView*>(control) || control->inherits("QCalendarView"))
                    input = false;
                bool symbol = false;
                if (auto* button = qobject_cast<QAbstractButton*>(control))
                    symbol = !hasLetter(button->text()) && (button->focusPolicy() & Qt::TabFocus);
                if (!input && !symbol)
                    continue;
                ++named;
                const QString name = nameOf(control);
                if (!hasLetter(name))
                    failures << where + QStringLiteral(": ") + stopName(control)
                            + (name.isEmpty() ? QString() : " named \"" + name + "\"");
            }
        });
        qInfo("%d controls asked for their names", named);
        QVERIFY(named > 50);
        failures.removeDuplicates();
        for (const QString& failure : std::as_const(failures))
            qWarning().noquote() << "no name:" << failure;
        QVERIFY2(failures.isEmpty(),
                 qPrintable(QString::number(failures.size())
                            + " controls have no name; the first: " + failures.value(0)));
    }

    // Dark: a combo box's pop-up list is dark to its edges.
    void darkPopupHasNoLightBand()
    {
        // Runs in the Dark theme, with the first combo box of the Settings page.
        writeRecords(1);
        MainWindow w;
        w.showNormal();
        w.resize(1280, 800);
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.onSettingsRequested();
        auto* box = w.tabWidget()->currentWidget()->findChild<QComboBox*>();
        QVERIFY(box);
        box->showPopup();
        QWidget* popup = box->view()->window();
        QTRY_VERIFY_WITH_TIMEOUT(popup->isVisible(), 20000);
        const QImage shot = popup->grab().toImage();
        QVERIFY(!shot.isNull());
        // The outer rows and columns: none mostly light (a band); item
        // texts inside may be.
        QStringList light;
        // An edge strip is flagged when more than half its pixels have a lightness above 160. For
        // example, in a 200-pixel-wide list, a top row with 101 light pixels is flagged.
        const auto band = [&shot, &light](const QRect& edge) {
            int count = 0;
            for (int y = edge.top(); y <= edge.bottom(); ++y)
                for (int x = edge.left(); x <= edge.right(); ++x)
                    count += shot.pixelColor(x, y).lightness() > 160 ? 1 : 0;
            if (count * 2 > edge.width() * edge.height())
                light << QStringLiteral("%1,%2 %3x%4").arg(edge.x()).arg(edge.y())
                             .arg(edge.width()).arg(edge.height());
        };
        // The three outermost rows and columns on every side are checked.
        for (int i = 0; i < 3; ++i) {
            band(QRect(0, i, shot.width(), 1));
            band(QRect(0, shot.height() - 1 - i, shot.width(), 1));
            band(QRect(i, 0, 1, shot.height()));
            band(QRect(shot.width() - 1 - i, 0, 1, shot.height()));
        }
        box->hidePopup();
        QVERIFY2(light.isEmpty(), qPrintable("light bands at " + light.join(", ")));
    }

    // The spin boxes' up and down marks point the way they step, in the
    // fields' text colour, and stand out from the field.
    void spinArrowsPoint_data()
    {
        QTest::addColumn<int>("theme");
        QTest::newRow("Dark") << 1;
        QTest::newRow("Light") << 2;
    }

    // The sheet of the row's theme is applied to a bare page, and the field colour comes from the
    // palette for that theme. Each row of an arrow's rectangle counts its pixels that stand out by
    // 3:1, and rows with none are dropped, so the list spans only the mark.
    void spinArrowsPoint()
    {
        QFETCH(int, theme);
        QWidget page;
        page.setStyleSheet(MainWindow::themeStyleSheet(theme));
        auto* spin = new QSpinBox(&page);
        // Unfocused: a focus ring along its edge would stand out as well.
        spin->setFocusPolicy(Qt::NoFocus);
        spin->setRange(0, 10);
        spin->setValue(5);
        spin->setGeometry(10, 10, 120, 32);
        page.resize(140, 52);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const QImage shot = spin->grab().toImage();
        const QColor field(Palette::color(ColorRole::InputBackground, theme));
        QStyleOptionSpinBox option;
        option.initFrom(spin);
        option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
        const auto markOf = [&](QStyle::SubControl part) {
            const QRect rect = spin->style()->subControlRect(QStyle::CC_SpinBox, &option, part, spin);
            // Each row's count of pixels that stand out from the field.
            QList<int> rows;
            double best = 1;
            for (int y = rect.top(); y <= rect.bottom(); ++y) {
                int count = 0;
                for (int x = rect.left(); x <= rect.right(); ++x) {
                    const double ratio = contrast(shot.pixelColor(x, y), field);
                    best = std::max(best, ratio);
                    count += ratio >= 3.0 ? 1 : 0;
                }
                if (count > 0)
                    rows << count;
            }
            return std::make_pair(rows, best);
        };
        const auto [up, upContrast] = markOf(QStyle::SC_SpinBoxUp);
        const auto [down, downContrast] = markOf(QStyle::SC_SpinBoxDown);
        QVERIFY2(up.size() >= 3 && down.size() >= 3,
                 qPrintable(QString("%1 and %2 rows").arg(up.size()).arg(down.size())));
        QVERIFY(upContrast >= 3.0 && downContrast >= 3.0);
        // Up is widest at its bottom, down at its top.
        QCOMPARE(*std::max_element(up.cbegin(), up.cend()), up.last());
        // Example: up rows of 1, 3, 5 and 7 pixels have their largest at the end and the first
        // smaller than the last. A down arrow must be the reverse.
        QVERIFY(up.first() < up.last());
        QCOMPARE(*std::max_element(down.cbegin(), down.cend()), down.first());
        QVERIFY(down.last() < down.first());
    }

private:
    // The Manuscript page as a user meets it: Tab from the page tabs goes
    // font, size, title, the fields, then into the manuscript; Shift+Tab
    // (Backtab, as the platform sends it) leaves the manuscript for the part.
    void manuscriptPageTabOrder(int theme)
    {
        // Built in its own window with the row's theme. The page tabs of the builder's "innerTabs"
        // get the focus before the presses start.
        writeRecords(theme);
        MainWindow w;
        w.showNormal();
        w.resize(1280, 800);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        SermonBuilder* builder = w.mainBuilder();
        w.tabWidget()->setCurrentWidget(builder);
        auto* pages = builder->findChild<QTabWidget*>(QStringLiteral("innerTabs"));
        QVERIFY(pages);
        pages->setCurrentIndex(0);
        pages->tabBar()->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(pages->tabBar()->hasFocus());
        const QStringList order = {"fontCombo",   "fontSizeSpin", "titleEdit",
                                   "subjectEdit", "passageEdit",  "dateEdit",
                                   "seriesEdit",  "partSpin",     "manuscriptEdit"};
        // The focused widget climbs to its nearest named ancestor, so a combo box's unnamed line
        // edit counts as "fontCombo".
        for (const QString& next : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focus = QApplication::focusWidget();
            // A box's own line stands for the box.
            while (focus && focus->objectName().isEmpty() && focus->parentWidget())
                focus = focus->parentWidget();
            QVERIFY2(
                focus && focus->objectName() == next,
                qPrintable("expected " + next + ", got " + (focus ? stopName(focus) : "none")));
        }
        // Backtab is sent to the manuscript itself, and it must hand the focus back to "partSpin".
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QWidget* focus = QApplication::focusWidget();
        while (focus && focus->objectName().isEmpty() && focus->parentWidget())
            focus = focus->parentWidget();
        QVERIFY(focus);
        QCOMPARE(focus->objectName(), QStringLiteral("partSpin"));
    }

    // Every dialog the program opens, each built by the widget that opens
    // it in the program, filled as a user would find it.
    using Opener = std::function<QDialog*()>;
    // Keys are class names, matched against the names dialogsInSources finds. Each opener returns
    // a new dialog that the caller deletes. The pointers are captured by value, so each dialog is
    // built on the widget fetched here.
    static QMap<QString, Opener> dialogOpeners(MainWindow& w, int theme)
    {
        auto* calendar = w.firstPage<PreachingCalendarTab>();
        SermonBuilder* builder = w.mainBuilder();
        auto* sync = w.findChild<SyncSettingsWidget*>();
        // Each opened by the widget that opens it in the program, filled as
        // a user would find it.
        return {
            {QStringLiteral("EventDialog"),
             [=, &w] {
                 CalendarEvent event;
                 event.title = QStringLiteral("Elders meeting");
                 return new EventDialog(calendar, event, QDate::currentDate());
             }},
            {QStringLiteral("PrayerRequestDialog"),
             [=, &w] {
                 PrayerRequest request;
                 request.person = QStringLiteral("Ruth");
                 request.request = QStringLiteral("Healing");
                 return new PrayerRequestDialog(calendar, request);
             }},
            {QStringLiteral("RecoveryDialog"),
             [=, &w] {
                 const QJsonObject sermon{
                     {QStringLiteral("title"), QStringLiteral("Saved by Grace")},
                     {QStringLiteral("filePath"),
                      TestEnv::dataRoot() + QStringLiteral("/Grace.odt")}};
                 return new RecoveryDialog(
                     {RecoveryDialog::row(sermon, QDateTime::currentDateTime(),
                                          TestEnv::workDir() + "/grace.json")},
                     &w, theme);
             }},
            {QStringLiteral("HelpWindow"), [=, &w] { return new HelpWindow(&w); }},
            {QStringLiteral("BugReporter"), [=, &w] { return new BugReporter(&w); }},
            {QStringLiteral("CommunitySupportDialog"),
             [=, &w] { return new CommunitySupportDialog(&w); }},
            {QStringLiteral("WelcomeWizard"), [=, &w] { return new WelcomeWizard(&w); }},
            {QStringLiteral("SermonLibraryDialog"),
             [=, &w] { return new SermonLibraryDialog(builder); }},
            {QStringLiteral("RecoveryKeyDialog"),
             [=, &w] {
                 // The sync page's own theme is passed on, as with the other dialogs built on that
                 // page.
                 return new RecoveryKeyDialog(QStringLiteral("ABCD-EFGH-JKLM-NPQR-STUV-WXYZ"),
                                              QStringLiteral("pastor@example.org"), sync,
                                              sync->theme());
             }},
        };
    }

    // Any Unicode letter counts, so names made only of symbols or digits count as none.
    static bool hasLetter(const QString& text)
    {
        return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetter(); });
    }

    // A button adds its text, a line edit its placeholder cut to 30 characters, and any other
    // unnamed widget the description of its parent.
    static QString stopName(const QWidget* widget)
    {
        QString name = describe(widget);
        if (auto* button = qobject_cast<const QAbstractButton*>(widget))
            name += " \"" + button->text() + "\"";
        else if (auto* line = qobject_cast<const QLineEdit*>(widget);
                 line && !line->placeholderText().isEmpty())
            name += " \"" + line->placeholderText().left(30) + "\"";
        else if (widget->objectName().isEmpty() && widget->parentWidget())
            name += " in " + describe(widget->parentWidget());
        return name;
    }

    // A stop as Tab counts it: buttons that exclude each other are one stop
    // (Tab enters the group once, the arrow keys move inside it), named by
    // the group's first button.
    static QWidget* stopOf(QWidget* widget)
    {
        // shownFor comes first, so a box's line edit maps to the box. A button in an exclusive
        // group maps to the group's first button. An auto-exclusive button maps to the first
        // checkable, auto-exclusive button among its parent's direct children, which may be
        // itself. A non-exclusive group leaves the button as it is.
        widget = shownFor(widget);
        auto* button = qobject_cast<QAbstractButton*>(widget);
        if (!button || !button->isCheckable())
            return widget;
        if (QButtonGroup* group = button->group())
            return group->exclusive() ? group->buttons().first() : widget;
        if (!button->autoExclusive() || !button->parentWidget())
            return widget;
        for (auto* other : button->parentWidget()->findChildren<QAbstractButton*>(
                 QString(), Qt::FindDirectChildrenOnly))
            if (other->autoExclusive() && other->isCheckable())
                return other;
        return widget;
    }

    // A field the user fills or picks from.
    static bool isField(const QWidget* control)
    {
        // Header views are parts of their view, so they are not fields.
        if (auto* text = qobject_cast<const QTextEdit*>(control))
            return !text->isReadOnly();
        if (auto* plain = qobject_cast<const QPlainTextEdit*>(control))
            return !plain->isReadOnly();
        return qobject_cast<const QLineEdit*>(control) || qobject_cast<const QComboBox*>(control)
            || qobject_cast<const QAbstractSpinBox*>(control)
            || (qobject_cast<const QAbstractItemView*>(control)
                && !qobject_cast<const QHeaderView*>(control));
    }

    // What a screen reader speaks for a control: its name, else the label
    // it speaks with it (a box on this platform names itself by its value
    // and takes its label so).
    static QString nameOf(QWidget* control)
    {
        // Several labels may name the control; the last one with a letter wins. A combo box that
        // still has no name falls back to its accessibleName.
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
        QString name = face ? face->text(QAccessible::Name) : QString();
        if (face && !hasLetter(name))
            for (const auto& [label, relation] : face->relations(QAccessible::Label))
                if (label && hasLetter(label->text(QAccessible::Name)))
                    name = label->text(QAccessible::Name);
        if (!hasLetter(name) && qobject_cast<QComboBox*>(control))
            name = control->accessibleName();
        return name;
    }

    // The widget a stop shows its focus on: a box's own line stands for the
    // box.
    static QWidget* shownFor(QWidget* stop)
    {
        // Looks only one level up, which is where a combo or spin box keeps its own line edit.
        QWidget* parent = stop->parentWidget();
        if (qobject_cast<QComboBox*>(parent) || qobject_cast<QAbstractSpinBox*>(parent))
            return parent;
        return stop;
    }

    // The stops of a surface: visible, enabled widgets that Tab reaches.
    static QList<QWidget*> stopsOf(QWidget* surface)
    {
        // Hidden descendants are returned by findChildren too, so visibility is checked for each
        // one.
        QList<QWidget*> stops;
        for (QWidget* w : surface->findChildren<QWidget*>()) {
            if (!w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus)
                || w->focusProxy())
                continue;
            if (auto* area = qobject_cast<QAbstractScrollArea*>(w->parentWidget());
                area && area->viewport() == w)
                continue;
            // Pop-up parts and the calendar's inner views are not the page's.
            if (w->window() != surface->window())
                continue;
            stops << w;
        }
        return stops;
    }

    // Of two stops, whether `a` stands before `b` on the screen: at the
    // first ancestor where they part, its branch wholly above, else on the
    // left.
    static bool readsBefore(QWidget* a, QWidget* b)
    {
        // Both chains run from the top-level widget down to the stop. At the first level where
        // they differ, the two branches are siblings, so their geometries share one coordinate
        // system. Different top-levels, or one stop inside the other, give false. For buttons at
        // (10, 5) and (100, 5) in one row, 80 pixels wide, the first's right edge is 89, below
        // 100, so it reads first.
        QList<QWidget*> upA;
        for (QWidget* w = a; w; w = w->parentWidget())
            upA.prepend(w);
        QList<QWidget*> upB;
        for (QWidget* w = b; w; w = w->parentWidget())
            upB.prepend(w);
        int i = 0;
        while (i < upA.size() && i < upB.size() && upA[i] == upB[i])
            ++i;
        if (i == 0 || i >= upA.size() || i >= upB.size())
            return false; // one holds the other
        const QRect ra = upA[i]->geometry();
        const QRect rb = upB[i]->geometry();
        if (ra.bottom() < rb.top())
            return true;
        if (rb.bottom() < ra.top())
            return false;
        return ra.right() < rb.left() || (ra.left() < rb.left() && ra.top() == rb.top());
    }

    // Grabs a stop (its current tab for a tab bar) with a margin, without
    // and with the focus: at least its perimeter must change by 3:1.
    static QString focusShows(QWidget* stop)
    {
        // Every enclosing scroll area that holds a widget scrolls the stop into view first. For a
        // tab bar only the current tab is measured, and a bar with no current tab passes.
        QWidget* shown = shownFor(stop);
        QWidget* window = stop->window();
        for (QWidget* w = shown->parentWidget(); w; w = w->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(w); area && area->widget())
                area->ensureWidgetVisible(shown, 8, 8);
        QCoreApplication::processEvents();
        QRect own = shown->rect();
        if (auto* tabs = qobject_cast<QTabBar*>(shown)) {
            if (tabs->currentIndex() < 0)
                return QString();
            own = tabs->tabRect(tabs->currentIndex());
        }
        const QRect visible = shown->visibleRegion().boundingRect().intersected(own);
        if (visible.isEmpty())
            return QString();
        // Only the stop's own edges that show can carry a ring.
        int perimeter = 0;
        // Only edges of the visible part that fall on the stop's own edges are counted. A fully
        // visible 100x30 button gives 100 + 100 + 30 + 30 = 260.
        if (visible.top() == own.top())
            perimeter += visible.width();
        if (visible.bottom() == own.bottom())
            perimeter += visible.width();
        if (visible.left() == own.left())
            perimeter += visible.height();
        if (visible.right() == own.right())
            perimeter += visible.height();
        // The grab takes the visible part with a 3-pixel margin on each side, so a ring drawn just
        // outside the stop is seen: 106x36 for that button.
        const QRect area(shown->mapTo(window, visible.topLeft()) - QPoint(3, 3),
                         visible.size() + QSize(6, 6));
        const auto grab = [window, &area] {
            QCoreApplication::processEvents();
            QImage shot = window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
            if (shot.size() != area.size())
                shot = shot.scaled(area.size());
            return shot;
        };
        // The focus is cleared first, so `before` shows the unfocused look even when the stop
        // already had the focus.
        if (stop->hasFocus())
            stop->clearFocus();
        const QImage before = grab();
        stop->setFocus(Qt::TabFocusReason);
        if (!stop->hasFocus())
            return QString(); // it refuses the focus (a view of nothing)
        const QImage after = grab();
        stop->clearFocus();
        // Pixels that change by 3:1 between the two grabs must number at least the perimeter, for
        // example 260 for a fully visible 100x30 button.
        int changed = 0;
        for (int y = 0; y < before.height(); ++y)
            for (int x = 0; x < before.width(); ++x)
                if (contrast(before.pixelColor(x, y), after.pixelColor(x, y)) >= 3.0)
                    ++changed;
        if (changed >= perimeter)
            return QString();
        return QStringLiteral("%1: %2 of %3 pixels change by 3:1")
            .arg(stopName(stop))
            .arg(changed)
            .arg(perimeter);
    }

    // Shows the window with every tab kind open (and the three preparation
    // sheets), then visits each surface once: each tab page and each page
    // of the tab widgets and stacks inside it, the side panel's pages, and
    // every dialog, each shown and active, after one Tab press so that the
    // keyboard focus is drawn.
    void walkSurfaces(const std::function<void(QWidget*, const QString&)>& visit)
    {
        // startRow fetches the theme and darkSystem columns, so only tests whose rows carry those
        // columns can call this. The three preparation sheets are opened before the walk, and one
        // Tab press on the window makes it draw the keyboard focus.
        const int theme = startRow();
        MainWindow w;
        QVERIFY(showWithEveryTab(w));
        SermonBuilder* builder = w.mainBuilder();
        builder->openExpositoryPrep();
        builder->openTopicalPrep();
        builder->openTextualPrep();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(&w, Qt::Key_Tab);
        for (int i = 0; i < w.tabWidget()->count(); ++i) {
            w.tabWidget()->setCurrentIndex(i);
            QWidget* page = w.tabWidget()->currentWidget();
            const QString name = w.tabWidget()->tabText(i);
            QCoreApplication::processEvents();
            visit(page, name);
            for (QTabWidget* inner : page->findChildren<QTabWidget*>())
                for (int k = 0; k < inner->count(); ++k) {
                    inner->setCurrentIndex(k);
                    QCoreApplication::processEvents();
                    visit(inner->widget(k), name + " / " + inner->tabText(k));
                }
            // As in everyTextReads, stacks whose parent is a tab widget are skipped, since the
            // inner tab loop already visited their pages.
            for (QStackedWidget* inner : page->findChildren<QStackedWidget*>()) {
                if (qobject_cast<QTabWidget*>(inner->parentWidget()))
                    continue;
                for (int k = 0; k < inner->count(); ++k) {
                    inner->setCurrentIndex(k);
                    QCoreApplication::processEvents();
                    visit(inner->currentWidget(), name + " / page " + QString::number(k + 1));
                }
            }
        }
        w.sidebar()->openAiTab();
        if (auto* pages = w.sidebar()->findChild<QStackedWidget*>())
            for (int k = 0; k < pages->count(); ++k) {
                pages->setCurrentIndex(k);
                QCoreApplication::processEvents();
                // Each side panel page is visited through the whole panel, named by its number.
                visit(w.sidebar(), QStringLiteral("side panel page %1").arg(k + 1));
            }
        const QMap<QString, Opener> openers = dialogOpeners(w, theme);
        for (auto it = openers.cbegin(); it != openers.cend(); ++it) {
            // Delete-on-close is switched off so that only unique_ptr deletes the dialog. A dialog
            // that never becomes active is still visited once it is exposed.
            std::unique_ptr<QDialog> dialog(it.value()());
            dialog->setAttribute(Qt::WA_DeleteOnClose, false);
            dialog->show();
            if (!QTest::qWaitForWindowActive(dialog.get()))
                QTest::qWaitForWindowExposed(dialog.get());
            QTest::keyClick(dialog.get(), Qt::Key_Tab);
            visit(dialog.get(), it.key());
            dialog->hide();
        }
    }

    // The palette saved in initTestCase, restored after every row.
    QPalette m_systemPalette;
    // Kept for the whole row so that the window's chat can reach it, and dropped in cleanup.
    std::unique_ptr<FakeAiProvider> m_provider;

    // The row's theme, on a dark or light system, written where the window
    // reads it.
    int startRow()
    {
        // The dark palette is installed before the records are written and before the caller
        // builds the window, so the window starts under it.
        QFETCH(int, theme);
        QFETCH(bool, darkSystem);
        if (darkSystem)
            QApplication::setPalette(darkSystemPalette());
        writeRecords(theme);
        return theme;
    }

    // Shows the window at a desktop size with a tab of every kind open.
    bool showWithEveryTab(MainWindow& w)
    {
        // Returns false when the window is never exposed, so the caller's QVERIFY fails the row.
        w.showNormal();
        w.resize(1280, 800);
        if (!QTest::qWaitForWindowExposed(&w))
            return false;
        openEveryTabKind(w);
        return true;
    }

    void writeRecords(int theme)
    {
        // Both folders are removed first, so every row starts from the same records and nothing
        // from an earlier row remains.
        QDir(TestEnv::dataRoot()).removeRecursively();
        QDir(TestEnv::workDir() + "/bibles").removeRecursively();
        // Books 1 and 43 get two chapters each, and book 19 the psalms; both translations get the
        // same books.
        QMap<int, QList<QStringList>> books;
        books[1] = {{"In the beginning", "And the earth"}, {"Thus the heavens"}};
        books[43] = {{"In the beginning was the Word"}, {"And the third day"}};
        // Sixty psalms: a reading on every day of the psalms plan.
        for (int chapter = 1; chapter <= 60; ++chapter)
            books[19] << QStringList{QStringLiteral("Psalm %1 sings").arg(chapter)};
        QVERIFY(TestEnv::writeFile(TestEnv::workDir() + "/bibles/EnglishKJBible.xml",
                                   Fixtures::bibleXml(books)));
        QVERIFY(TestEnv::writeFile(TestEnv::workDir() + "/bibles/EnglishWEBBible.xml",
                                   Fixtures::bibleXml(books)));
        // The managers hold records in memory. Each is cleared or reloaded from the emptied data
        // root before new records are added.
        BibleManager::instance()->clear();
        BibleManager::instance()->scanTranslations("bibles");
        // The unary plus turns each captureless lambda into a function pointer, so the braced list
        // has a single element type.
        for (auto reload : {+[] { EventManager::instance()->reload(); },
                            +[] { CareManager::instance()->reload(); },
                            +[] { ServicePlanManager::instance()->reload(); },
                            +[] { DayPlannerManager::instance()->reload(); },
                            +[] { ReadingPlanManager::instance()->reload(); },
                            +[] { NoteManager::instance()->loadNotes(); }})
            reload();
        QSettings s(AppPaths::settingsFile(), QSettings::IniFormat);
        // The theme is written where the window reads it, before the window is built.
        s.setValue("Workspace/theme", theme);

        // Every record is dated today, so the calendar, day planner and service plan show them on
        // the views opened by default.
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        CalendarEvent event;
        event.title = "Elders meeting";
        event.date = today;
        EventManager::instance()->addOrUpdateEvent(event);
        PrayerRequest request;
        request.person = "Ruth";
        request.request = "Healing";
        request.dateAdded = today;
        request.status = "Active";
        CareManager::instance()->addOrUpdateRequest(request);
        DayPlan plan;
        plan.timeSlots.insert("09:00", "Visit Ruth");
        PlannerTodo todo;
        todo.text = "Call the printer";
        plan.todos << todo;
        todo.text = "Order flowers";
        todo.done = true;
        plan.todos << todo;
        plan.notes = "Bring the hymn list";
        DayPlannerManager::instance()->setPlan(today, plan);
        ServicePlan service;
        service.date = today;
        service.title = "Morning Worship";
        ServiceItem item;
        item.type = "Song";
        item.title = "Amazing Grace";
        service.items << item;
        ServicePlanManager::instance()->addOrUpdatePlan(service);

        // The reader's notes: a note and a highlight in the chapter shown.
        NoteManager::instance()->saveNote("Genesis", 1, 1, "Creation out of nothing",
                                                  QString());
        // The second verse gets a highlight in the theme's default highlight colour and no note
        // text.
        NoteManager::instance()->saveNote(
            "Genesis", 1, 2, QString(), Palette::color(ColorRole::DefaultHighlight, theme));

        // A document in the library.
        writePdf(AppPaths::dir("Library") + "/Sermon notes.pdf");

        // A sermon in the library, preached today as part of a series.
        SermonRecord sermon;
        sermon.filePath = TestEnv::dataRoot() + "/Sermons/Grace.odt";
        sermon.title = "Saved by Grace";
        sermon.subject = "Grace";
        sermon.passage = "Ephesians 2:8";
        sermon.date = today;
        sermon.series = "Ephesians";
        sermon.part = 1;
        // The library must hold exactly this one sermon after reloading, which the library dialog
        // check in everyTextReads relies on.
        QVERIFY(Fixtures::writeSermonLibrary({sermon}));
        SermonLibrary::instance()->reload();
        QCOMPARE(SermonLibrary::instance()->allSermons().size(), 1);

        // A reading plan under way: its first two days read.
        const QString psalms = QStringLiteral("Psalms & Proverbs (60 Days)");
        ReadingPlanManager* plans = ReadingPlanManager::instance();
        // Days 0 and 1 are marked read. Day 2 must still have chapters, so the plan shows a next
        // reading.
        plans->setActivePlan(psalms);
        plans->setDayCompleted(psalms, 0, true);
        plans->setDayCompleted(psalms, 1, true);
        QVERIFY(!plans->planDays(psalms).value(2).chapters.isEmpty());
    }

    static void writePdf(const QString& path)
    {
        // The parent folder is created first, and end() finishes the file before the window opens
        // it.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QPdfWriter writer(path);
        QPainter painter(&writer);
        painter.drawText(200, 200, "Sermon notes");
        painter.end();
    }

    void openEveryTabKind(MainWindow& w)
    {
        auto* reader = w.firstPage<BibleReader>();
        QVERIFY(reader);
        // The parallel view opens the last translation, the second of the two written.
        w.openParallelView(reader, BibleManager::instance()->getTranslationNames().last());
        w.onSearchTabRequested("beginning");
        w.onLibraryRequested();
        w.onNotesRequested();
        w.onPreachingCalendarRequested();
        w.onOpenBulletinRequested(QString());
        w.onOpenDocumentRequested(AppPaths::dir("Library") + "/Sermon notes.pdf");
        w.onSettingsRequested();
        // At least 10 tabs must be open after these requests.
        QVERIFY(w.tabWidget()->count() >= 10);
    }

    // The chat: its opening lines, an answer from a provider on this
    // computer, and the error of a provider that fails.
    void fillChat(MainWindow& w)
    {
        AiHelper* ai = w.aiHelper();
        QVERIFY(ai);
        // The helper is set to the online Gemini provider with the shared key. Each reply is
        // queued before the question is sent, so the fake answers in order.
        ai->setOnlineProvider("gemini");
        ai->setApiKey(kKey);
        ai->setAiMode(1);
        const auto ask = [ai](const QString& question, const QString& shown) {
            ai->inputEdit()->setPlainText(question);
            ai->sendMessage();
            // The chat view must show the expected words within 30 seconds.
            QTRY_VERIFY_WITH_TIMEOUT(ai->chatView()->toPlainText().contains(shown), 30000);
        };
        // A reply with bold words and a list gives the chat differently styled text to measure.
        m_provider->queueText("Grace is **unmerited favour** (Eph 2:8).\n\n- Given\n- Kept");
        ask("What is grace?", "unmerited favour");
        // A 500 reply with an error body must make the chat show "Error". Exactly two requests
        // must have reached the fake.
        m_provider->queueRaw(500, R"({"error": {"code": 500, "message": "Internal error",
                                         "status": "INTERNAL"}})");
        ask("And mercy?", "Error");
        QCOMPARE(m_provider->requestCount(), 2);
    }

    static void selectFirstRows(QWidget* page)
    {
        // Selecting row 0 of every view with items brings the selection colours into the grabs.
        // Empty views, views without selection and headers are skipped.
        for (QAbstractItemView* view : page->findChildren<QAbstractItemView*>()) {
            if (!view->model() || view->model()->rowCount() == 0
                || view->selectionMode() == QAbstractItemView::NoSelection)
                continue;
            if (qobject_cast<QHeaderView*>(view))
                continue;
            view->setCurrentIndex(view->model()->index(0, 0));
        }
    }
};

// QTEST_MAIN builds a full QApplication, which the windows, grabs and palettes in these tests
// need.
QTEST_MAIN(TestReadability)
#include "tst_readability.moc"
