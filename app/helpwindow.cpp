/*
 * Builds the help dialog: a fixed-width topic list whose items carry anchors in Qt::UserRole, and
 * a text browser showing the guide read from the resources. Choosing a topic scrolls the browser
 * to its anchor, while "top" scrolls to the very start. Both panes take the dark palette whatever
 * theme the rest of the window uses, and the dialog frees itself when closed.
 */
#include "helpwindow.h"

#include "core/boundedhtml.h"
#include "core/palette.h"
#include "core/theme.h"

#include <QFile>
#include <QHBoxLayout>
#include <QListWidget>
#include <QScrollBar>
#include <QTextBrowser>
#include <QUrl>

namespace {

// The guide is compiled in: read whole and shown as the program's markup,
// with its own resources found beside it.
void showGuide(QTextBrowser* page)
{
    // The base URL makes the guide's relative links and images resolve inside the resources; it is
    // set before the text so they load with it.
    const QUrl address(QStringLiteral("qrc:/help.html"));
    QFile guide(QStringLiteral(":/help.html"));
    // If the resource cannot be opened, the page stays empty and no error is shown.
    if (!guide.open(QIODevice::ReadOnly))
        return;
    page->document()->setBaseUrl(address);
    BoundedHtml::show(page, QString::fromUtf8(guide.readAll()), BoundedHtml::OwnMarkup);
}

} // namespace

// Titles are read as UTF-8 and anchors as Latin-1; an anchor the guide does not define makes its
// topic scroll nowhere. The count must match the header's declaration.
const HelpWindow::Topic HelpWindow::kTopics[19] = {
    {"Welcome & Getting Started", "top"},
    {"Bible Reader", "bible"},
    {"Word Study & Interlinear", "wordstudy"},
    {"Commentaries", "commentary"},
    {"Listen (Text-to-Speech)", "listen"},
    {"Notes", "notes"},
    {"Global Search", "search"},
    {"Sermon Builder", "sermonbuilder"},
    {"Slide Builder & Presenting", "slides"},
    {"Sermon Library", "sermonlibrary"},
    {"Preaching Calendar", "calendar"},
    {"Pastoral Care", "pastoralcare"},
    {"Bible Reading Plans", "readingplans"},
    {"Bulletin Builder", "bulletin"},
    {"AI Biblical Assistant", "ai"},
    {"Personal Library", "library"},
    {"Settings & Customization", "settings"},
    {"Tips to Get the Most Out of It", "tips"},
    {"Updates & Support", "support"},
};

HelpWindow::HelpWindow(QWidget* parent)
    : QDialog(parent)
{
    // Deleted on close, so a caller must not use its pointer once the window has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Quillory - Help Guide"));
    resize(1000, 700);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The guide keeps its dark look whatever the window's theme.
    const int dark = Themes::code(Theme::Dark);
    m_topics = new QListWidget(this);
    m_topics->setAccessibleName(QStringLiteral("Topics"));
    m_topics->setFixedWidth(230);
    m_topics->setStyleSheet(Palette::fill(
        QStringLiteral(
            "QListWidget { background-color: {HelpListBackground}; border: none; "
            "border-right: 1px solid {HelpListBorder}; padding: 6px; outline: none; }"
            "QListWidget::item { color: {HelpListText}; padding: 9px 10px; border-radius: 4px; }"
            "QListWidget::item:hover { background-color: {HelpListHover}; }"
            "QListWidget::item:selected { background-color: {HelpListSelected}; "
            "color: {HelpListSelectedText}; }"),
        dark));
    for (const Topic& topic : kTopics) {
        // The list is each item's parent and frees it.
        auto* item = new QListWidgetItem(QString::fromUtf8(topic.title), m_topics);
        item->setData(Qt::UserRole, QString::fromLatin1(topic.anchor));
    }
    layout->addWidget(m_topics);

    m_page = new QTextBrowser(this);
    m_page->setOpenExternalLinks(true);
    showGuide(m_page);
    m_page->setStyleSheet(Palette::fill(
        QStringLiteral("QTextBrowser { border: none; background-color: {HelpPageBackground}; }"),
        dark));
    layout->addWidget(m_page, 1);

    // Connected before the first row is chosen, so choosing row 0 shows the first topic through
    // the same path as any later choice.
    connect(m_topics, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* current) { showTopic(current); });
    m_topics->setCurrentRow(0);
}

void HelpWindow::showTopic(QListWidgetItem* item)
{
    if (!item)
        return;
    const QString anchor = item->data(Qt::UserRole).toString();
    // "top" skips the anchor lookup and sets the scroll bar to 0.
    if (anchor == QLatin1String("top"))
        m_page->verticalScrollBar()->setValue(0);
    else
        m_page->scrollToAnchor(anchor);
}
