#include "biblereader.h"

#include "scripture/biblemanager.h"
#include "scripture/biblereader_chapterview.h"
#include "scripture/commentarypanel.h"
#include "scripture/notemanager.h"
#include "scripture/wordstudypanel.h"

#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTextEdit>

namespace {

const QString kSearchMark =
    QStringLiteral("<b style='background-color: #ffd700; color: black;'>\\1</b>");

// Marks the search text in the verse's text, never inside its markup: a tag
// or entity that happens to contain the search text must stay intact.
QString markSearchText(const QString& verseHtml, const QRegularExpression& search)
{
    static const QRegularExpression markup(QStringLiteral("<[^>]*>|&#?[A-Za-z0-9]+;"));
    QString result;
    result.reserve(verseHtml.size() + 64);
    qsizetype textStart = 0;
    auto markText = [&](qsizetype from, qsizetype to) {
        if (to > from)
            result += verseHtml.mid(from, to - from).replace(search, kSearchMark);
    };
    QRegularExpressionMatchIterator it = markup.globalMatch(verseHtml);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        markText(textStart, m.capturedStart());
        result += m.capturedView();
        textStart = m.capturedEnd();
    }
    markText(textStart, verseHtml.size());
    return result;
}

// Highlight colours come from the notes file, which sync can bring from
// elsewhere; one that could end the style attribute is not used.
bool isPlainCssColor(const QString& color)
{
    static const QRegularExpression plain(QStringLiteral("^[#A-Za-z0-9(),.% ]+$"));
    return plain.match(color).hasMatch();
}

QString navigationLink(const QString& href, const QString& color, const QString& label)
{
    return QStringLiteral("<a href='%1' style='color: %2; border: 2px solid %2; padding: 12px 30px;"
                          " border-radius: 5px; font-weight: bold;'>%3</a>")
        .arg(href, color, label);
}

} // namespace

QString BibleReader::chapterHtml(const ChapterPage& page)
{
    const bool light = page.theme == 2;
    const QString background = light ? QStringLiteral("#f3f3f3") : QStringLiteral("#1e1e1e");
    const QString text = light ? QStringLiteral("#333333") : QStringLiteral("#ffffff");
    const QString link = light ? QStringLiteral("#007acc") : QStringLiteral("#569cd6");
    const QString verseNumber = QStringLiteral("#888888");
    const QString rule = light ? QStringLiteral("#ccc") : QStringLiteral("#333");

    QString html;
    html.reserve(4096 + page.verses.size() * 400);
    html += QStringLiteral(
                "<html><head><style>body { background-color: %1; color: %2; font-family: sans-serif;"
                " font-size: %3px; }a { color: %4; text-decoration: none; }.v-num { color: %5;"
                " font-size: 0.8em; margin-right: 5px; }</style></head><body>")
                .arg(background, text, QString::number(page.fontSize), link, verseNumber);

    // Link row.
    const QString rowLink = QStringLiteral("<a href='%1' style='color: %2; font-size: 14px;'>%3</a>");
    const QString gap = QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;");
    const QString notesLabel = page.chapterNote.trimmed().isEmpty()
        ? QStringLiteral("📝 Add notes")
        : QStringLiteral("📝 Chapter notes");
    html += QStringLiteral("<p align='right' style='margin: 0 0 10px 0;'>");
    html += rowLink.arg(QStringLiteral("notes"), link, notesLabel) + gap;
    html += rowLink.arg(QStringLiteral("wordstudy"), link, QStringLiteral("🔎 Word Study")) + gap;
    html += rowLink.arg(QStringLiteral("commentary"), link, QStringLiteral("📚 Commentary")) + gap;
    html += rowLink.arg(QStringLiteral("dictionary"), link, QStringLiteral("📖 Dictionary")) + gap;
    html += rowLink.arg(QStringLiteral("listen"), link, QStringLiteral("🔊 Listen"));
    html += QStringLiteral("</p>");

    html += QStringLiteral("<h1 style='margin: 0; padding-bottom: 10px;'>%1 %2</h1>")
                .arg(page.bookName.toHtmlEscaped(), QString::number(page.chapter));

    QRegularExpression search;
    if (!page.searchText.isEmpty())
        search = QRegularExpression(
            QLatin1Char('(') + QRegularExpression::escape(page.searchText) + QLatin1Char(')'),
            QRegularExpression::CaseInsensitiveOption);

    const QString verseOpen = QStringLiteral("<span style='color: ") + text + QStringLiteral(";'>");
    html += QStringLiteral("<p>");
    for (const Verse& verse : page.verses) {
        if (verse.number > 1 && (verse.number - 1) % 5 == 0)
            html += QStringLiteral("</p><p>");

        // Verse text is formatted resource text: its markup is rendered.
        QString verseHtml = verse.text;
        if (!page.searchText.isEmpty() && verse.text.contains(page.searchText, Qt::CaseInsensitive))
            verseHtml = markSearchText(verseHtml, search);
        const QString color = page.highlightOf ? page.highlightOf(verse.number) : QString();
        if (!color.isEmpty() && isPlainCssColor(color))
            verseHtml = QStringLiteral("<span style='background-color: ") + color
                + QStringLiteral("; color: black;'>") + verseHtml + QStringLiteral("</span>");

        const QString number = QString::number(verse.number);
        html += verseOpen;
        html += QStringLiteral("<a href='v") + number
            + QStringLiteral("' style='color: #888; text-decoration: none; font-size: 0.8em;'>")
            + number + QStringLiteral(" </a>");
        html += verseHtml;
        html += QStringLiteral("</span> ");
    }
    html += QStringLiteral("</p>");

    html += QStringLiteral("<div style='margin-top: 50px; border-top: 1px solid ") + rule
        + QStringLiteral("; padding-top: 30px;'>");
    html += QStringLiteral("<table width='100%'><tr>");
    html += QStringLiteral("<td width='50%' align='center'>");
    if (page.chapter > 1)
        html += navigationLink(QStringLiteral("prev"), link, QStringLiteral("&larr; Previous Chapter"));
    html += QStringLiteral("</td>");
    html += QStringLiteral("<td width='50%' align='center'>");
    if (page.chapter < page.chapterCount)
        html += navigationLink(QStringLiteral("next"), link, QStringLiteral("Next Chapter &rarr;"));
    html += QStringLiteral("</td>");
    html += QStringLiteral("</tr></table>");
    html += QStringLiteral("</div></body></html>");
    return html;
}

void BibleReader::displayChapter(const QString& translation, int book, int chapter,
                                 const QString& highlightText)
{
    BibleTranslation* bible = BibleManager::instance()->getTranslation(translation);
    if (!bible)
        return;
    m_translation = bible->name;
    m_book = book;
    m_chapter = chapter;
    renderPage(*bible, book, chapter, highlightText);
}

bool BibleReader::renderPage(const BibleTranslation& translation, int book, int chapter,
                             const QString& highlightText)
{
    const Book* shownBook = nullptr;
    for (const Book& b : translation.books) {
        if (b.number == book) {
            shownBook = &b;
            break;
        }
    }
    if (!shownBook)
        return false;
    const Chapter* shownChapter = nullptr;
    for (const Chapter& c : shownBook->chapters) {
        if (c.number == chapter) {
            shownChapter = &c;
            break;
        }
    }
    if (!shownChapter)
        return false;

    const QString bookName = shownBook->name;
    NoteManager* notes = NoteManager::instance();

    ChapterPage page;
    page.bookName = bookName;
    page.chapter = shownChapter->number;
    page.chapterCount = static_cast<int>(shownBook->chapters.size());
    page.verses = shownChapter->verses;
    page.chapterNote = notes->getNote(bookName, chapter, 0);
    page.highlightOf = [notes, &bookName, chapter](int verse) {
        return notes->getHighlight(bookName, chapter, verse);
    };
    page.fontSize = m_fontSize;
    page.theme = m_theme;
    page.searchText = highlightText;

    m_verseTexts.clear();
    m_verseTexts.reserve(shownChapter->verses.size());
    for (const Verse& verse : shownChapter->verses)
        m_verseTexts.append(verse.text);

    const QString html = chapterHtml(page);

    m_rendering = true;
    m_bookName = bookName;
    m_shownTranslation = translation.name;
    m_shownBook = book;
    m_shownChapter = chapter;
    if (m_annotations) {
        loadChapterNote(bookName, chapter, page.chapterNote);
        // The editor is a tab page: showing it while another tab is current
        // would lay it over that tab.
        QWidget* current = m_sideTabs->currentWidget();
        if (current == m_notesEditor)
            m_notesEditor->show();
        else if (current == m_wordStudy)
            m_wordStudy->showReference(book, chapter);
        else if (current == m_commentary)
            m_commentary->showReference(book, chapter);
    } else {
        m_notesEditor->hide();
    }
    m_chapterView->setHtml(html);
    m_rendering = false;
    return true;
}

void BibleReader::loadChapterNote(const QString& bookName, int chapter, const QString& note)
{
    const bool sameChapter = m_notesBook == bookName && m_notesChapter == chapter;
    m_notesBook = bookName;
    m_notesChapter = chapter;
    // Leaves the cursor and undo history alone when nothing changed.
    if (sameChapter && m_notesEditor->toPlainText() == note)
        return;
    const QSignalBlocker noSave(m_notesEditor);
    m_notesEditor->setPlainText(note);
}

void BibleReader::rerender()
{
    if (m_translation.isEmpty())
        return;
    BibleManager* bibles = BibleManager::instance();
    if (BibleTranslation* bible = bibles->getTranslation(m_translation))
        if (renderPage(*bible, m_book, m_chapter, QString()))
            return;
    // The position asked for last is not in its translation: refresh the page
    // still on screen, so a changed highlight or theme shows there.
    if (m_shownTranslation.isEmpty())
        return;
    if (BibleTranslation* bible = bibles->getTranslation(m_shownTranslation))
        renderPage(*bible, m_shownBook, m_shownChapter, QString());
}

void BibleReader::refreshAnnotations()
{
    if (m_translation.isEmpty() || m_notesEditor->hasFocus())
        return;
    const int scroll = m_chapterView->verticalScrollBar()->value();
    rerender();
    m_chapterView->verticalScrollBar()->setValue(scroll);
}

QString BibleReader::currentText() const
{
    return m_chapterView->toPlainText();
}
