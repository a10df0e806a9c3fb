/*
 * Reads one Strong's dictionary entry into its fields. parseLexiconEntry walks the tokens of
 * tokenizeMarkup with a stack of sinks, one per open element, and sends each text run to the sink
 * on top; with nothing open, that sink is the description. Only a start tag met while text goes to
 * the description can choose a new sink. Lemma, transliteration and pronunciation are each taken
 * from their first matching element only. headwordField and descriptionText then tidy the
 * collected text.
 */
#include "lexiconentry.h"

#include "markuptokenizer.h"
#include "strongsnumber.h"

#include <QList>
#include <QRegularExpression>

namespace {

// Nowhere discards text; it holds the "writing" spelling and everything nested in it.
enum class Sink { Description, Lemma, Xlit, Pronounce, Nowhere };

// Two forms of a word stand side by side separated by a run of blanks
// ("אהב    אהב"); the Hebrew pronunciations mark the first form with braces
// ("{aw-hab'} aw-habe'").
QString headwordField(QString text)
{
    // Example: "{aw-hab'} aw-habe'" first becomes "{aw-hab'}, aw-habe'"; once the braces are
    // removed it reads "aw-hab', aw-habe'".
    static const QRegularExpression bracedForm(QStringLiteral("\\}\\s+(?=\\S)"));
    // Two or more blanks in a row become ", "; a single space is kept. Trimming first keeps a
    // leading or trailing gap from turning into a comma.
    static const QRegularExpression wideGap(QStringLiteral("\\s{2,}"));
    text = text.trimmed();
    text.replace(bracedForm, QStringLiteral("}, "));
    text.remove(u'{');
    text.remove(u'}');
    text.replace(wideGap, QStringLiteral(", "));
    return text.simplified();
}

QString descriptionText(QString text)
{
    text.remove(u'{');
    text.remove(u'}');
    return text.simplified();
}

} // namespace

LexiconEntry parseLexiconEntry(QChar prefix, const QString& key, const QString& body)
{
    LexiconEntry entry;
    entry.number = StrongsNumber::normalise(QString(prefix) + key.trimmed());
    // A key that does not normalise to a number yields an entry whose fields are all empty.
    if (entry.number.isEmpty())
        return entry;

    QString lemma, xlit, pronounce, description;
    bool haveLemma = false, haveXlit = false, havePronounce = false;
    QList<Sink> stack;

    auto sinkNow = [&] { return stack.isEmpty() ? Sink::Description : stack.last(); };
    auto textFor = [&](Sink sink) -> QString* {
        switch (sink) {
        case Sink::Lemma: return &lemma;
        case Sink::Xlit: return &xlit;
        case Sink::Pronounce: return &pronounce;
        case Sink::Description: return &description;
        case Sink::Nowhere: return nullptr;
        }
        return nullptr;
    };

    QList<MarkupToken> tokens = tokenizeMarkup(body);
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const MarkupToken& t = tokens.at(i);
        switch (t.kind) {
        case MarkupToken::Text:
            if (QString* out = textFor(sinkNow()))
                *out += t.text;
            break;
        case MarkupToken::StartTag: {
            // A nested element inherits its parent's sink unless it picks a new one, so text
            // inside a child of the lemma still goes to the lemma, and text under a Nowhere
            // element is dropped.
            Sink sink = sinkNow();
            if (sink == Sink::Description) {
                const QString type = t.attribute(QStringLiteral("type"));
                if (t.name == QLatin1String("orth") && type == QLatin1String("writing")) {
                    sink = Sink::Nowhere;
                } else if (t.name == QLatin1String("orth") && type.isEmpty() && !haveLemma) {
                    sink = Sink::Lemma;
                    haveLemma = true;
                } else if (t.name == QLatin1String("orth") && type == QLatin1String("trans") && !haveXlit) {
                    sink = Sink::Xlit;
                    haveXlit = true;
                } else if (t.name == QLatin1String("pron") && !havePronounce) {
                    sink = Sink::Pronounce;
                    havePronounce = true;
                } else if (t.name == QLatin1String("ref") && i + 2 < tokens.size()
                           && tokens.at(i + 1).kind == MarkupToken::Text
                           && tokens.at(i + 2).kind == MarkupToken::EndTag) {
                    // Cross references read "G0104": written as the lexicon's own numbers.
                    const QString number = StrongsNumber::normalise(tokens.at(i + 1).text);
                    if (!number.isEmpty())
                        tokens[i + 1].text = number;
                }
            }
            // Every start tag pushes a sink, even an unchanged one, so each end tag pops the sink
            // of its own element.
            stack.append(sink);
            break;
        }
        case MarkupToken::EndTag:
            if (!stack.isEmpty())
                stack.removeLast();
            break;
        case MarkupToken::EmptyTag:
            // An empty tag becomes a space, so words on either side do not join; descriptionText
            // and headwordField later collapse repeated spaces.
            if (QString* out = textFor(sinkNow()))
                *out += u' ';
            break;
        }
    }

    entry.lemma = headwordField(lemma);
    entry.xlit = headwordField(xlit);
    entry.pronounce = headwordField(pronounce);
    entry.description = descriptionText(description);
    return entry;
}
