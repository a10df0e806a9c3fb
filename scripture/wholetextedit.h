#pragma once

#include <QTextEdit>
#include <QTextOption>

class QMimeData;

// Qt's word wrap grows faster than linearly on a run of characters with no
// break point, so a view that must show a text whole (an editor, a
// document's page) wraps anywhere while the text holds such a run, and
// wraps at word boundaries otherwise. The mode is set before the text
// reaches the view, so the slow layout never happens.
namespace TextWrap {

// Wrapping anywhere for a text that holds a long run (ViewBound), else
// at word boundaries.
QTextOption::WrapMode modeFor(bool longRun);
QTextOption::WrapMode modeFor(const QString& plainText);
// Sets the view's wrap mode for the plain text it is about to show.
void fit(QTextEdit* view, const QString& plainText);

} // namespace TextWrap

// A plain-text editor that keeps whatever it is given whole: its wrap mode
// is chosen for the text before each setWholeText() and before text is
// pasted or dropped into it, and is checked again after such an insert and
// while it wraps anywhere as the text changes.
class WholeTextEdit : public QTextEdit
{
    Q_OBJECT
public:
    explicit WholeTextEdit(QWidget* parent = nullptr);

    // setPlainText() with the wrap mode chosen first.
    void setWholeText(const QString& text);

protected:
    void insertFromMimeData(const QMimeData* source) override;
};
