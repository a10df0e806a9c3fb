/*
 * The dictionary side panel: a caption, a term field and a result browser. Return in the field
 * calls lookup, which asks the process-wide DictionaryManager and shows either the not-found line
 * or DictionaryPage's result, whose references are "ref:" links. Hovering one of those links emits
 * highlighted. onHovered then decodes the reference, fetches a verse preview from BibleManager and
 * shows it as a tooltip, and leaving the link hides it again.
 */
#include "dictionarypanel.h"

#include "core/boundedhtml.h"
#include "core/palette.h"
#include "scripture/biblemanager.h"
#include "scripture/dictionarymanager.h"
#include "scripture/dictionarypage.h"
#include "scripture/offlinetextbrowser.h"

#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QToolTip>
#include <QVBoxLayout>

DictionaryPanel::DictionaryPanel(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);

    auto* caption = new QLabel(QStringLiteral("Dictionary"), this);
    caption->setObjectName(QStringLiteral("caption"));
    QFont captionFont = caption->font();
    captionFont.setCapitalization(QFont::AllUppercase);
    caption->setFont(captionFont);
    // The caption is styled once with theme 1; applyTheme does not restyle it.
    caption->setStyleSheet(Palette::fill(
        QStringLiteral("font-weight: bold; color: {MutedText}; font-size: 12px; margin-bottom: 5px;"),
        1));
    layout->addWidget(caption);

    m_termEdit = new QLineEdit(this);
    m_termEdit->setObjectName(QStringLiteral("termEdit"));
    m_termEdit->setPlaceholderText(QStringLiteral("Lookup term..."));
    layout->addWidget(m_termEdit);

    auto* view = new OfflineTextBrowser(this);
    view->setObjectName(QStringLiteral("resultView"));
    // Tracking on the viewport lets the browser report a hovered link with no button held, and
    // that report drives onHovered.
    view->viewport()->setMouseTracking(true);
    m_resultView = view;
    layout->addWidget(m_resultView);

    connect(m_termEdit, &QLineEdit::returnPressed, this, &DictionaryPanel::onSearch);
    connect(m_resultView, &QTextBrowser::highlighted, this, &DictionaryPanel::onHovered);

    applyTheme(1);
}

void DictionaryPanel::applyTheme(int code)
{
    m_termEdit->setStyleSheet(Palette::fill(
        QStringLiteral("QLineEdit { background-color: {DictionaryFieldBackground};"
                       " color: {DictionaryFieldText}; border: 1px solid {DictionaryFieldBorder};"
                       " padding: 5px; border-radius: 3px; }"),
        code));
    m_resultView->setStyleSheet(Palette::fill(
        QStringLiteral("QTextBrowser { background-color: {DictionaryViewBackground};"
                       " color: {DictionaryViewText}; border: none; font-size: 13px;"
                       " padding: 10px; }"),
        code));
}

void DictionaryPanel::onSearch()
{
    lookup(m_termEdit->text());
}

void DictionaryPanel::lookup(const QString& term)
{
    // This call may parse a dictionary for the first time, processing pending events before it
    // returns.
    const QString definition = DictionaryManager::instance()->lookup(term);
    // The page is shown as the panel's own markup, because DictionaryPage escapes the term and
    // definition before it builds the page.
    BoundedHtml::show(m_resultView,
                      definition.isEmpty() ? DictionaryPage::notFoundHtml()
                                           : DictionaryPage::resultHtml(term, definition),
                      BoundedHtml::OwnMarkup);
}

void DictionaryPanel::onHovered(const QUrl& url)
{
    // highlighted carries an empty URL when the pointer leaves a link, which is when the tooltip
    // is hidden.
    if (url.isEmpty()) {
        QToolTip::hideText();
        return;
    }
    const QString reference = DictionaryPage::referenceFromUrl(url);
    // A link of any other scheme shows no tooltip and leaves an open one as it is.
    if (reference.isEmpty())
        return;
    // The English Standard Version when it is installed, else the default
    // translation: a preview shows with whatever Bible the user has.
    BibleManager* bibles = BibleManager::instance();
    const QString translation = bibles->translationOrDefault(QStringLiteral("ESV"));
    const QString preview = bibles->getVersePreview(translation, reference);
    // A reference the Bible cannot resolve shows no tooltip.
    if (BibleManager::isPreviewNotFound(preview))
        return;
    // When the translation in use is the ESV's full name, the tooltip shortens it; for example
    // "John 3:16 (ESV)". Any other translation shows the name as returned.
    const QString label = translation == BibleManager::getFullTranslationName(QStringLiteral("ESV"))
        ? QStringLiteral("ESV")
        : translation;
    QToolTip::showText(QCursor::pos(), DictionaryPage::previewTooltip(reference, label, preview),
                       m_resultView);
}
