#pragma once

#include <QTextEdit>

// The sermon manuscript's text edit. Rich text pasted from outside keeps its
// formatting, but the document loads nothing from outside the program except
// regular local image files of a sensible size: no network, no style sheets,
// no other local files. Compiled-in (qrc:) and inline (data:) resources load
// as usual.
class ManuscriptEdit : public QTextEdit
{
    Q_OBJECT
public:
    // Largest local image file the manuscript shows.
    static constexpr qint64 kMaxImageBytes = 20 * 1024 * 1024;

    explicit ManuscriptEdit(QWidget* parent = nullptr);

    QVariant loadResource(int type, const QUrl& name) override;

    // Whether inserting `text` (HTML or plain) keeps the manuscript within
    // the sermon budget, counted with the manuscript already there (any text
    // it replaces counted as staying); with `replacesAll`, the text alone.
    // Every insert the program makes is counted, not only a paste.
    bool fits(const QString& text, bool isHtml, bool replacesAll = false) const;
    // fits() for what a paste of `source` would insert.
    bool pasteFits(const QMimeData* source) const;
    // "Text Too Large": an insert that would not fit was refused.
    void warnTooLarge();

protected:
    // A paste that would take the manuscript over the budget is refused
    // ("Paste Too Large"); a word processor's vertical-tab line break is
    // kept as a line break.
    void insertFromMimeData(const QMimeData* source) override;
    // The paste itself, within the budget.
    void insertWithinBudget(const QMimeData* source);
    // Pictures between the two positions that name local files sync does
    // not carry are copied into the data folder ("Sermons/Pictures") and
    // named by their stored form, as part of the edit that brought them; a
    // picture that cannot be copied stays as it was ("Picture Not Copied").
    void adoptPictures(int from, int to);

public:
    // The local file an image reference names, when it names one the
    // manuscript may show: an absolute path, a file: URL or a picture kept
    // in the data folder ("QLY:", any case) of a regular file no larger than
    // kMaxImageBytes. Empty otherwise.
    static QString allowedImagePath(const QUrl& name);
};
