/*
 * Helpers for the notes list that keep no state of their own: canonical sorting, reference labels,
 * previews, filtering and the count line. shown combines them: it sorts a copy, then keeps the
 * notes whose text or label matches the filter.
 */
#include "notelisting.h"

#include "scripture/biblemanager.h"

#include <algorithm>
#include <tuple>

namespace NoteListing {

QList<UserNote> sorted(QList<UserNote> notes)
{
    // The book number is looked up once per note, not once per comparison.
    QList<std::pair<int, UserNote>> keyed;
    keyed.reserve(notes.size());
    // The notes are moved, not copied, because the list arrived by value.
    for (UserNote& note : notes)
        keyed.append({BibleManager::getBookNumber(note.book), std::move(note)});
    // stable_sort keeps notes at the same place in input order; tie compares book number, then
    // chapter, then verse, so (1, 3, 16) < (1, 4, 1) < (2, 1, 1).
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return std::tie(a.first, a.second.chapter, a.second.verse)
            < std::tie(b.first, b.second.chapter, b.second.verse);
    });
    QList<UserNote> out;
    out.reserve(keyed.size());
    for (auto& entry : keyed)
        out.append(std::move(entry.second));
    return out;
}

QString referenceLabel(const UserNote& note)
{
    if (note.verse <= 0)
        return QStringLiteral("%1 %2").arg(note.book, QString::number(note.chapter));
    return QStringLiteral("%1 %2:%3")
        .arg(note.book, QString::number(note.chapter), QString::number(note.verse));
}

QString preview(const QString& text)
{
    QString line = text.trimmed();
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // A 200-character note becomes its first 140 characters plus "...", 143 in all; a note of
    // exactly 140 is left whole.
    if (line.size() > kPreviewLength)
        line = line.left(kPreviewLength) + QStringLiteral("...");
    return line;
}

bool matches(const UserNote& note, const QString& filter)
{
    // An empty filter matches every note without building the label.
    return filter.isEmpty() || note.text.contains(filter, Qt::CaseInsensitive)
        || referenceLabel(note).contains(filter, Qt::CaseInsensitive);
}

QList<UserNote> shown(const QList<UserNote>& notes, const QString& filter)
{
    QList<UserNote> out;
    for (const UserNote& note : sorted(notes))
        if (matches(note, filter))
            out.append(note);
    return out;
}

QString countText(int count)
{
    if (count == 1)
        return QStringLiteral("1 note");
    return QStringLiteral("%1 notes").arg(count);
}

} // namespace NoteListing
