// Long module entries through the markup tokenizer and the verse renderer:
// hundreds of kilobytes of text, tens of thousands of tags, deep nesting,
// unclosed tags, stray "<" and "&". Each is checked for what it must give;
// work that grew with the square of the entry would not finish in the test's
// time.

#include "testenv.h"

#include "markuptokenizer.h"
#include "verserenderer.h"

#include <QtTest>

#include <algorithm>
#include <functional>

namespace {

// Length that the long texts reach: 256 × 1024 = 262,144 characters.
constexpr qsizetype kLong = 256 * 1024;
constexpr int kTags = 20000;

// `unit` written `count` times.
QString times(const QString& unit, qsizetype count)
{
    return unit.repeated(count);
}

// As many copies of `unit` as make about kLong characters.
qsizetype copiesFor(const QString& unit)
{
    // Integer division plus one, so the copies always add up to at least kLong. For "a < b " (6
    // characters) this gives 262,144 / 6 = 43,690, plus 1 makes 43,691 copies, or 262,146
    // characters.
    return kLong / unit.size() + 1;
}

// pieces(i) for i = 0 .. count-1, joined.
QString joined(int count, const std::function<QString(int)>& piece)
{
    // The pieces are appended in index order, so the rows can predict exactly where each number
    // falls.
    QString s;
    for (int i = 0; i < count; ++i)
        s += piece(i);
    return s;
}

// "&" is replaced first so that the "&" of the entities added for "<", ">" and '"' is not escaped
// a second time. An "&" that was already in s becomes "&amp;".
QString escaped(QString s)
{
    s.replace(u'&', QLatin1String("&amp;"));
    s.replace(u'<', QLatin1String("&lt;"));
    s.replace(u'>', QLatin1String("&gt;"));
    s.replace(u'"', QLatin1String("&quot;"));
    return s;
}

// The tokens written back as markup: text escaped, attribute values in
// double quotation marks.
QString described(const QList<MarkupToken>& tokens)
{
    // Markup that is already in this form comes back unchanged, which lets most rows use their
    // input as the expected string.
    QString s;
    for (const MarkupToken& t : tokens) {
        if (t.kind == MarkupToken::Text) {
            s += escaped(t.text);
            continue;
        }
        // Start tags and empty tags both open with "<". They differ only in how they close further
        // down.
        s += t.kind == MarkupToken::EndTag ? QLatin1String("</") : QLatin1String("<");
        s += t.name;
        // Attributes are written in the order the tokenizer keeps them, and duplicate names are
        // written out again. The 52,429-attribute row depends on both.
        for (const auto& a : t.attributes)
            s += u' ' + a.first + QLatin1String("=\"") + escaped(a.second) + u'"';
        s += t.kind == MarkupToken::EmptyTag ? QLatin1String("/>") : QLatin1String(">");
    }
    return s;
}

// Both ends are included, so "G", 1, 3 gives G1, G2, G3. A range with from greater than to gives
// an empty list.
QStringList numbered(const QString& prefix, int from, int to)
{
    QStringList list;
    for (int i = from; i <= to; ++i)
        list.append(prefix + QString::number(i));
    return list;
}

} // namespace

class TestLongEntries : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestEnv::prepare(); }

    void tokens_data();
    void tokens();
    void renderedVerse_data();
    void renderedVerse();
};

void TestLongEntries::tokens_data()
{
    QTest::addColumn<QString>("markup");
    // The expected tokens, written back by described(); "count" is the number of tokens.
    QTest::addColumn<QString>("expected");   // as described()
    QTest::addColumn<int>("count");

    {
        const QString words = joined(kTags, [](int i) {
            return QStringLiteral("<w lemma=\"strong:G%1\">word</w> ").arg(i);
        });
        // Each word gives four tokens: the start tag, "word", the end tag and the text " ". That
        // makes 20,000 × 4 = 80,000.
        QTest::newRow("20,000 word tags") << words << words << kTags * 4;
    }
    {
        const QString open = times(QStringLiteral("<hi type=\"italic\">a"), kTags);
        // Each unit gives a start tag and the text "a", so 40,000 tokens. The tokenizer adds no
        // end tags for elements left open.
        QTest::newRow("20,000 tags never closed") << open << open << kTags * 2;
    }
    {
        const QString nested = times(QStringLiteral("<div>"), kTags) + u'x' + times(QStringLiteral("</div>"), kTags);
        // 20,000 start tags, one text token "x" and 20,000 end tags make 40,001.
        QTest::newRow("nested 20,000 deep") << nested << nested << kTags * 2 + 1;
    }
    {
        const QString unit = QStringLiteral("a < b ");
        const QString text = times(unit, copiesFor(unit));
        // The whole input stays one text token. Its "<" signs come back escaped, because
        // described() escapes text.
        QTest::newRow("stray less-than signs, no greater-than sign") << text << escaped(text) << 1;
        // The stray signs still merge into one text token, and the closing "<lb/>" is read as an
        // empty tag.
        QTest::newRow("stray less-than signs before one tag")
            << text + QStringLiteral("<lb/>") << escaped(text) + QStringLiteral("<lb/>") << 2;
    }
    {
        // Every "<" reads as a tag up to the "1" before the ">", and fails there.
        const QString unit = QStringLiteral("<a b=");
        // The trailing "x 1>" belongs to the same single text token as everything before it.
        const QString text = times(unit, copiesFor(unit)) + QStringLiteral("x 1>");
        QTest::newRow("tags that fail at their end") << text << escaped(text) << 1;
        // Four tokens: the text up to and including the blank, the start tag w, "word", and the
        // end tag.
        QTest::newRow("tags that fail at their end, then a tag")
            << text + QStringLiteral(" <w lemma=\"strong:G1\">word</w>")
            << escaped(text) + QStringLiteral(" <w lemma=\"strong:G1\">word</w>") << 4;
    }
    {
        // The same without the "1": the first "<" is one tag with bare
        // values that hold the others.
        const qsizetype n = copiesFor(QStringLiteral(" b=<a"));
        // With n = 262,144 / 5 + 1 = 52,429 copies, each bare value "<a" comes back quoted and
        // escaped. The valueless "c" comes back as c="".
        QTest::newRow("one tag of 52,429 attributes")
            << QStringLiteral("<a") + times(QStringLiteral(" b=<a"), n) + QStringLiteral(" c>")
            << QStringLiteral("<a") + times(QStringLiteral(" b=\"&lt;a\""), n) + QStringLiteral(" c=\"\">") << 1;
    }
    {
        // Each reading runs through the quoted value up to the next "<"'s
        // quotation mark and fails after it; the last "<" opens a tag.
        const QString unit = QStringLiteral(" <a b='x");
        // The unit is 8 characters, so there are 32,769 copies and a final blank before the tag.
        const QString text = times(unit, copiesFor(unit)) + u' ';
        // The single quotation marks of d='y' are written back as double ones.
        QTest::newRow("failed readings with quoted values, then a tag")
            << text + QStringLiteral("<c d='y'>") << escaped(text) + QStringLiteral("<c d=\"y\">") << 2;
    }
    {
        // Only the well-formed entities decode: &amp;, &lt;, &#x3b1; and &#946;. An unknown name,
        // an "&" followed by a blank, "&#;" with no digits, and a code point above U+10FFFF all
        // stay as written.
        const QString unit = QStringLiteral("&amp;&lt;&#x3b1;&#946;&bogus; & x;&#;&#x110000;");
        const QString decoded = QStringLiteral("&<\u03b1\u03b2&bogus; & x;&#;&#x110000;");
        // The decoded pieces of every copy join into one text token, which is why the expected
        // count is 1.
        QTest::newRow("many entities") << times(unit, copiesFor(unit)) << escaped(times(decoded, copiesFor(unit)))
                                       << 1;
    }
    {
        const QString unit = QStringLiteral("fish & loaves ");
        const QString text = times(unit, copiesFor(unit));
        QTest::newRow("ampersands that start no entity") << text << escaped(text) << 1;
        // The single ";" at the very end must not turn the long span after some "&" into one
        // entity.
        QTest::newRow("ampersands before a far semicolon") << text + u';' << escaped(text) + u';' << 1;
    }
    {
        const QString unit = QStringLiteral("a<!-- note -->b");
        const qsizetype n = copiesFor(unit);
        // Comments are dropped, and the text on both sides joins into one token, giving "ab" once
        // per copy.
        QTest::newRow("comments between text") << times(unit, n) << times(QStringLiteral("ab"), n) << 1;
        // A comment that is never closed takes in the rest of the entry, tags included, so only
        // "text" is left.
        QTest::newRow("comment left open") << QStringLiteral("text<!-- ") + times(QStringLiteral("<a> "), n)
                                           << QStringLiteral("text") << 1;
    }
}

void TestLongEntries::tokens()
{
    QFETCH(QString, markup);
    QFETCH(QString, expected);
    QFETCH(int, count);
    const QList<MarkupToken> tokens = tokenizeMarkup(markup);
    // The count is compared first, so a wrong split is reported before the long string comparison.
    QCOMPARE(tokens.size(), count);
    QCOMPARE(described(tokens), expected);
}

void TestLongEntries::renderedVerse_data()
{
    QTest::addColumn<QString>("markup");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("tagged");
    // The Strong's numbers in the order they first appear, with no repeats.
    QTest::addColumn<QStringList>("strongs");

    // Each word is followed in the tagged form by its number in brackets. trimmed() drops the
    // blank that follows the last word.
    QTest::newRow("20,000 tagged words")
        << joined(kTags, [](int i) { return QStringLiteral("<w lemma=\"strong:G%1\">w</w> ").arg(i + 1); })
        << times(QStringLiteral("w "), kTags).trimmed()
        << joined(kTags, [](int i) { return QStringLiteral("w[G%1] ").arg(i + 1); }).trimmed()
        << numbered(QStringLiteral("G"), 1, kTags);
    // i % 10,000 gives each of H0 to H9999 twice. The strongs list keeps each one only once, in
    // first-seen order.
    QTest::newRow("20,000 tagged words, each number twice")
        << joined(kTags, [](int i) { return QStringLiteral("<w lemma=\"strong:H%1\">w</w> ").arg(i % (kTags / 2)); })
        << times(QStringLiteral("w "), kTags).trimmed()
        << joined(kTags, [](int i) { return QStringLiteral("w[H%1] ").arg(i % (kTags / 2)); }).trimmed()
        << numbered(QStringLiteral("H"), 0, kTags / 2 - 1);
    // The words' elements close all at once at the end of the line, the
    // innermost first; their numbers go after the last word.
    QTest::newRow("20,000 nested words closed by their line")
        << QStringLiteral("<l>") + joined(kTags, [](int i) { return QStringLiteral("<w lemma=\"strong:G%1\">a ").arg(i + 1); })
               + QStringLiteral("</l>end")
        << times(QStringLiteral("a "), kTags) + QStringLiteral("end")
        << times(QStringLiteral("a "), kTags - 1) + u'a'
               + joined(kTags, [](int i) { return QStringLiteral("[G%1]").arg(kTags - i); }) + QStringLiteral(" end")
        << [] {
               QStringList list = numbered(QStringLiteral("G"), 1, kTags);
               // The innermost word, G20000, is closed first, so the list runs from G20000 down to
               // G1.
               std::reverse(list.begin(), list.end());
               return list;
           }();
    // The 20,000 "</seg>" tags close nothing that is open and change nothing. Each w is closed at
    // once, so its number follows its own word.
    QTest::newRow("20,000 open elements, end tags of others")
        << joined(kTags, [](int i) { return QStringLiteral("<hi><w lemma=\"strong:G%1\">w</w> ").arg(i + 1); })
               + times(QStringLiteral("</seg>"), kTags) + times(QStringLiteral("</hi>"), kTags) + QStringLiteral("end")
        << times(QStringLiteral("w "), kTags) + QStringLiteral("end")
        << joined(kTags, [](int i) { return QStringLiteral("w[G%1] ").arg(i + 1); }) + QStringLiteral("end")
        << numbered(QStringLiteral("G"), 1, kTags);
    // Everything inside the note is left out of both forms, even with 20,000 hi elements inside it
    // left open.
    QTest::newRow("20,000 elements left open in a note")
        << QStringLiteral("before<note>") + times(QStringLiteral("<hi>x "), kTags) + QStringLiteral("</note>, after")
        << QStringLiteral("before, after") << QStringLiteral("before, after") << QStringList();
    // The quoted words are wrapped in one <r> element in the tagged form. The blank before "</q>"
    // ends up outside it, ahead of "b".
    QTest::newRow("words of Jesus nested 20,000 deep")
        << QStringLiteral("<q who=\"Jesus\">") + times(QStringLiteral("<seg>a "), kTags) + times(QStringLiteral("</seg>"), kTags)
               + QStringLiteral("</q> b")
        << times(QStringLiteral("a "), kTags) + u'b'
        << QStringLiteral("<r>") + times(QStringLiteral("a "), kTags).trimmed() + QStringLiteral("</r> b") << QStringList();
    // The blanks on both sides of each quote fall outside its <r> and merge with the blanks of "
    // and " into single spaces.
    QTest::newRow("words of Jesus with blanks, 20,000 times")
        << times(QStringLiteral("<q who=\"Jesus\"> word </q> and "), kTags)
        << times(QStringLiteral("word and "), kTags).trimmed()
        << times(QStringLiteral("<r>word</r> and "), kTags).trimmed() << QStringList();
    {
        // Numbers of untranslated words go in before the blanks that
        // precede them, however many there are.
        QTest::newRow("numbers after a long run of blanks")
            << QStringLiteral("word") + QString(kLong, u' ')
                   + joined(kTags, [](int i) { return QStringLiteral("<w lemma=\"strong:H%1\"/>").arg(i + 1); })
            << QStringLiteral("word")
            << QStringLiteral("word") + joined(kTags, [](int i) { return QStringLiteral("[H%1]").arg(i + 1); })
            << numbered(QStringLiteral("H"), 1, kTags);
        // The note is dropped, and the 262,144 blanks before the full stop go with it.
        QTest::newRow("long run of blanks after a note, then punctuation")
            << QStringLiteral("word<note>x</note>") + QString(kLong, u' ') + QStringLiteral(".")
            << QStringLiteral("word.") << QStringLiteral("word.") << QStringList();
        // Before punctuation only the spaces after the last no-break space go.
        QTest::newRow("long run of spaces and no-break spaces before a note, then punctuation")
            << QStringLiteral("word") + times(QStringLiteral(" \u00a0"), kLong / 2) + QStringLiteral(" <note>x</note>")
                   + QString(kLong, u' ') + QStringLiteral(".")
            << QStringLiteral("word .") << QStringLiteral("word .") << QStringList();
    }
    {
        const QString unit = QStringLiteral("a < b & c ");
        const QString text = times(unit, copiesFor(unit));
        // The stray signs stay as text in the plain form and come back escaped in the tagged form.
        // The trailing blank is trimmed from both.
        QTest::newRow("stray less-than signs and ampersands")
            << text << text.trimmed() << escaped(text).trimmed() << QStringList();
    }
    {
        const QString text = times(QStringLiteral("<a b="), copiesFor(QStringLiteral("<a b="))) + QStringLiteral("x 1>");
        // The failed tags stay, word for word, as text in both forms.
        QTest::newRow("tags that fail at their end") << text << text << escaped(text) << QStringList();
    }
    {
        // The "\nd" and "\nd*" markers are removed from both forms, leaving "the LORD said ".
        const QString unit = QStringLiteral("the \\nd LORD\\nd* said ");
        const qsizetype n = copiesFor(unit);
        QTest::newRow("character markers left in the text")
            << times(unit, n) << times(QStringLiteral("the LORD said "), n).trimmed()
            << times(QStringLiteral("the LORD said "), n).trimmed() << QStringList();
    }
    // The 262,144 leading zeros are stripped from both numbers. The morph value appears in the
    // tagged form as "[(H8804)]" but is not added to strongs.
    QTest::newRow("number padded with 256K zeros")
        << QStringLiteral("<w lemma=\"strong:G") + QString(kLong, u'0') + QStringLiteral("25\" morph=\"strongMorph:TH")
               + QString(kLong, u'0') + QStringLiteral("8804\">love</w>")
        << QStringLiteral("love") << QStringLiteral("love[G25][(H8804)]") << QStringList{"G25"};
    // Zeros followed by "!" or "x" make no number, so both attributes leave nothing behind.
    QTest::newRow("256K zeros that make no number")
        << QStringLiteral("<w lemma=\"strong:G") + QString(kLong, u'0') + QStringLiteral("!\" morph=\"strongMorph:TH")
               + QString(kLong, u'0') + QStringLiteral("x\">love</w>")
        << QStringLiteral("love") << QStringLiteral("love") << QStringList();
}

void TestLongEntries::renderedVerse()
{
    QFETCH(QString, markup);
    QFETCH(QString, plain);
    QFETCH(QString, tagged);
    QFETCH(QStringList, strongs);
    // A new renderer for each row, so no state carries over from the row before.
    VerseRenderer renderer;
    const RenderedVerse verse = renderer.render(markup);
    QCOMPARE(verse.plain, plain);
    QCOMPARE(verse.tagged, tagged);
    QCOMPARE(verse.strongs, strongs);
}

QTEST_GUILESS_MAIN(TestLongEntries)
#include "tst_longentries.moc"
