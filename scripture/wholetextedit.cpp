#include "scripture/wholetextedit.h"

#include "core/formkeys.h"
#include "core/viewbound.h"

#include <QMimeData>

namespace TextWrap {

QTextOption::WrapMode modeFor(bool longRun)
{
    return longRun ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
}

QTextOption::WrapMode modeFor(const QString& plainText)
{
    return modeFor(ViewBound::hasLongRun(plainText));
}

void fit(QTextEdit* view, const QString& plainText)
{
    const QTextOption::WrapMode mode = modeFor(plainText);
    if (view->wordWrapMode() != mode)
        view->setWordWrapMode(mode);
}

} // namespace TextWrap

WholeTextEdit::WholeTextEdit(QWidget* parent)
    : QTextEdit(parent)
{
    // One field of its panel: Tab moves on.
    FormKeys::formField(this);
    // Once the long run is gone (deleted, or the text cleared), words wrap
    // again. Typing alone grows a run too slowly to need a check per key.
    connect(this, &QTextEdit::textChanged, this, [this] {
        if (wordWrapMode() == QTextOption::WrapAnywhere)
            TextWrap::fit(this, toPlainText());
    });
}

void WholeTextEdit::setWholeText(const QString& text)
{
    TextWrap::fit(this, text);
    setPlainText(text);
}

void WholeTextEdit::insertFromMimeData(const QMimeData* source)
{
    if (source && wordWrapMode() != QTextOption::WrapAnywhere
        && ViewBound::hasLongRun(source->text()))
        setWordWrapMode(QTextOption::WrapAnywhere);
    QTextEdit::insertFromMimeData(source);
    // The text around the cursor may join the new text into a long run.
    TextWrap::fit(this, toPlainText());
}
