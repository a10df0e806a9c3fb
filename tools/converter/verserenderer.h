#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// What one verse entry of an OSIS Bible module becomes.
struct RenderedVerse {
    // Reading text: notes, section headings, speaker labels and pilcrows
    // left out, every other element reduced to its text, white space
    // collapsed. A canonical title (a psalm's) is part of the text: it
    // comes first, followed by one blank.
    QString plain;
    // That canonical title alone, as it stands at the start of plain; empty
    // when the verse has none.
    QString title;
    // The same words with the Strong's data of the word-study text: "[G26]"
    // after each tagged word, "[(H8804)]" for a Strong's morphology code,
    // "<r>" and "</r>" around the words of Jesus. Characters that would read
    // as markup are escaped (&amp; &lt; &gt;). A canonical title comes
    // first here too, with its Strong's data.
    QString tagged;
    // The verse's Strong's numbers, each once, in the order they first occur.
    QStringList strongs;
};

// Renders the verse entries of one module in order. Quotations of Jesus
// written as milestones may open in one verse and close in a later one, so
// the renderer remembers an open one between calls.
class VerseRenderer
{
public:
    RenderedVerse render(const QString& markup);

    // Forgets an open quotation (at the start of a book).
    void reset();

private:
    QSet<QString> m_openRedMilestones;
};
