/*
 * Reads a stored workspace entry, a "|"-separated text led by a one-letter code, into its kind and
 * fields while keeping the text as given. The factory functions build such a text and pass it
 * through parse, so every entry they make is read the same way. restorable keeps every unknown
 * entry and at most kMaxRestoredTabs known ones.
 */
#include "workspaceentry.h"

#include "core/apppaths.h"

#include <QStringList>

namespace {

const QLatin1Char kSeparator('|');

int number(const QString& text)
{
    return text.toInt(); // 0 when it does not parse
}

} // namespace

WorkspaceEntry WorkspaceEntry::parse(const QString& text)
{
    WorkspaceEntry entry;
    entry.m_text = text;
    const QStringList parts = text.split(kSeparator, Qt::KeepEmptyParts);
    // split returns one part even for an empty text, so first() always has an element.
    const QString& code = parts.first();

    if (code == QLatin1String("B") && parts.size() > 3) {
        entry.m_kind = Kind::Bible;
        entry.m_translation = parts[1];
        entry.m_book = number(parts[2]);
        entry.m_chapter = number(parts[3]);
    } else if (code == QLatin1String("D") && parts.size() > 2) {
        entry.m_kind = Kind::Document;
        entry.m_filePath = AppPaths::fromStored(parts[1]);
        entry.m_title = parts[2];
    } else if (code == QLatin1String("S")) {
        entry.m_kind = Kind::SermonBuilder;
    } else if (code == QLatin1String("T")) {
        entry.m_kind = Kind::Settings;
    } else if (code == QLatin1String("H")) {
        entry.m_kind = Kind::Search;
    } else if (code == QLatin1String("L")) {
        entry.m_kind = Kind::Library;
    } else if (parts.size() > 2) {
        entry.m_kind = Kind::OlderBible;
        entry.m_translation = parts[0];
        entry.m_book = number(parts[1]);
        entry.m_chapter = number(parts[2]);
    }

    static const QStringList codes = {QStringLiteral("D"), QStringLiteral("S"), QStringLiteral("T"),
                                      QStringLiteral("H"), QStringLiteral("L")};
    // A "B" text of four or more parts, or a three-part text led by none of the other codes, has
    // its translation loaded ahead.
    if (parts.size() >= 4 && code == QLatin1String("B")) {
        entry.m_preload = true;
    } else if (parts.size() == 3 && !codes.contains(code)) {
        entry.m_preload = true;
    }
    return entry;
}

QString WorkspaceEntry::translationToPreload() const
{
    return m_preload ? m_translation : QString();
}

WorkspaceEntry WorkspaceEntry::bible(const QString& translation, int book, int chapter)
{
    // One pass of arg(), so a "%2" inside a name is never filled in.
    return parse(QStringLiteral("B|%1|%2|%3")
                     .arg(translation, QString::number(book), QString::number(chapter)));
}

WorkspaceEntry WorkspaceEntry::document(const QString& filePath, const QString& title)
{
    return parse(QStringLiteral("D|%1|%2").arg(AppPaths::toStored(filePath), title));
}

// Bible and Document need fields of their own, so they fall to default with any other unlisted
// kind and get an empty entry.
WorkspaceEntry WorkspaceEntry::ofKind(Kind kind)
{
    switch (kind) {
    case Kind::SermonBuilder:
        return parse(QStringLiteral("S"));
    case Kind::Settings:
        return parse(QStringLiteral("T"));
    case Kind::Search:
        return parse(QStringLiteral("H"));
    case Kind::Library:
        return parse(QStringLiteral("L"));
    default:
        return WorkspaceEntry();
    }
}

QStringList WorkspaceEntry::restorable(const QStringList& saved, int* tabs)
{
    QStringList kept;
    int count = 0;
    for (const QString& text : saved) {
        // An entry parse cannot read is kept as it stands and uses up no tab.
        if (parse(text).kind() == Kind::None) {
            kept.append(text);
            continue;
        }
        // count keeps rising past the limit, so *tabs reports every known entry while only the
        // first kMaxRestoredTabs are kept.
        if (++count <= kMaxRestoredTabs)
            kept.append(text);
    }
    if (tabs)
        *tabs = count;
    return kept;
}
