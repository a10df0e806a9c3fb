#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One entry of a module dump in SWORD's import format: a line "$$$key"
// followed by the entry's raw markup.
struct ImpEntry {
    QString key;
    QString body;
};

// Splits a dump into its entries, in the module's order. The body keeps its
// inner line breaks; the line break that ends it is dropped.
QList<ImpEntry> parseImp(const QByteArray& dump);
