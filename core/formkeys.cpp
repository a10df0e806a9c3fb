#include "formkeys.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolBar>

#include <QSet>

#include <algorithm>
#include <functional>
#include <tuple>
#include <utility>

namespace FormKeys {

void formField(QAbstractScrollArea* field)
{
    if (auto* text = qobject_cast<QTextEdit*>(field))
        text->setTabChangesFocus(true);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(field))
        plain->setTabChangesFocus(true);
}

void acceptOnCtrlReturn(QDialog* dialog, QAbstractButton* button)
{
    if (!dialog || !button)
        return;
    const QPointer<QAbstractButton> target(button);
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(keys, dialog);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, dialog, [target] {
            if (target && target->isEnabled() && target->isVisible())
                target->click();
        });
    }
}

QString nameFromHint(const QString& hint)
{
    QString name = hint.section(QLatin1Char('\n'), 0, 0).trimmed();
    while (name.endsWith(QLatin1Char('.')) || name.endsWith(QChar(0x2026)))
        name.chop(1);
    name = name.trimmed();
    if (name.startsWith(QLatin1String("e.g."), Qt::CaseInsensitive))
        return QString();
    return name;
}

} // namespace FormKeys

namespace {

// ---- Reading order

void collect(QWidget* widget, QList<QWidget*>& stops, QSet<QWidget*>& seen);

void collectLayout(QLayout* layout, QList<QWidget*>& stops, QSet<QWidget*>& seen)
{
    if (!layout)
        return;
    QList<QLayoutItem*> items;
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        // Row by row, each row left to right.
        QList<std::tuple<int, int, QLayoutItem*>> cells;
        for (int i = 0; i < grid->count(); ++i) {
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(i, &row, &column, &rows, &columns);
            cells.append({row, column, grid->itemAt(i)});
        }
        std::stable_sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) {
            return std::get<0>(a) != std::get<0>(b) ? std::get<0>(a) < std::get<0>(b)
                                                    : std::get<1>(a) < std::get<1>(b);
        });
        for (const auto& cell : cells)
            items << std::get<2>(cell);
    } else {
        for (int i = 0; i < layout->count(); ++i)
            items << layout->itemAt(i);
        if (auto* box = qobject_cast<QBoxLayout*>(layout); box
            && (box->direction() == QBoxLayout::BottomToTop
                || box->direction() == QBoxLayout::RightToLeft))
            std::reverse(items.begin(), items.end());
    }
    for (QLayoutItem* item : std::as_const(items)) {
        if (QWidget* w = item->widget())
            collect(w, stops, seen);
        else if (QLayout* inner = item->layout())
            collectLayout(inner, stops, seen);
    }
}

// The part a widget handed its focus to before it stopped being a stop: a
// call that gives the widget the focus still puts it there.
class FocusPart : public QObject
{
public:
    FocusPart(QWidget* owner, QWidget* part)
        : QObject(owner)
        , m_part(part)
    {
        setObjectName(QLatin1String(kName));
    }

    static QWidget* of(const QWidget* owner)
    {
        auto* found = owner->findChild<QObject*>(QLatin1String(kName), Qt::FindDirectChildrenOnly);
        return found ? static_cast<FocusPart*>(found)->m_part.data() : nullptr;
    }

private:
    static constexpr const char* kName = "formKeysFocusPart";
    QPointer<QWidget> m_part;
};

// Tab passes through every widget but the manuscript: a view moves between
// its cells with the arrow keys, and a widget that hands its focus to a part
// inside it (a tab widget to its bar, a calendar to its days) is no stop of
// its own, its parts are. Qt passes a focus policy on to the proxy, so the
// proxy goes first. A box keeps its line as its own part.
void passTabOn(QWidget* widget)
{
    if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
        view->setTabKeyNavigation(false);
        return;
    }
    QWidget* proxy = widget->focusProxy();
    if (!proxy || proxy == widget || !widget->isAncestorOf(proxy)
        || qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractSpinBox*>(widget))
        return;
    widget->setFocusProxy(nullptr);
    widget->setFocusPolicy(Qt::NoFocus);
    new FocusPart(widget, proxy);
}

void collect(QWidget* widget, QList<QWidget*>& stops, QSet<QWidget*>& seen)
{
    if (!widget || seen.contains(widget))
        return;
    seen.insert(widget);
    passTabOn(widget);
    if ((widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy())
        stops << widget;
    // Boxes and views keep their own parts in their own order.
    if (qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractSpinBox*>(widget)
        || qobject_cast<QTabBar*>(widget)
        || (qobject_cast<QAbstractScrollArea*>(widget) && !qobject_cast<QScrollArea*>(widget)))
        return;
    if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
        collect(tabs->cornerWidget(Qt::TopLeftCorner), stops, seen);
        collect(tabs->tabBar(), stops, seen);
        collect(tabs->cornerWidget(Qt::TopRightCorner), stops, seen);
        for (int i = 0; i < tabs->count(); ++i)
            collect(tabs->widget(i), stops, seen);
    } else if (auto* stack = qobject_cast<QStackedWidget*>(widget)) {
        for (int i = 0; i < stack->count(); ++i)
            collect(stack->widget(i), stops, seen);
    } else if (auto* splitter = qobject_cast<QSplitter*>(widget)) {
        for (int i = 0; i < splitter->count(); ++i)
            collect(splitter->widget(i), stops, seen);
    } else if (auto* area = qobject_cast<QScrollArea*>(widget)) {
        collect(area->widget(), stops, seen);
    } else if (auto* bar = qobject_cast<QToolBar*>(widget)) {
        for (QAction* action : bar->actions())
            collect(bar->widgetForAction(action), stops, seen);
    } else if (auto* window = qobject_cast<QMainWindow*>(widget)) {
        collect(window->menuWidget(), stops, seen);
        collect(window->centralWidget(), stops, seen);
    } else {
        collectLayout(widget->layout(), stops, seen);
    }
    // What no layout places, in the order it was made.
    for (QObject* child : widget->children())
        if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow())
            collect(w, stops, seen);
}

// Whether a text view's focus is on its first link.
bool onFirstLink(const QTextEdit* view)
{
    if (!view || !(view->textInteractionFlags() & Qt::LinksAccessibleByKeyboard))
        return false;
    const QTextCursor cursor = view->textCursor();
    if (!cursor.hasSelection())
        return false;
    const int start = cursor.selectionStart();
    for (QTextBlock block = view->document()->begin(); block.isValid() && block.position() < start;
         block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.position() + fragment.length() > start)
                break;
            if (fragment.charFormat().isAnchor() && !fragment.charFormat().anchorHref().isEmpty())
                return false;
        }
    return true;
}

class ReadingOrderFilter : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
            // Tab leaves a date edit as any other field; its parts are
            // reached with the arrow keys.
            auto* key = static_cast<QKeyEvent*>(event);
            auto* widget = static_cast<QWidget*>(watched);
            const bool tab = (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
                && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
            // A label's links are reached with the focus on the label; Tab
            // and Shift+Tab leave it. A page's links are gone through one by
            // one, and Shift+Tab on its first link leaves it (Qt would find
            // a first link that starts the text again and again).
            const auto* label = qobject_cast<QLabel*>(widget);
            const bool links =
                (label && (label->textInteractionFlags() & Qt::LinksAccessibleByKeyboard))
                || ((key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier))
                    && onFirstLink(qobject_cast<QTextEdit*>(widget)));
            if (tab
                && (links || qobject_cast<QDateTimeEdit*>(widget)
                    || qobject_cast<QDateTimeEdit*>(widget->parentWidget()))
                && widget->window() != widget) {
                QKeyEvent moved(QEvent::KeyPress, key->key(), key->modifiers(), key->text());
                QCoreApplication::sendEvent(widget->window(), &moved);
                return true;
            }
        }
        if (event->type() == QEvent::Polish && watched->isWidgetType())
            passTabOn(static_cast<QWidget*>(watched));
        if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
            if (QWidget* part = FocusPart::of(static_cast<QWidget*>(watched));
                part && part->isVisible() && part->isEnabled())
                part->setFocus(static_cast<QFocusEvent*>(event)->reason());
        }
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            // A window as it opens; a page of a tab widget or stack as it is
            // shown, since pages build their stops as they go. The page's
            // stops then take their place in the window's chain (a page
            // built late, like the side panel's, comes last in Qt's chain).
            if (widget->isWindow()
                && (qobject_cast<QDialog*>(widget) || qobject_cast<QMainWindow*>(widget))) {
                FormKeys::orderByReading(widget);
            } else if (qobject_cast<QStackedWidget*>(widget->parentWidget())) {
                FormKeys::orderByReading(widget);
                orderLater(widget->window());
            }
        }
        return false;
    }

private:
    // Pages shown together are ordered with their window once.
    void orderLater(QWidget* window)
    {
        if (!window || m_pending.contains(window))
            return;
        m_pending << window;
        QMetaObject::invokeMethod(
            this,
            [this] {
                const QList<QPointer<QWidget>> windows = std::exchange(m_pending, {});
                for (const QPointer<QWidget>& w : windows)
                    if (w && w->isVisible())
                        FormKeys::orderByReading(w);
            },
            Qt::QueuedConnection);
    }

    QList<QPointer<QWidget>> m_pending;
};

bool hasLetter(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetter(); });
}

// A label of the same parent that names the widget (as Qt's accessibility
// looks for one).
bool hasBuddyLabel(const QWidget* widget)
{
    const QWidget* parent = widget->parentWidget();
    if (!parent)
        return false;
    for (const QObject* child : parent->children())
        if (auto* label = qobject_cast<const QLabel*>(child); label && label->buddy() == widget)
            return true;
    return false;
}

// The label placed just before a widget in its layout (the caption left of
// it in a row, or above it in a column), when it names nothing else.
QLabel* captionBefore(QWidget* widget)
{
    QWidget* parent = widget->parentWidget();
    if (!parent || !parent->layout())
        return nullptr;
    QLabel* found = nullptr;
    std::function<bool(QLayout*, QLayoutItem*&)> walk = [&](QLayout* layout,
                                                            QLayoutItem*& previous) {
        for (int i = 0; i < layout->count(); ++i) {
            QLayoutItem* item = layout->itemAt(i);
            if (QLayout* inner = item->layout()) {
                if (walk(inner, previous))
                    return true;
                continue;
            }
            if (item->widget() == widget) {
                if (previous)
                    found = qobject_cast<QLabel*>(previous->widget());
                return true;
            }
            if (item->widget())
                previous = item;
        }
        return false;
    };
    QLayoutItem* previous = nullptr;
    walk(parent->layout(), previous);
    if (!found || found->buddy() || !hasLetter(found->text())
        || found->textFormat() == Qt::RichText)
        return nullptr;
    return found;
}

class NameFilter : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Polish && watched->isWidgetType())
            name(static_cast<QWidget*>(watched));
        return false;
    }

private:
    static void name(QWidget* widget)
    {
        if (!widget->accessibleName().isEmpty())
            return;
        QString named;
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            if (hasLetter(button->text()))
                return;
            named = button->toolTip();
        } else if (auto* line = qobject_cast<QLineEdit*>(widget)) {
            // A combo box's own line is named through the box.
            if (qobject_cast<QComboBox*>(widget->parentWidget())
                || qobject_cast<QAbstractSpinBox*>(widget->parentWidget()))
                return;
            named = FormKeys::nameFromHint(line->placeholderText());
        } else if (auto* text = qobject_cast<QTextEdit*>(widget)) {
            named = FormKeys::nameFromHint(text->placeholderText());
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
            named = FormKeys::nameFromHint(plain->placeholderText());
        } else if (auto* box = qobject_cast<QComboBox*>(widget)) {
            named = FormKeys::nameFromHint(box->placeholderText());
        } else if (qobject_cast<QAbstractSpinBox*>(widget)) {
            named = QString(); // a caption, or its tool tip
        } else {
            return;
        }
        if (named.isEmpty())
            named = widget->toolTip();
        if (hasBuddyLabel(widget))
            return;
        // A caption beside or above a field names it.
        if (!qobject_cast<QAbstractButton*>(widget))
            if (QLabel* caption = captionBefore(widget)) {
                caption->setBuddy(widget);
                return;
            }
        if (!named.isEmpty() && hasLetter(named))
            widget->setAccessibleName(named);
    }
};

} // namespace

namespace FormKeys {

void orderByReading(QWidget* root)
{
    if (!root)
        return;
    QList<QWidget*> stops;
    QSet<QWidget*> seen;
    collect(root, stops, seen);
    for (int i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1], stops[i]);
}

void installReadingOrder()
{
    static ReadingOrderFilter* filter = nullptr;
    if (filter || !qApp)
        return;
    filter = new ReadingOrderFilter(qApp);
    qApp->installEventFilter(filter);
}

void installNames()
{
    static NameFilter* filter = nullptr;
    if (filter || !qApp)
        return;
    filter = new NameFilter(qApp);
    qApp->installEventFilter(filter);
}

} // namespace FormKeys
