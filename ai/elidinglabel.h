#pragma once

#include <QLabel>

// A one-line plain-text label that may be narrower than its text: it then
// shows the text cut with "…" and offers the whole text as its tool tip.
// text() stays the whole text.
class ElidingLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidingLabel(const QString& text, QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    // The text as it is drawn at the current width.
    QString shownText() const;
    bool isElided() const { return shownText() != text(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateToolTip();

    QString m_toolTipFor; // the text the tool tip was last set for
    bool m_toolTipElided = false;
};
