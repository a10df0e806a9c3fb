#pragma once

// Each view of the program that shows HTML, given the text through
// BoundedHtml as its caller gives it. The tests lay lengths out in every one
// of them; the length benchmark times the same views.

#include "ai/chatbrowser.h"
#include "core/boundedhtml.h"
#include "scripture/offlinetextbrowser.h"
#include "scripture/offlinetextdocument.h"
#include "sermon/manuscriptedit.h"

#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QList>
#include <QPair>
#include <QString>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>

#include <functional>

namespace HtmlViews {

// Shows `html` in a view, laid out; gives the height of what it shows, or
// -1 when the view refused the text.
using ShowIn = std::function<qreal(const QString& html)>;

inline QList<QPair<QString, ShowIn>> everyView()
{
    const Surface dark{QColor(0x1e, 0x1e, 0x1e), QColor(0xd4, 0xd4, 0xd4)};
    QList<QPair<QString, ShowIn>> views;
    // The help guide, the Bible chapter: plain text browsers.
    views.append({QStringLiteral("text browser"), [](const QString& html) {
                      QTextBrowser view;
                      view.resize(800, 600);
                      view.show();
                      if (!BoundedHtml::show(&view, html, BoundedHtml::OwnMarkup))
                          return -1.0;
                      return view.document()->documentLayout()->documentSize().height();
                  }});
    // Dictionary, word study, commentary, the reader's own pages.
    views.append({QStringLiteral("reading view"), [dark](const QString& html) {
                      OfflineTextBrowser view;
                      view.resize(800, 600);
                      view.show();
                      if (!BoundedHtml::show(&view, html, dark))
                          return -1.0;
                      return view.document()->documentLayout()->documentSize().height();
                  }});
    // A book's pages, built on their own and handed to the reader's view.
    views.append({QStringLiteral("book pages"), [dark](const QString& html) {
                      auto* pages = new OfflineTextDocument;
                      if (!BoundedHtml::setContent(pages, html, dark)) {
                          delete pages;
                          return -1.0;
                      }
                      // The reader's view is on screen while the pages
                      // are built, and takes them as they come.
                      OfflineTextBrowser view;
                      view.resize(800, 600);
                      view.show();
                      pages->setParent(&view);
                      {
                          const BoundedHtml::ScrollBarHeld heldBar(&view);
                          view.setDocument(pages);
                      }
                      return view.document()->documentLayout()->documentSize().height();
                  }});
    views.append({QStringLiteral("chat"), [](const QString& html) {
                      ChatBrowser view;
                      view.resize(800, 600);
                      view.show();
                      QTextCursor cursor(view.document());
                      if (!BoundedHtml::insert(cursor, html, BoundedHtml::OwnMarkup))
                          return -1.0;
                      return view.document()->documentLayout()->documentSize().height();
                  }});
    views.append({QStringLiteral("manuscript"), [dark](const QString& html) {
                      ManuscriptEdit view;
                      view.resize(800, 600);
                      view.show();
                      const ManuscriptEdit::Arrival arrival =
                          view.prepare(html, true, dark, QTextCursor(view.document()), true);
                      if (!arrival.fits())
                          return -1.0;
                      view.replaceAll(arrival);
                      return view.document()->documentLayout()->documentSize().height();
                  }});
    return views;
}

} // namespace HtmlViews
