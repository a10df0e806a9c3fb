#pragma once

#include <QString>

// Functions that report failure through an optional error text set it here.
inline void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}
