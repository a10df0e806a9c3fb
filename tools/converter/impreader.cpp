/*
 * Splits an import-format dump into entries line by line, accepting "\n" or "\r\n" endings. A
 * "$$$" line starts an entry whose key is the rest of that line. The lines that follow build its
 * body until the next key line, and finish() stores the body once its trailing line breaks are
 * removed. Lines before the first key line are ignored.
 */
#include "impreader.h"

QList<ImpEntry> parseImp(const QByteArray& dump)
{
    QList<ImpEntry> entries;
    const QString text = QString::fromUtf8(dump);
    const QStringView all(text);
    ImpEntry* current = nullptr;
    QString body;

    auto finish = [&] {
        if (!current)
            return;
        // All trailing breaks are removed, so trailing empty lines go too: "a\n\n\n" is stored as
        // "a".
        while (body.endsWith(u'\n') || body.endsWith(u'\r'))
            body.chop(1);
        current->body = body;
        body.clear();
    };

    qsizetype pos = 0;
    while (pos < all.size()) {
        qsizetype end = all.indexOf(u'\n', pos);
        if (end < 0)
            end = all.size();
        QStringView line = all.mid(pos, end - pos);
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.startsWith(u"$$$")) {
            finish();
            entries.append(ImpEntry{line.mid(3).toString(), QString()});
            // finish() always runs before the next append, so this pointer into the list is never
            // used after an append could move the entries.
            current = &entries.last();
        } else if (current) {
            body += line;
            body += u'\n';
        }
        pos = end + 1;
    }
    finish();
    return entries;
}
