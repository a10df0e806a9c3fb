#include "fixtures.h"

namespace Fixtures {

QByteArray bibleXml(const QMap<int, QList<QStringList>>& books)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<bible>\n";
    for (auto book = books.begin(); book != books.end(); ++book) {
        xml += "<testament><book number=\"" + QByteArray::number(book.key()) + "\">\n";
        for (int c = 0; c < book.value().size(); ++c) {
            xml += "<chapter number=\"" + QByteArray::number(c + 1) + "\">\n";
            const QStringList& verses = book.value()[c];
            for (int v = 0; v < verses.size(); ++v)
                xml += "<verse number=\"" + QByteArray::number(v + 1) + "\">" + verses[v].toUtf8()
                    + "</verse>\n";
            xml += "</chapter>\n";
        }
        xml += "</book></testament>\n";
    }
    xml += "</bible>\n";
    return xml;
}

} // namespace Fixtures
