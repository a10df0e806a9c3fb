#include "ai/elidinglabel.h"

#include "core/viewbound.h"

#include <QPainter>
#include <QStyle>

ElidingLabel::ElidingLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

QSize ElidingLabel::minimumSizeHint() const
{
    // Room for the ellipsis alone; the layout gives more when it has it.
    QSize size = QLabel::minimumSizeHint();
    const QMargins m = contentsMargins();
    size.setWidth(fontMetrics().horizontalAdvance(QStringLiteral("…")) + m.left() + m.right()
                  + 2 * margin());
    return size;
}

QString ElidingLabel::shownText() const
{
    const int width = contentsRect().width() - 2 * margin();
    return fontMetrics().elidedText(text(), Qt::ElideRight, qMax(0, width));
}

void ElidingLabel::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    updateToolTip();
    QPainter painter(this);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&painter, area, int(alignment()) | Qt::TextSingleLine, palette(),
                          isEnabled(), shownText(), foregroundRole());
}

void ElidingLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    updateToolTip();
}

void ElidingLabel::updateToolTip()
{
    const bool elided = isElided();
    if (text() == m_toolTipFor && elided == m_toolTipElided)
        return;
    m_toolTipFor = text();
    m_toolTipElided = elided;
    // Escaped, so markup in the text shows as written; bounded, for the
    // text may come from outside.
    setToolTip(elided ? ViewBound::toolTip(text()) : QString());
}
