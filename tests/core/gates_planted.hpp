#pragma once

#include <QTextBrowser>
#include <QUrl>

// A header's inline lambda: whoever calls it references the browser's source
// setter from its own object.
inline const auto plantedShowSource = [](QTextBrowser* browser, const QUrl& address) {
    browser->setSource(address);
};
