#pragma once

#include <QMap>
#include <QString>

// The pages of the commentary panel, built without a widget.
namespace CommentaryPage {

QString notInstalledHtml();
QString selectChapterHtml();

// One chapter's notes in verse order, or the not-found line when there are
// none. The commentary's and book's names are plain text; the notes are
// formatted resource text (HTML or plain) and go in as they are, with their
// line breaks kept.
QString chapterHtml(const QString& commentaryName, const QString& bookName, int chapter,
                    const QMap<int, QString>& notes, int theme);

} // namespace CommentaryPage
