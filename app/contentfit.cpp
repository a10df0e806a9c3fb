/*
 * Keeps a tab widget's least size to its current page: every other page of its inner stack gets an
 * Ignored size policy, and each page's own policy is saved in a dynamic property so the current
 * page gets it back. sizeToCurrentPage marks the stack, attaches a PageFitter that refits on every
 * page added, removed or made current, and fits the pages already there. keepCaretInView wires a
 * queued handler that scrolls an outer scroll area to the editor's text and caret.
 */
#include "contentfit.h"

#include <QChildEvent>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>
#include <QVariant>

namespace {

// One property name serves two uses: on a page it holds the page's own QSizePolicy, on the stack a
// true value saying the stack is already fitted.
const char* const kOwnPolicy = "contentFitOwnPolicy";

// Walks every page: a page seen for the first time has its policy saved; the current page gets the
// saved policy back and all others get Ignored both ways. A policy is set only when it differs, so
// unchanged pages are left alone.
void fitPages(QStackedWidget* stack)
{
    QWidget* current = stack->currentWidget();
    for (int i = 0; i < stack->count(); ++i) {
        QWidget* page = stack->widget(i);
        const QVariant own = page->property(kOwnPolicy);
        if (!own.isValid())
            page->setProperty(kOwnPolicy, QVariant::fromValue(page->sizePolicy()));
        const QSizePolicy wanted = page == current
            ? page->property(kOwnPolicy).value<QSizePolicy>()
            : QSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        if (page->sizePolicy() != wanted)
            page->setSizePolicy(wanted);
    }
}

// A page is added to the stack as a child before the tab widget makes any
// page current: each is fitted as it comes.
class PageFitter : public QObject
{
public:
    // Parented to the stack, so it goes when the stack goes.
    explicit PageFitter(QStackedWidget* stack)
        : QObject(stack)
        , m_stack(stack)
    {
        stack->installEventFilter(this);
        QObject::connect(stack, &QStackedWidget::currentChanged, this,
                         [this] { fitPages(m_stack); });
        QObject::connect(stack, &QStackedWidget::widgetRemoved, this,
                         [this] { fitPages(m_stack); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // ChildAdded is seen before the stack has placed the page, so it is fitted at once here
        // and a full refit is queued for after the insertion has finished.
        if (watched == m_stack && event->type() == QEvent::ChildAdded) {
            auto* child = static_cast<QChildEvent*>(event)->child();
            if (child->isWidgetType()) {
                // Added, not yet placed: as a page not shown until it is made
                // current.
                QMetaObject::invokeMethod(
                    this, [this] { fitPages(m_stack); }, Qt::QueuedConnection);
                auto* page = static_cast<QWidget*>(child);
                if (!page->property(kOwnPolicy).isValid())
                    page->setProperty(kOwnPolicy, QVariant::fromValue(page->sizePolicy()));
                // A page that is not current is hidden from the size at once; if it becomes
                // current, currentChanged restores its own policy.
                if (page != m_stack->currentWidget())
                    page->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
            }
        }
        // The filter only watches: the stack handles the event as usual.
        return false;
    }

private:
    // The stack is this object's parent, so it outlives every use of this pointer.
    QStackedWidget* m_stack;
};

} // namespace

namespace ContentFit {

void sizeToCurrentPage(QTabWidget* tabs)
{
    // Only a direct child stack counts; with none, or one already marked true, the call does
    // nothing, so repeated calls add no second fitter.
    auto* stack = tabs->findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly);
    if (!stack || stack->property(kOwnPolicy).toBool())
        return;
    stack->setProperty(kOwnPolicy, true);
    new PageFitter(stack);
    // Fits the pages already present, which the fitter will never see added.
    fitPages(stack);
}

void keepCaretInView(QTextEdit* edit, QScrollArea* area)
{
    // The guards let the queued handler notice if the area or editor was deleted before it ran.
    const QPointer<QScrollArea> guarded(area);
    const QPointer<QTextEdit> editor(edit);
    // After the editor has scrolled its own text to the caret.
    QObject::connect(
        edit, &QTextEdit::cursorPositionChanged, area,
        [editor, guarded] {
            QTextEdit* edit = editor.data();
            // A caret moved by code while the editor lacks focus, or an editor outside the area's
            // widget, scrolls nothing.
            if (!guarded || !edit || !edit->hasFocus() || !guarded->widget()
                || !guarded->widget()->isAncestorOf(edit))
                return;
            // The editor's text area whole where it fits, and the caret in
            // any case.
            QWidget* text = edit->viewport();
            const QPoint middle = text->mapTo(guarded->widget(), text->rect().center());
            // ensureVisible takes a centre point and margins, so half the viewport's size asks for
            // all of it: a 400×300 viewport centred at (500, 900) asks for x 300–700 and y
            // 750–1050. Where it cannot fit, the caret call below has the last word.
            guarded->ensureVisible(middle.x(), middle.y(), text->width() / 2, text->height() / 2);
            const QRect caret = edit->cursorRect();
            const QPoint centre = edit->viewport()->mapTo(guarded->widget(), caret.center());
            // The caret gets 8 pixels of room beyond its own half width and height on each side.
            guarded->ensureVisible(centre.x(), centre.y(), caret.width() / 2 + 8,
                                   caret.height() / 2 + 8);
        },
        Qt::QueuedConnection);
}

} // namespace ContentFit
