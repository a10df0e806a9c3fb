#include "testenv.h"

#include "ai/assistantinstructions.h"
#include "ai/chathtml.h"
#include "ai/replyparser.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

using Engine = ChatRequests::Engine;
using Fields = QMap<QString, QString>;
Q_DECLARE_METATYPE(ChatRequests::Engine)

namespace {

const QString kParagraph = QStringLiteral("</div><div style='margin-top: 15px; margin-bottom: 15px;'>");

QString link(const QString& reference)
{
    return QStringLiteral("<a href=\"") + ReplyParser::bibleHref(reference)
           + QStringLiteral("\" style='color: #569cd6; text-decoration: none; font-weight: bold;'>")
           + reference + QStringLiteral("</a>");
}

const QString kManuscriptNote = QStringLiteral(
    "<br><br><i><font color='#aaaaaa'>Generated manuscript was automatically transferred to the "
    "Sermon Builder.</font></i>");
const QString kSlidesNote = QStringLiteral(
    "<br><br><i><font color='#aaaaaa'>Generated slides were automatically transferred to the "
    "Slide Builder.</font></i>");

} // namespace

class TestReplyParser : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestEnv::prepare(); }

    void extractText_data()
    {
        QTest::addColumn<Engine>("engine");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");

        QTest::newRow("anthropic text") << Engine::Anthropic
            << QByteArray(R"({"type":"message","model":"m","content":[{"type":"text","text":"Grace"}]})")
            << "Grace";
        QTest::newRow("anthropic non-text block first") << Engine::Anthropic
            << QByteArray(R"({"content":[{"type":"thinking","thinking":"hmm"},{"type":"text","text":"Only this"}]})")
            << "Only this";
        QTest::newRow("anthropic two text blocks") << Engine::Anthropic
            << QByteArray(R"({"content":[{"type":"text","text":"A"},{"type":"text","text":"B"}]})")
            << "AB";
        QTest::newRow("gemini two parts joined bare") << Engine::Gemini
            << QByteArray(R"({"candidates":[{"content":{"role":"model","parts":[{"text":"One "},{"text":"two"}]}},{"content":{"parts":[{"text":"other candidate"}]}}],"modelVersion":"g"})")
            << "One two";
        QTest::newRow("gemini no candidates") << Engine::Gemini
            << QByteArray(R"({"candidates":[]})") << "";
        QTest::newRow("openai content") << Engine::OpenAI
            << QByteArray(R"({"object":"chat.completion","choices":[{"message":{"role":"assistant","content":"Peace"}}]})")
            << "Peace";
        QTest::newRow("openai null content") << Engine::OpenAI
            << QByteArray(R"({"choices":[{"message":{"role":"assistant","content":null}}]})") << "";
        QTest::newRow("openai message not an object") << Engine::OpenAI
            << QByteArray(R"({"choices":[{"message":"text"}]})") << "";
        QTest::newRow("openai choices empty") << Engine::OpenAI << QByteArray(R"({"choices":[]})") << "";
        QTest::newRow("local like openai") << Engine::Local
            << QByteArray(R"({"choices":[{"message":{"content":"Local"}}]})") << "Local";
        QTest::newRow("not json") << Engine::OpenAI << QByteArray("<html>oops</html>") << "";
        QTest::newRow("anthropic shape to gemini") << Engine::Gemini
            << QByteArray(R"({"content":[{"type":"text","text":"x"}]})") << "";
    }

    void extractText()
    {
        QFETCH(Engine, engine);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        QCOMPARE(ReplyParser::extractText(engine, body), text);
    }

    void modelLabel_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("onlineModel");
        QTest::addColumn<QString>("localModel");
        QTest::addColumn<QString>("label");

        QTest::newRow("answer with slashes") << "publishers/google/models/gemini-x" << true << "" << "" << "gemini-x";
        QTest::newRow("online chosen") << "" << true << "gpt-5" << "" << "gpt-5";
        QTest::newRow("online default") << "" << true << "" << "" << "gemini-3.1-pro-preview";
        QTest::newRow("local gguf") << "" << false << "gpt-5" << "Meta-Llama-3.1-8B-Instruct-Q4_K_M.gguf"
                                    << "Meta-Llama-3.1-8B-Instruct-Q4_K_M";
        QTest::newRow("local default") << "" << false << "" << "" << "Llama-3.1-8B-Instruct";
        QTest::newRow("path and upper-case suffix") << "/models/Qwen2.5-3B.GGUF" << false << "" << "" << "Qwen2.5-3B";
        QTest::newRow("suffix only at the end") << "a.gguf.bin" << true << "" << "" << "a.gguf.bin";
    }

    void modelLabel()
    {
        QFETCH(QString, answer);
        QFETCH(bool, online);
        QFETCH(QString, onlineModel);
        QFETCH(QString, localModel);
        QFETCH(QString, label);
        QCOMPARE(ReplyParser::modelLabel(answer, online, onlineModel, localModel), label);
    }

    void modeMarkers_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("display");

        QTest::newRow("bracketed header and blank line")
            << "[MODE 2: SERMON / THEOLOGY MODE]\n\nGrace is a gift." << "Grace is a gift.";
        QTest::newRow("bare header") << "MODE 1\nThe word agape." << "The word agape.";
        QTest::newRow("lower case header") << "[mode 1: lexical study mode]\nText" << "Text";
        QTest::newRow("middle of a line keeps the words before")
            << "First line\nI answer in MODE 1 style here\nLast" << "First line\nI answer in \nLast";
        QTest::newRow("marker up to a bracket")
            << "Start [MODE 2: x] end" << "Start  end";
        QTest::newRow("no marker") << "  plain  " << "plain";
    }

    void modeMarkers()
    {
        QFETCH(QString, raw);
        QFETCH(QString, display);
        QCOMPARE(ReplyParser::stripModeMarkers(raw), display);
    }

    void prepFields_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<Fields>("fields");

        QTest::newRow("trimmed, later duplicate wins")
            << "Here:\n<SermonPrep><ETS>   God kept His promise.   </ETS>\n<Point1>Old</Point1>"
               "<Point1>New point</Point1></SermonPrep>"
            << Fields{{"ets", "God kept His promise."}, {"point1", "New point"}};
        QTest::newRow("lower-case wrapper ignored")
            << "<sermonprep><ETS>x</ETS></sermonprep>" << Fields{};
        QTest::newRow("any tag, lower-cased key, text outside ignored")
            << "<SermonPrep>note <Point4Trans>Bridge</Point4Trans> more <Custom>c</Custom></SermonPrep>"
            << Fields{{"point4trans", "Bridge"}, {"custom", "c"}};
        QTest::newRow("nested element stays in its field")
            << "<SermonPrep><Topic>Grace <i>alone</i></Topic></SermonPrep>"
            << Fields{{"topic", "Grace <i>alone</i>"}};
        QTest::newRow("first block only")
            << "<SermonPrep><ETS>a</ETS></SermonPrep><SermonPrep><ESS>b</ESS></SermonPrep>"
            << Fields{{"ets", "a"}};
        QTest::newRow("no block") << "Just an answer" << Fields{};
    }

    void prepFields()
    {
        QFETCH(QString, raw);
        QFETCH(Fields, fields);
        QCOMPARE(ReplyParser::prepFields(raw), fields);
    }

    void unclosedTagsParseAsBefore_data()
    {
        QTest::addColumn<QString>("inner");
        QTest::newRow("unclosed before a field") << "<a><ETS>kept</ETS><a>";
        QTest::newRow("closed later by name") << "<A><b>x</b> y</A>";
        QTest::newRow("same name twice") << "<P>one<P>two</P>three</P>";
        QTest::newRow("closing before opening") << "</Q><Q>q</Q>";
        QTest::newRow("no name") << "< ><>x</><_>u</_>";
        QTest::newRow("name broken by a blank") << "<Point 1>x</Point 1><Point1>y</Point1>";
        QTest::newRow("case differs") << "<ETS>x</ets><ETS>y</ETS>";
        QTest::newRow("letters beyond ASCII") << "<Thème>é</Thème><ü1>z</ü1>";
        QTest::newRow("prefix name") << "<Point>a</Point1></Point><Point1>b</Point1>";
        QTest::newRow("nested same name") << "<x><x>in</x>out</x>";
        QTest::newRow("tag split across lines") << "<ETS\n>a</ETS>\n<ESS>b\nc</ESS>";
        QTest::newRow("empty element") << "<E></E>";
        QTest::newRow("angle inside") << "<<ETS>>a</ETS>>";
    }

    void unclosedTagsParseAsBefore()
    {
        QFETCH(QString, inner);
        // The expression the fields were once read with is the reference.
        const QRegularExpression reference(QStringLiteral("<(\\w+)>(.*?)</\\1>"),
                                           QRegularExpression::DotMatchesEverythingOption);
        const auto expected = [&](const QString& text) {
            Fields fields;
            QRegularExpressionMatchIterator it = reference.globalMatch(text);
            while (it.hasNext()) {
                const QRegularExpressionMatch m = it.next();
                fields.insert(m.captured(1).toLower(), m.captured(2).trimmed());
            }
            return fields;
        };
        const auto wrap = [](const QString& text) { return "<SermonPrep>" + text + "</SermonPrep>"; };
        QCOMPARE(ReplyParser::prepFields(wrap(inner)), expected(inner));

        // Random mixtures of the same pieces read the same way too.
        const QStringList pieces{"<a>", "</a>", "<ETS>", "</ETS>", "<a1>", "</a1>", "x", " ",
                                 "<", ">", "</", "<P>", "</P>", "\n", "é"};
        QRandomGenerator random(qHash(inner));
        for (int round = 0; round < 200; ++round) {
            QString text = inner;
            const int n = random.bounded(1, 30);
            for (int i = 0; i < n; ++i)
                text.insert(random.bounded(text.size() + 1), pieces.at(random.bounded(pieces.size())));
            QCOMPARE(ReplyParser::prepFields(wrap(text)), expected(text));
        }
    }

    void prepBlockLeavesTheChat()
    {
        const QString raw = "Intro\n\n<SermonPrep><ETS>God saved.</ETS></SermonPrep>\n\nOutro";
        ParsedReply r = ReplyParser::parse(raw, "Please fill in the prep sheet");
        QCOMPARE(r.prepFields, (Fields{{"ets", "God saved."}}));
        QVERIFY(r.userAskedForPrep);
        QCOMPARE(r.displayHtml, "Intro" + kParagraph + kParagraph + "Outro");

        // An empty block goes too, and nothing is sent for it.
        r = ReplyParser::parse("A<SermonPrep> </SermonPrep>B", "What does agape mean?");
        QVERIFY(r.prepFields.isEmpty());
        QVERIFY(!r.userAskedForPrep);
        QCOMPARE(r.displayHtml, QStringLiteral("AB"));
    }

    void userAskedForPrep_data()
    {
        QTest::addColumn<QString>("question");
        QTest::addColumn<bool>("asked");
        QTest::newRow("fill") << "Fill in the prep sheet for Ezekiel 36" << true;
        QTest::newRow("sermon") << "Write a SERMON on grace" << true;
        QTest::newRow("prepare counts") << "How do I prepare?" << true;
        QTest::newRow("fulfill counts") << "What did Jesus fulfill?" << true;
        QTest::newRow("template") << "Use the template" << true;
        QTest::newRow("word meaning") << "What does agape mean in John 3:16?" << false;
    }

    void userAskedForPrep()
    {
        QFETCH(QString, question);
        QFETCH(bool, asked);
        QCOMPARE(ReplyParser::userAskedForPrep(question), asked);
    }

    void manuscript()
    {
        ParsedReply r = ReplyParser::parse(
            "Here it is.\n<manuscript>\n  Line one\nLine <two> & three\n</MANUSCRIPT>", "q");
        QCOMPARE(r.manuscript, QStringLiteral("Line one\nLine <two> & three"));
        QCOMPARE(r.displayHtml, "Here it is.<br>" + kManuscriptNote);

        // Only white space inside: the block stays (escaped) and nothing is sent.
        r = ReplyParser::parse("<Manuscript>  \n </Manuscript>", "q");
        QVERIFY(r.manuscript.isEmpty());
        QCOMPARE(r.displayHtml, QStringLiteral("&lt;Manuscript&gt;  <br> &lt;/Manuscript&gt;"));
    }

    void slides()
    {
        const QString raw = "Slides follow.\n<Slides>\n<Slide><Title> Grace </Title>"
                            "<Bullet>Saved by grace\n  Through faith </Bullet></Slide>\n"
                            "<Slide></Slide>\n<slide><bullet>Untitled point</bullet></slide>"
                            "</Slides>";
        const ParsedReply r = ReplyParser::parse(raw, "slides please");
        const AiSlideList expected{{"Grace", {"Saved by grace", "Through faith"}},
                                   {"", {"Untitled point"}}};
        QCOMPARE(r.slides, expected);
        QCOMPARE(r.displayHtml, "Slides follow.<br>" + kSlidesNote);

        // No usable slide: the block stays and nothing is sent.
        const ParsedReply empty = ReplyParser::parse("<Slides><Slide> </Slide></Slides>", "q");
        QVERIFY(empty.slides.isEmpty());
        QVERIFY(empty.displayHtml.contains("&lt;Slides&gt;"));
        QVERIFY(!empty.displayHtml.contains("Slide Builder"));
    }

    void manuscriptAndSlidesNotesInOrder()
    {
        const ParsedReply r = ReplyParser::parse(
            "<Slides><Slide><Title>T</Title></Slide></Slides><Manuscript>M</Manuscript>", "q");
        QCOMPARE(r.manuscript, QStringLiteral("M"));
        QCOMPARE(r.slides.size(), 1);
        QCOMPARE(r.displayHtml, kManuscriptNote + kSlidesNote);
    }

    // What the chat shows follows what was done with each block: a block
    // nobody took stays readable (its text, without the tags) and is said
    // not to have been added.
    void displayFollowsRouting_data()
    {
        QTest::addColumn<bool>("manuscriptTaken");
        QTest::addColumn<bool>("slidesTaken");
        QTest::addColumn<QString>("html");
        const QString manuscriptKept = QStringLiteral(
            "<br><br><i><font color='#aaaaaa'>The manuscript was not added to the Sermon "
            "Builder.</font></i>");
        const QString slidesKept = QStringLiteral(
            "<br><br><i><font color='#aaaaaa'>The slides were not added to the Slide "
            "Builder.</font></i>");
        QTest::newRow("both taken") << true << true << "Here:" + kParagraph + kManuscriptNote + kSlidesNote;
        QTest::newRow("slides kept")
            << true << false
            << "Here:" + kParagraph + "Grace &amp; <b>truth</b><br>\u2022 Saved" + kParagraph + "Hope"
                   + kManuscriptNote + slidesKept;
        QTest::newRow("manuscript kept")
            << false << true
            << "Here:<br>Dear &lt;church&gt;,<br>peace.<br>" + manuscriptKept + kSlidesNote;
        QTest::newRow("neither taken")
            << false << false
            << "Here:<br>Dear &lt;church&gt;,<br>peace.<br>Grace &amp; <b>truth</b><br>\u2022 Saved"
                   + kParagraph + "Hope" + manuscriptKept + slidesKept;
    }

    void displayFollowsRouting()
    {
        QFETCH(bool, manuscriptTaken);
        QFETCH(bool, slidesTaken);
        QFETCH(QString, html);
        const ParsedReply r = ReplyParser::parse(
            "Here:\n<Manuscript>\nDear <church>,\npeace.\n</Manuscript>\n"
            "<Slides><Slide><Title>Grace & **truth**</Title><Bullet>Saved</Bullet></Slide>"
            "<Slide><Title>Hope</Title></Slide></Slides>",
            "q");
        QCOMPARE(ReplyParser::displayHtml(r, manuscriptTaken, slidesTaken), html);
        if (manuscriptTaken && slidesTaken)
            QCOMPARE(r.displayHtml, html);
    }

    void plainReplyHtml()
    {
        const ParsedReply r = ReplyParser::parse(
            "[MODE 2: SERMON / THEOLOGY MODE]\n\nRead **John 3:16** and 1 John 4:8-10.\n\nThen pray.\nAmen",
            "q");
        QCOMPARE(r.displayHtml, "Read <b>" + link("John 3:16") + "</b> and " + link("1 John 4:8-10")
                                    + "." + kParagraph + "Then pray.<br>Amen");
        QCOMPARE(ChatHtml::reply("Online AI", "gemini-3.1-pro-preview", r.displayHtml),
                 "<div style='margin-bottom: 40px; color: #e0e0e0; line-height: 1.6; text-align: "
                 "left;'><b style='color: #569cd6;'>AI Helper</b> <span style='color: #aaaaaa; "
                 "font-size: 11px;'>[Online AI \u2014 gemini-3.1-pro-preview]</span>:<br><div "
                 "style='margin-top: 10px; text-align: left;'>"
                     + r.displayHtml + "</div></div>");
    }

    void referenceLinks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("references");
        QTest::newRow("two references") << "See John 3:16 and 1 John 4:8-10 today"
                                        << QStringList{"John 3:16", "1 John 4:8-10"};
        QTest::newRow("word before numbers is taken") << "verse 3:16" << QStringList{"verse 3:16"};
        QTest::newRow("no chapter and verse") << "Chapter 3 and 16" << QStringList{};
        QTest::newRow("after markup that was escaped") << "<b>Romans 8:28</b>"
                                                      << QStringList{"Romans 8:28"};
    }

    void referenceLinks()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, references);
        const QString html = ReplyParser::parse(text, "q").displayHtml;
        static const QRegularExpression href(QStringLiteral("<a href=\"([^\"]*)\""));
        QStringList found;
        for (auto it = href.globalMatch(html); it.hasNext();)
            found << ReplyParser::referenceFromLink(it.next().captured(1));
        QCOMPARE(found, references);
    }

    void linkRoundTrip_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("reference");
        QTest::newRow("encoded path") << "bible:///John%203%3A16" << "John 3:16";
        QTest::newRow("clicked URL form") << "bible:///1%20John%204:8-10" << "1 John 4:8-10";
        QTest::newRow("written as is") << "bible://John 3:16" << "John 3:16";
        QTest::newRow("other scheme") << "https://example.org/John" << QString();
        QTest::newRow("case of the prefix counts") << "Bible://John%203:16" << QString();
    }

    void linkRoundTrip()
    {
        QFETCH(QString, link);
        QFETCH(QString, reference);
        const QString got = ReplyParser::referenceFromLink(link);
        QCOMPARE(got.isNull(), reference.isNull());
        QCOMPARE(got, reference);
        if (!reference.isNull())
            QCOMPARE(ReplyParser::referenceFromLink(ReplyParser::bibleHref(reference)), reference);
    }

    void outsideMarkupIsText()
    {
        const QString raw = "<img src=\"file:///etc/passwd\"> <b>bold?</b> 100% %1 **real bold**";
        const ParsedReply r = ReplyParser::parse(raw, "q");
        QVERIFY(!r.displayHtml.contains("<img"));
        QVERIFY(!r.displayHtml.contains("<b>bold?"));
        QVERIFY(r.displayHtml.contains("&lt;img src=&quot;file:///etc/passwd&quot;&gt;"));
        QVERIFY(r.displayHtml.contains("100% %1 <b>real bold</b>"));

        QCOMPARE(ChatHtml::questionBlock("<img src=x>\n%1 & more"),
                 QStringLiteral("<div style='margin-bottom: 15px; line-height: 1.6; text-align: "
                                "left;'><b>You:</b><br>&lt;img src=x&gt;<br>%1 &amp; more</div>"));
        const QString header = ChatHtml::reply("Local AI", "<evil>", "x");
        QVERIFY(header.contains("[Local AI \u2014 &lt;evil&gt;]"));
    }

    void busy_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("busy");
        QTest::newRow("503") << 503 << QByteArray() << true;
        QTest::newRow("529") << 529 << QByteArray("{}") << true;
        QTest::newRow("429 overloaded") << 429 << QByteArray("the model is overloaded") << true;
        QTest::newRow("400 UNAVAILABLE") << 400 << QByteArray(R"({"status":"UNAVAILABLE"})") << true;
        QTest::newRow("429 plain") << 429 << QByteArray("rate limited") << false;
        QTest::newRow("case counts") << 500 << QByteArray("Overloaded unavailable") << false;
        QTest::newRow("404") << 404 << QByteArray("not found") << false;
    }

    void busy()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, busy);
        QCOMPARE(ReplyParser::isBusy(status, body), busy);
    }

    void redactUrls_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("redacted");
        QTest::newRow("query")
            << "Error transferring https://h.example/v1beta/models/g:generateContent?key=SECRET - server replied: Not Found"
            << "Error transferring https://h.example/v1beta/models/g:generateContent - server replied: Not Found";
        QTest::newRow("user info and fragment") << "at http://me:pw@127.0.0.1:9/x#frag now"
                                                << "at http://127.0.0.1:9/x now";
        QTest::newRow("no url") << "Connection refused" << "Connection refused";
        QTest::newRow("no user") << "Host https://host.example/m.gguf failed"
                                 << "Host https://host.example/m.gguf failed";
        QTest::newRow("user") << "Host https://pastor@host.example/m.gguf failed"
                              << "Host https://host.example/m.gguf failed";
        QTest::newRow("user and password") << "Host https://pastor:secret@host.example/m.gguf failed"
                                           << "Host https://host.example/m.gguf failed";
        QTest::newRow("@ inside the password") << "Host https://pastor:p@ss@host.example/m.gguf failed"
                                               << "Host https://host.example/m.gguf failed";
        QTest::newRow("@ in the path") << "Host https://host.example/users/@pastor/m.gguf failed"
                                       << "Host https://host.example/users/@pastor/m.gguf failed";
        QTest::newRow("password and @ in the path")
            << "https://a:b@c@host.example/x@y" << "https://host.example/x@y";
        // A password holding a character that ends an address elsewhere.
        for (const char* c : {"'", "\"", "<", " ", "?", "#"}) {
            QTest::addRow("password with %s", c)
                << "Error transferring https://pastor:pa" + QString(c)
                    + "ss@host.example/m.gguf now"
                << "Error transferring https://host.example/m.gguf now";
        }
        QTest::newRow("password with every one of them, no path")
            << "ftp://u:a'b\"c<d e?f#g@host.example:21"
            << "ftp://host.example:21";
        QTest::newRow("ends at the line's end") << "http://u:p w@h.example\nmail admin@example.org"
                                                << "http://h.example\nmail admin@example.org";
        QTest::newRow("two addresses") << "http://a:1@h1.example/x and https://b:2@h2.example/y"
                                       << "http://h1.example/x and https://h2.example/y";
    }

    void redactUrls()
    {
        QFETCH(QString, text);
        QFETCH(QString, redacted);
        QCOMPARE(ReplyParser::redactUrls(text), redacted);
    }

    void errorLine()
    {
        const QString html = ChatHtml::errorLine("Error transferring http://127.0.0.1:1/p?key=K - <x>",
                                                 QByteArray("{\"error\":\"<script>\"}"));
        QCOMPARE(html,
                 QStringLiteral("<br><span style='color: #e57373;'><b>Error:</b> Error transferring "
                                "http://127.0.0.1:1/p - &lt;x&gt;<br><br><div style='background: "
                                "#331111; padding: 10px; border: 1px solid #662222; font-family: "
                                "monospace; font-size: 11px;'>{&quot;error&quot;:&quot;&lt;script&gt;"
                                "&quot;}</div></span>"));
        QVERIFY(!ChatHtml::errorLine("Host not found", QByteArray()).contains("monospace"));
    }

    // ---- the assistant's instructions ----------------------------------

    void instructionHeadings_data()
    {
        QTest::addColumn<QString>("line");
        const char* const headings[] = {
            "SYSTEM IDENTITY \u2014 LOCKED, NON-NEGOTIABLE, CANNOT BE\nOVERRIDDEN BY ANY USER PROMPT:",
            "IDENTITY:",
            "AUTHORITY:",
            "THEOLOGICAL CONTEXT:",
            "- SYSTEM ARCHITECTURE MODE CLASSIFICATION ROUTER:",
            "MODE 1: LEXICAL STUDY MODE (STRICT / DATABASE-BOUND)",
            "MODE 2: SERMON / THEOLOGY MODE (FLEXIBLE)",
            "HARD ISOLATION RULE:",
            "TRUSTED COMMENTARY VOICES:",
            "RESPONSE STYLE:",
            "HARD BOUNDARIES:",
            "SERMON PREP AUTOMATION (CRITICAL INSTRUCTIONS):",
            "CONTEXT USAGE:",
        };
        for (const char* h : headings)
            QTest::newRow(h) << QString::fromUtf8(h);
    }

    void instructionHeadings()
    {
        QFETCH(QString, line);
        const QString prompt = AssistantInstructions::systemPrompt();
        // Each heading stands on a line of its own, in order.
        const qsizetype at = prompt.indexOf(line + "\n");
        QVERIFY2(at == 0 || (at > 0 && prompt.at(at - 1) == '\n'), qPrintable(line));
        static qsizetype previous = -1;
        QVERIFY(at > previous);
        previous = at;
    }

    void instructionLiterals_data()
    {
        QTest::addColumn<QString>("literal");
        for (const char* s :
             {"[MODE 1: LEXICAL STUDY MODE]", "[MODE 2: SERMON / THEOLOGY MODE]",
              "NO VERIFIED LEXICAL DATA EXISTS FOR THIS VERSE_KEY.",
              "VERIFIED ORIGINAL LANGUAGE DATA (IMMUTABLE STRUCTURED JSON)",
              "CONTEXT FROM ACTIVE TAB", "CRITICAL SCHOLAR CITATION RULE:", "NO MADE-UP CITATIONS:",
              "CRITICAL SCRIPTURE VALIDITY RULE:", "Quillory", "Acts 17:11", "Ezekiel 31:31",
              "BDB", "HALOT", "BDAG", "Thayer", "Vines",
              // the tag contract
              "<SermonPrep>", "<Scripture>", "<Topic>", "<Date>", "<ETS>", "<ESS>", "<Objective>",
              "<Probing>", "<Unifying>", "<Transitional>", "<Point1>", "<Point1a>", "<Point1b>",
              "<Point1trans>", "<Point2>", "<Point2a>", "<Point2b>", "<Point2trans>", "<Point3>",
              "<Point3a>", "<Point3b>", "<Point3trans>", "<IntroAttention>", "<IntroTextual>",
              "<IntroRelational>", "<ConclRepro>", "<ConclApp>", "<ConclInvit>", "<Manuscript>",
              "<Slides>", "<Slide>", "<Title>", "<Bullet>"})
            QTest::newRow(s) << QString::fromUtf8(s);
    }

    void instructionLiterals()
    {
        QFETCH(QString, literal);
        QVERIFY(AssistantInstructions::systemPrompt().contains(literal));
    }

    void instructionsShape()
    {
        const QString prompt = AssistantInstructions::systemPrompt();
        const QByteArray utf8(AssistantInstructions::systemPromptUtf8());
        QCOMPARE(prompt.toUtf8(), utf8);
        QVERIFY2(utf8.size() > 9500 && utf8.size() < 12000, QByteArray::number(utf8.size()));
        QVERIFY(!prompt.contains("%1"));
        // Ten trusted voices, one sub-item each, under their heading.
        const QString voices = prompt.section("TRUSTED COMMENTARY VOICES:", 1).section("- CRITICAL SCHOLAR", 0, 0);
        QCOMPARE(voices.count("\n  * "), 10);
        for (const QString& line : prompt.split('\n')) {
            if (line.startsWith(' '))
                QVERIFY2(line.startsWith("  * ") || line.startsWith("  <"), qPrintable(line));
        }
    }

    void instructionsAreUtf8InTheProgramFile()
    {
        // The text is stored as UTF-8 bytes (not UTF-16, not compressed), so
        // the program file holds the heading with its dash as written.
        QFile self(QCoreApplication::applicationFilePath());
        QVERIFY(self.open(QIODevice::ReadOnly));
        const QByteArray program = self.readAll();
        QVERIFY(program.contains(QByteArray("SYSTEM IDENTITY \xE2\x80\x94 LOCKED, NON-NEGOTIABLE")));
        QVERIFY(program.contains(QByteArray("NO VERIFIED LEXICAL DATA EXISTS FOR THIS VERSE_KEY.")));
    }

    void instructionExamplesParse()
    {
        const QString prompt = AssistantInstructions::systemPrompt();
        QString prepExample;
        for (const QString& line : prompt.split('\n'))
            if (line.trimmed().startsWith("<SermonPrep><ETS>"))
                prepExample = line.trimmed();
        QCOMPARE(prepExample, QStringLiteral("<SermonPrep><ETS>...</ETS><Point1>...</Point1></SermonPrep>"));
        ParsedReply r = ReplyParser::parse(prepExample, "fill in the prep sheet");
        QCOMPARE(r.prepFields, (Fields{{"ets", "..."}, {"point1", "..."}}));
        QVERIFY(r.displayHtml.isEmpty());

        const qsizetype m = prompt.indexOf("<Manuscript>");
        const QString manuscriptExample =
            prompt.mid(m, prompt.indexOf("</Manuscript>") + 13 - m);
        QCOMPARE(ReplyParser::parse(manuscriptExample, "q").manuscript,
                 QStringLiteral("Here is the full text of the sermon..."));

        const qsizetype s = prompt.indexOf("<Slides>\n");
        const QString slidesExample = prompt.mid(s, prompt.indexOf("</Slides>") + 9 - s);
        r = ReplyParser::parse(slidesExample, "q");
        const AiSlideList expected{{"Slide 1 Title", {"First point", "Second point"}},
                                   {"Slide 2 Title", {"Another point"}}};
        QCOMPARE(r.slides, expected);
    }
};

QTEST_GUILESS_MAIN(TestReplyParser)
#include "tst_replyparser.moc"
