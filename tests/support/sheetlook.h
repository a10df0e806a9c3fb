#pragma once

#include <QDebug>
#include <QString>

// A sheet as its template gives it, with the focus rule Palette::fill adds
// for the controls it styles.
inline bool hasLookAndFocus(const QString& sheet, const QString& look)
{
    if (sheet.startsWith(look) && sheet.mid(look.size()).contains(QStringLiteral(":focus {")))
        return true;
    qWarning().noquote() << "sheet:" << sheet << "\nlook: " << look;
    return false;
}
