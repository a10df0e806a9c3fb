#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QStringList>

// Writers for tiny resource files used as test fixtures.
namespace Fixtures {

// A translation file: book number -> chapters (numbered from 1) -> verse
// texts (numbered from 1). Texts go in as given, so they may hold entities.
QByteArray bibleXml(const QMap<int, QList<QStringList>>& books);

} // namespace Fixtures
