/*
 * Builds an HTML manuscript and a plain-text summary of a sermon preparation sheet from a map of
 * field keys to entered text. There are three kinds, chosen by an integer: 1 for topical, 2 for
 * textual and anything else for expository. fieldKeys lists the keys each kind uses, and the
 * matching manuscript function reads the same keys from the map, so a key renamed in one place
 * must be renamed in the other. Manuscript values are HTML-escaped through html() before entering
 * the markup, while summary uses raw values because its output is plain text. Missing keys read as
 * empty strings, and outline points without a main line are left out.
 */
#include "prepmanuscript.h"

// The manuscripts are document content, written into the sermon as they
// stand; their colours belong to the document, not to the program's theme.
namespace {

// Every manuscript opens with kOpen and ends with kClose; kPointOpen and kBoxOpen are also closed
// with kClose, which keeps the divs balanced.
const QString kOpen = QStringLiteral("<div style='font-family: serif; line-height: 1.6;'>");
const QString kClose = QStringLiteral("</div>");
const QString kRule =
    QStringLiteral("<hr style='border: 0; border-top: 1px solid #eee; margin: 30px 0;'/>");
const QString kIntroduction = QStringLiteral("<h2 style='color: #2980b9;'>INTRODUCTION</h2>");
const QString kOutline = QStringLiteral("<h2 style='color: #2980b9;'>OUTLINE</h2>");
const QString kConclusion = QStringLiteral("<h2 style='color: #2980b9;'>CONCLUSION</h2>");
const QString kPointOpen = QStringLiteral("<div style='margin-bottom: 25px;'>");
const QString kBoxOpen = QStringLiteral(
    "<div style='background: #fdfefe; border: 1px solid #e5e8e8; padding: 15px; margin: 20px 0;'>");

enum class Kind { Expository, Topical, Textual };

// Any number other than 1 or 2, including 0 and negatives, counts as expository.
Kind kindOf(int kind)
{
    return kind == 1 ? Kind::Topical : kind == 2 ? Kind::Textual : Kind::Expository;
}

// Builds point keys: point(2) is "point2", and point(2, "trans") is "point2trans".
QString point(int n, const char* suffix = "")
{
    return QStringLiteral("point%1").arg(n) + QLatin1String(suffix);
}

// The raw value (for emptiness tests and the summaries).
QString raw(const QMap<QString, QString>& values, const QString& key)
{
    return values.value(key);
}

// The value as it goes into the markup.
QString html(const QMap<QString, QString>& values, const QString& key)
{
    return raw(values, key).toHtmlEscaped();
}

// A list area: one entry per line, each line on its own line of the page.
QString htmlLines(const QMap<QString, QString>& values, const QString& key)
{
    // Escaping comes first and the line breaks are swapped afterwards, so the inserted <br/> tags
    // stay markup while angle brackets typed in the field are escaped. Example: "John 3\nRom 5"
    // becomes "John 3<br/>Rom 5".
    return html(values, key).replace(QLatin1Char('\n'), QLatin1String("<br/>"));
}

// The topic is upper-cased before it is escaped, so the entities that escaping inserts, such as
// &amp;, keep their lower-case names.
QString heading(const QMap<QString, QString>& values)
{
    // No colour of its own: the heading takes the manuscript's text colour,
    // which follows the theme.
    return QStringLiteral("<h1 style='border-bottom: 2px solid #eee; padding-bottom: 10px;'>")
        + raw(values, QStringLiteral("topic")).toUpper().toHtmlEscaped() + QStringLiteral("</h1>");
}

// The label is inserted as markup and the value as given; every caller passes a literal label and
// a value already escaped by html().
QString labelled(const QString& label, const QString& value)
{
    return QStringLiteral("<p><b>") + label + QStringLiteral("</b> ") + value
        + QStringLiteral("</p>");
}

} // namespace

namespace PrepManuscript {

// The lists hold 31 keys for expository, 23 for topical and 20 for textual: expository and topical
// have four outline points, textual three.
QStringList fieldKeys(int kind)
{
    QStringList keys;
    switch (kindOf(kind)) {
    case Kind::Expository:
        keys << "scripture" << "topic" << "date" << "ets" << "ess" << "objective" << "probing"
             << "unifying" << "transitional";
        for (int n = 1; n <= 4; ++n)
            keys << point(n) << point(n, "a") << point(n, "b") << point(n, "trans");
        keys << "introattention" << "introtextual" << "introrelational" << "conclrepro"
             << "conclapp" << "conclinvit";
        break;
    case Kind::Topical:
        keys << "topic" << "lifeneed" << "bigidea" << "objective" << "scriptures";
        for (int n = 1; n <= 4; ++n)
            keys << point(n) << point(n, "passage") << point(n, "expo");
        keys << "introhook" << "introdilemma" << "introthesis" << "conclsummary" << "conclapp"
             << "conclgospel";
        break;
    case Kind::Textual:
        keys << "passage" << "topic" << "exeprop" << "homprop" << "keywords";
        for (int n = 1; n <= 3; ++n)
            keys << point(n) << point(n, "expo") << point(n, "app");
        keys << "introcontext" << "introorientation" << "introbridge" << "conclrecap"
             << "conclconfront" << "conclaspiration";
        break;
    }
    return keys;
}

// Every kind returns: the Expository case breaks out to the return below, which is also where any
// unknown number ends up through kindOf.
QString manuscript(int kind, const QMap<QString, QString>& values)
{
    switch (kindOf(kind)) {
    case Kind::Topical: return topicalManuscript(values);
    case Kind::Textual: return textualManuscript(values);
    case Kind::Expository: break;
    }
    return expositoryManuscript(values);
}

QString expositoryManuscript(const QMap<QString, QString>& v)
{
    QString out = kOpen + heading(v);
    // The passage and date line is always written, even with both fields empty, unlike the
    // optional parts further down.
    out += QStringLiteral("<p style='font-size: 14px; color: #7f8c8d;'><b>Passage:</b> ")
        + html(v, "scripture") + QStringLiteral(" | <b>Date:</b> ") + html(v, "date")
        + QStringLiteral("</p>");
    out += QStringLiteral("<p style='margin-top: 20px;'><b>ETS (Exegetical Theme):</b> ")
        + html(v, "ets") + QStringLiteral("</p>");
    out += labelled(QStringLiteral("ESS (Sermonic Summary):"), html(v, "ess"));
    out += kRule + kIntroduction;
    out += labelled(QStringLiteral("[Attention]"), html(v, "introattention"));
    out += labelled(QStringLiteral("[Textual]"), html(v, "introtextual"));
    out += labelled(QStringLiteral("[Relational]"), html(v, "introrelational"));
    // An empty field leaves no marks of its own: no pair of quotes for the
    // transitional sentence, no empty parentheses after the outline's title.
    if (!raw(v, "transitional").isEmpty())
        out +=
            QStringLiteral("<p style='text-align: center; font-style: italic; margin: 20px 0;'>\"")
            + html(v, "transitional") + QStringLiteral("\"</p>");
    // With an empty unifying field the heading is the same as kOutline; otherwise the unifying
    // text follows OUTLINE in parentheses.
    if (raw(v, "unifying").isEmpty())
        out += QStringLiteral("<h2 style='color: #2980b9;'>OUTLINE</h2>");
    else
        out += QStringLiteral("<h2 style='color: #2980b9;'>OUTLINE (") + html(v, "unifying")
            + QStringLiteral(")</h2>");
    // A point without its main text is skipped whole, even if its sub-points are filled. Numbering
    // keeps the field number, so filling only points 1 and 3 shows headings 1 and 3.
    for (int n = 1; n <= 4; ++n) {
        if (raw(v, point(n)).isEmpty())
            continue;
        out += kPointOpen;
        out += QStringLiteral("<h3 style='margin-bottom: 10px;'>") + QString::number(n)
            + QStringLiteral(". ") + html(v, point(n)) + QStringLiteral("</h3>");
        if (!raw(v, point(n, "a")).isEmpty())
            out += QStringLiteral("<p style='margin-left: 25px;'><b>A.</b> ")
                + html(v, point(n, "a")) + QStringLiteral("</p>");
        if (!raw(v, point(n, "b")).isEmpty())
            out += QStringLiteral("<p style='margin-left: 25px;'><b>B.</b> ")
                + html(v, point(n, "b")) + QStringLiteral("</p>");
        if (!raw(v, point(n, "trans")).isEmpty())
            out += QStringLiteral(
                       "<p style='margin-left: 25px; color: #7f8c8d; font-style: italic;'>"
                       "[Transition: ")
                + html(v, point(n, "trans")) + QStringLiteral("]</p>");
        out += kClose;
    }
    out += kConclusion;
    out += labelled(QStringLiteral("[Reproduction]"), html(v, "conclrepro"));
    out += labelled(QStringLiteral("[Application]"), html(v, "conclapp"));
    out += labelled(QStringLiteral("[Invitation]"), html(v, "conclinvit"));
    out += kClose;
    return out;
}

QString topicalManuscript(const QMap<QString, QString>& v)
{
    QString out = kOpen + heading(v);
    out += QStringLiteral(
               "<p style='font-size: 14px; color: #7f8c8d;'><b>Life Need / Central Question:</b> ")
        + html(v, "lifeneed") + QStringLiteral("</p>");
    out += labelled(QStringLiteral("The Big Idea (Proposition):"), html(v, "bigidea"));
    out += labelled(QStringLiteral("Objective:"), html(v, "objective"));
    // The scripture box is written even when the field is empty, holding only its label.
    out += kBoxOpen + QStringLiteral("<b>Key Scripture Passages:</b><br/>")
        + htmlLines(v, "scriptures") + kClose;
    out += kRule + kIntroduction;
    out += labelled(QStringLiteral("[Hook]"), html(v, "introhook"));
    out += labelled(QStringLiteral("[The Dilemma]"), html(v, "introdilemma"));
    out += labelled(QStringLiteral("[The Thesis]"), html(v, "introthesis"));
    out += kOutline;
    // As in the expository outline, a point without a main line is left out along with its passage
    // and exposition.
    for (int n = 1; n <= 4; ++n) {
        if (raw(v, point(n)).isEmpty())
            continue;
        out += kPointOpen;
        out += QStringLiteral("<h3 style='margin-bottom: 5px;'>") + QString::number(n)
            + QStringLiteral(". ") + html(v, point(n)) + QStringLiteral("</h3>");
        if (!raw(v, point(n, "passage")).isEmpty())
            out += QStringLiteral(
                       "<p style='margin-left: 25px; color: #7f8c8d; font-style: italic;'>"
                       "Scripture: ")
                + html(v, point(n, "passage")) + QStringLiteral("</p>");
        if (!raw(v, point(n, "expo")).isEmpty())
            out += QStringLiteral("<p style='margin-left: 25px;'>") + html(v, point(n, "expo"))
                + QStringLiteral("</p>");
        out += kClose;
    }
    out += kConclusion;
    out += labelled(QStringLiteral("[Summary of Truths]"), html(v, "conclsummary"));
    out += labelled(QStringLiteral("[Ultimate Application]"), html(v, "conclapp"));
    out += labelled(QStringLiteral("[Gospel Connection]"), html(v, "conclgospel"));
    out += kClose;
    return out;
}

QString textualManuscript(const QMap<QString, QString>& v)
{
    QString out = kOpen + heading(v);
    out += QStringLiteral("<p style='font-size: 14px; color: #7f8c8d;'><b>Key Passage:</b> ")
        + html(v, "passage") + QStringLiteral("</p>");
    out += labelled(QStringLiteral("Exegetical Proposition (Text's Big Idea):"),
                    html(v, "exeprop"));
    out += labelled(QStringLiteral("Homiletical Proposition (Sermon's Big Idea):"),
                    html(v, "homprop"));
    out += kBoxOpen + QStringLiteral("<b>Key Structural Keywords/Phrases:</b><br/>")
        + htmlLines(v, "keywords") + kClose;
    out += kRule + kIntroduction;
    out += labelled(QStringLiteral("[Contextual Setting]"), html(v, "introcontext"));
    out += labelled(QStringLiteral("[Textual Orientation]"), html(v, "introorientation"));
    out += labelled(QStringLiteral("[Relational Bridge]"), html(v, "introbridge"));
    out += kOutline;
    // Three points here, matching the three point keys fieldKeys lists for this kind; a point4
    // value in the map is not shown.
    for (int n = 1; n <= 3; ++n) {
        if (raw(v, point(n)).isEmpty())
            continue;
        out += kPointOpen;
        // Headed "Point n:" rather than "n.", so point2 appears as "Point 2: " followed by its
        // text.
        out += QStringLiteral("<h3 style='margin-bottom: 5px;'>Point ") + QString::number(n)
            + QStringLiteral(": ") + html(v, point(n)) + QStringLiteral("</h3>");
        if (!raw(v, point(n, "expo")).isEmpty())
            out += QStringLiteral("<p style='margin-left: 25px;'><b>Exposition:</b> ")
                + html(v, point(n, "expo")) + QStringLiteral("</p>");
        if (!raw(v, point(n, "app")).isEmpty())
            out += QStringLiteral("<p style='margin-left: 25px;'><b>Application:</b> ")
                + html(v, point(n, "app")) + QStringLiteral("</p>");
        out += kClose;
    }
    out += kConclusion;
    out += labelled(QStringLiteral("[Textual Recapitulation]"), html(v, "conclrecap"));
    out += labelled(QStringLiteral("[Personal Confrontation]"), html(v, "conclconfront"));
    out += labelled(QStringLiteral("[Closing Aspiration]"), html(v, "conclaspiration"));
    out += kClose;
    return out;
}

// Plain text built from raw values, so characters such as & and < come through as typed, and keys
// missing from the map print as empty after their labels.
QString summary(int kind, const QMap<QString, QString>& v)
{
    switch (kindOf(kind)) {
    case Kind::Topical:
        return QStringLiteral("SERMON PREP SHEET (TOPICAL)\n\nTopic: ") + raw(v, "topic")
            + QStringLiteral("\nLife Need: ") + raw(v, "lifeneed") + QStringLiteral("\nBig Idea: ")
            + raw(v, "bigidea");
    case Kind::Textual:
        return QStringLiteral("SERMON PREP SHEET (TEXTUAL)\n\nPassage: ") + raw(v, "passage")
            + QStringLiteral("\nTopic: ") + raw(v, "topic") + QStringLiteral("\nExe Proposition: ")
            + raw(v, "exeprop");
    case Kind::Expository: break;
    }
    return QStringLiteral("SERMON PREP SHEET (EXPOSITORY)\n\nScripture: ") + raw(v, "scripture")
        + QStringLiteral(" | Topic: ") + raw(v, "topic") + QStringLiteral("\nETS: ") + raw(v, "ets")
        + QStringLiteral("\nESS: ") + raw(v, "ess") + QStringLiteral("\nObjective: ")
        + raw(v, "objective") + QStringLiteral("\n");
}

} // namespace PrepManuscript
