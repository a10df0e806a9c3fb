#pragma once

#include <QString>

class QUrl;

// The texts the dictionary panel shows, built without a widget.
namespace DictionaryPage {

// The line shown when no dictionary holds the term.
QString notFoundHtml();

// The term in bold above its definition. Both are plain text and are
// escaped; line breaks of the definition are kept, and every scripture
// reference in it ("John 3:16", "Gen. 1:1") becomes a link (referenceHref).
QString resultHtml(const QString& term, const QString& definition);

// The link target that carries a reference. A bare "John 3:16" is no valid
// relative link (a colon in the first segment), so it travels encoded in a
// scheme of its own.
QString referenceHref(const QString& reference);
// The reference a link carries; empty for any other link.
QString referenceFromUrl(const QUrl& url);

// The tooltip of a hovered reference with its verse preview (HTML), naming
// the translation the preview comes from.
QString previewTooltip(const QString& reference, const QString& translation,
                       const QString& previewHtml);

} // namespace DictionaryPage
