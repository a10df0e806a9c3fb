#pragma once

#include "sermon/slide.h"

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
