#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One slide of a sermon's deck: a plain value shared by the slide builder,
// its presenter window, the side file and the exports.
struct Slide {
    enum Layout : int {
        BulletList = 0,
        TitleOnly = 1,
        ScriptureQuote = 2,
    };

    int layout = BulletList;
    QString title;       // on a Scripture / Quote slide, the reference line
    QStringList bullets; // bullet points, subtitle lines or verse text lines
    // The picture as stored (SermonPictures): "QLY:Sermons/Pictures/<name>",
    // "builtin:<category>/<file>" or an absolute path; empty for none.
    QString background;

    // The slide a new deck starts with and "+ Add Slide" appends.
    static Slide blank()
    {
        Slide slide;
        slide.title = QStringLiteral("New Slide");
        return slide;
    }

    friend bool operator==(const Slide& a, const Slide& b)
    {
        return a.layout == b.layout && a.title == b.title && a.bullets == b.bullets
            && a.background == b.background;
    }
    friend bool operator!=(const Slide& a, const Slide& b) { return !(a == b); }
};

using SlideList = QList<Slide>;
