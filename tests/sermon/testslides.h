#pragma once

#include "sermon/slide.h"
#include "sermon/slidesidefile.h"

// A slide made in one call for the slide tests.
inline Slide slide(int layout, const QString& title, const QStringList& bullets = {},
                   const QString& background = {})
{
    Slide s;
    s.layout = layout;
    s.title = title;
    s.bullets = bullets;
    s.background = background;
    return s;
}

// A deck whose side-file text is exactly `bytes` long: the `lead` slides,
// then slides of one line each, as long as a line may be.
inline QList<Slide> deckOfBytes(qint64 bytes, const QList<Slide>& lead = {})
{
    qint64 leadBytes = 0;
    for (const Slide& s : lead)
        leadBytes += SlideSideFile::slideBytes(s);
    const qint64 empty = SlideSideFile::slideBytes(slide(0, "", {""}));
    const qint64 line = SlideSideFile::kMaxLineChars;
    // The filler's room, with the comma before each filler slide counted.
    const qint64 room =
        bytes - SlideSideFile::deckBytes(leadBytes, lead.size()) + (lead.isEmpty() ? 1 : 0);
    const qint64 count = (room + empty + line) / (empty + 1 + line);
    const qint64 chars = room - count * (empty + 1);
    QList<Slide> deck = lead;
    for (qint64 i = 0; i < count; ++i)
        deck << slide(0, "", {QString(chars / count + (i < chars % count ? 1 : 0), 'v')});
    return deck;
}
