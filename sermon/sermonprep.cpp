/*
 * Builds the preparation sheet of one of three kinds: a scrolling form of captioned single-line
 * fields and plain-text areas, each registered under a string key in m_lines or m_areas. Every
 * field reports changes through edited(); values() and filledValues() read the fields back into
 * key-value maps, which PrepManuscript turns into a manuscript or a summary, and updateFields()
 * writes such a map back in. setupUI() runs once from the constructor and must come before
 * applyTheme(), which styles the scroll area, form, header and outline label by a theme code
 * through Palette::fill. Pastes into the text areas are held back when the sheets' total text,
 * from setTextInUse() or the sheet's own count, would pass SermonFile::kMaxFieldChars.
 */
#include "sermonprep.h"

#include "core/formkeys.h"
#include "core/palette.h"
#include "core/prompts.h"
#include "sermon/prepmanuscript.h"
#include "sermon/sermonfile.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// Styles that stay the same in both themes.
const char* const kBigCaptionStyle = "font-weight: bold; color: {PrepCaption}; font-size: 14px;";
// The "{Name}" markers are placeholders that Palette::fill replaces with colours; these four are
// filled once through fixed().
const char* const kPointBoxStyle =
    "QGroupBox { font-weight: bold; border: 1px solid {PrepGroupBorder}; margin-top: 10px; "
    "padding-top: 20px; } QGroupBox::title { subcontrol-origin: margin; left: 10px; }";
const char* const kSectionBoxStyle =
    "QGroupBox { font-weight: bold; border: 1px solid {PrepGroupBorder}; padding-top: 15px; }";
const char* const kButtonStyle =
    "QPushButton { background-color: {PrepButton}; color: {PrepButtonText}; padding: 15px; "
    "font-size: 16px; font-weight: bold; border-radius: 5px; margin-top: 20px; } "
    "QPushButton:hover { background-color: {PrepButtonHover}; }";

// Themed styles.
const char* const kScrollStyle = "QScrollArea { border: none; background-color: {PrepBackground}; }";
// Joined with kLineStyle and kAreaStyle into the one sheet applyTheme() puts on the form widget.
const char* const kFormStyle = "QWidget { background-color: {PrepBackground}; color: {PrepText}; }";
const char* const kHeaderStyle =
    "font-size: 28px; font-weight: bold; color: {PrepHeading}; margin-bottom: 20px;";
const char* const kOutlineStyle = "font-size: 20px; font-weight: bold; margin-top: 20px; "
                                  "border-bottom: 2px solid {PrepOutlineBorder}; "
                                  "color: {PrepOutlineText};";
const char* const kLineStyle =
    "QLineEdit { background-color: {PrepFieldBackground}; color: {PrepFieldText}; border: 1px "
    "solid {PrepFieldBorder}; padding: 5px; border-radius: 4px; }";
const char* const kAreaStyle =
    "QTextEdit { background-color: {PrepFieldBackground}; color: {PrepFieldText}; border: 1px "
    "solid {PrepFieldBorder}; padding: 5px; border-radius: 4px; }";

QString fixed(const char* style)
{
    // Same in both themes: any code gives the one value.
    return Palette::fill(QString::fromLatin1(style), 1);
}

// Builds field keys of the outline: point(2) gives "point2", point(2, "trans") gives
// "point2trans".
QString point(int n, const char* suffix = "")
{
    return QStringLiteral("point%1").arg(n) + QLatin1String(suffix);
}

// A sheet's plain-text area: a paste is counted against what the sheets
// may hold before it goes in.
class PrepArea : public QTextEdit
{
public:
    // The sheet is both the Qt parent and the source of the text count; the layout later moves the
    // widget under the form.
    PrepArea(SermonPrep* sheet)
        : QTextEdit(sheet)
        , m_sheet(sheet)
    {
        FormKeys::formField(this);
    }

protected:
    // Drops as well as pastes reach this method; data with no text goes to the base class
    // unchecked.
    void insertFromMimeData(const QMimeData* source) override
    {
        // Replaced text is counted as staying: never too little.
        if (source && source->hasText()
            && m_sheet->textInUse() + source->text().size() > SermonFile::kMaxFieldChars) {
            Prompts::warning(this, QStringLiteral("Paste Too Large"),
                             QStringLiteral("The preparation sheets would hold more than 4 MiB "
                                            "of text."));
            // Returning here drops the whole paste; nothing of it is inserted.
            return;
        }
        QTextEdit::insertFromMimeData(source);
    }

private:
    SermonPrep* m_sheet;
};

} // namespace

// An empty function brings back the sheet's own count in textInUse().
void SermonPrep::setTextInUse(std::function<qint64()> inUse) { m_textInUse = std::move(inUse); }

qint64 SermonPrep::textInUse() const
{
    if (m_textInUse)
        return m_textInUse();
    // Keys are counted with their values, so a topic "Grace" adds 5 for "topic" and 5 for its
    // text, 10 in all; empty fields add nothing.
    qint64 total = 0;
    const QMap<QString, QString> filled = filledValues();
    for (auto it = filled.cbegin(); it != filled.cend(); ++it)
        total += it.key().size() + it.value().size();
    return total;
}

// The sheet's type is fixed here; no theme is applied until applyTheme() is called.
SermonPrep::SermonPrep(PrepType type, QWidget* parent)
    : QWidget(parent)
    , m_prepType(type)
{
    setupUI();
}

// The key is both the object name and the map key; QMap::insert keeps only the last widget under
// one key, so keys must differ within a sheet.
QLineEdit* SermonPrep::createField(const QString& key, const QString& placeholder)
{
    auto* field = new QLineEdit(this);
    field->setObjectName(key);
    field->setPlaceholderText(placeholder);
    m_lines.insert(key, field);
    // edited() fires for typed text and also for text set by updateFields() or clearFields().
    connect(field, &QLineEdit::textChanged, this, &SermonPrep::edited);
    return field;
}

// A non-positive maxHeight leaves the area free to grow.
QTextEdit* SermonPrep::createArea(const QString& key, const QString& placeholder, int maxHeight)
{
    auto* area = new PrepArea(this);
    area->setObjectName(key);
    // Plain-text areas: pasted rich text arrives as its text.
    area->setAcceptRichText(false);
    area->setPlaceholderText(placeholder);
    // The document's existing option is copied and only its direction changed, so its other
    // settings stay.
    area->document()->setDefaultTextOption([&] {
        QTextOption option = area->document()->defaultTextOption();
        option.setTextDirection(Qt::LeftToRight);
        return option;
    }());
    // Only the outline's point areas pass a height (80 or 60); the blocks and the introduction and
    // conclusion areas are left free.
    if (maxHeight > 0)
        area->setMaximumHeight(maxHeight);
    m_areas.insert(key, area);
    connect(area, &QTextEdit::textChanged, this, &SermonPrep::edited);
    return area;
}

QLabel* SermonPrep::caption(const QString& text)
{
    return new QLabel(text, this);
}

QLabel* SermonPrep::bigCaption(const QString& text)
{
    auto* label = new QLabel(text, this);
    label->setStyleSheet(fixed(kBigCaptionStyle));
    return label;
}

QGroupBox* SermonPrep::pointBox(const QString& title)
{
    auto* box = new QGroupBox(title, this);
    box->setStyleSheet(fixed(kPointBoxStyle));
    return box;
}

QGroupBox* SermonPrep::sectionBox(const QString& title)
{
    auto* box = new QGroupBox(title, this);
    // The lower-cased title becomes the object name: "introduction" and "conclusion".
    box->setObjectName(title.toLower());
    box->setStyleSheet(fixed(kSectionBoxStyle));
    return box;
}

void SermonPrep::addHeader(QVBoxLayout* form, const QString& text)
{
    // applyTheme() styles this label through the pointer, so every setup function must call
    // addHeader.
    m_headerLabel = new QLabel(text, this);
    m_headerLabel->setObjectName(QStringLiteral("headerLabel"));
    m_headerLabel->setAlignment(Qt::AlignCenter);
    form->addWidget(m_headerLabel);
}

void SermonPrep::addOutlineLabel(QVBoxLayout* form)
{
    // Like the header, this pointer is styled in applyTheme(); each of the three setups calls
    // addOutlineLabel.
    m_outlineLabel = new QLabel(QStringLiteral("OUTLINE"), this);
    m_outlineLabel->setObjectName(QStringLiteral("outlineLabel"));
    m_outlineLabel->setAlignment(Qt::AlignCenter);
    form->addWidget(m_outlineLabel);
}

void SermonPrep::addManuscriptButton(QVBoxLayout* form)
{
    m_manuscriptButton = new QPushButton(QStringLiteral("SEND TO SERMON BUILDER (Manuscript)"), this);
    m_manuscriptButton->setObjectName(QStringLiteral("manuscriptButton"));
    m_manuscriptButton->setStyleSheet(fixed(kButtonStyle));
    // The manuscript is built when the button is clicked, from the fields as they stand then.
    connect(m_manuscriptButton, &QPushButton::clicked, this,
            [this] { emit sendToManuscriptRequested(generateManuscript()); });
    form->addWidget(m_manuscriptButton);
}

void SermonPrep::addFieldRows(QVBoxLayout* form, std::initializer_list<Field> rows)
{
    // One grid row per field: caption in column 0, field in column 1; captions and placeholders
    // are read as UTF-8, keys as Latin-1.
    auto* grid = new QGridLayout;
    int r = 0;
    for (const Field& row : rows) {
        grid->addWidget(caption(QString::fromUtf8(row.caption)), r, 0);
        grid->addWidget(
            createField(QString::fromLatin1(row.key), QString::fromUtf8(row.placeholder)), r, 1);
        ++r;
    }
    form->addLayout(grid);
}

void SermonPrep::addIntroductionAndConclusion(QVBoxLayout* form,
                                              std::initializer_list<Field> introduction,
                                              std::initializer_list<Field> conclusion)
{
    auto* grid = new QGridLayout;
    // Each field becomes a caption above a text area with no height cap, stacked in the group box.
    auto fill = [this](QGroupBox* box, std::initializer_list<Field> fields) {
        auto* layout = new QVBoxLayout(box);
        for (const Field& field : fields) {
            layout->addWidget(caption(QString::fromUtf8(field.caption)));
            layout->addWidget(
                createArea(QString::fromLatin1(field.key), QString::fromUtf8(field.placeholder)));
        }
    };
    QGroupBox* intro = sectionBox(QStringLiteral("INTRODUCTION"));
    fill(intro, introduction);
    QGroupBox* concl = sectionBox(QStringLiteral("CONCLUSION"));
    fill(concl, conclusion);
    // Introduction in the left column, conclusion in the right, side by side in one row.
    grid->addWidget(intro, 0, 0);
    grid->addWidget(concl, 0, 1);
    form->addLayout(grid);
}

void SermonPrep::setupUI()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // A resizable scroll area lets the form widget widen with the sheet while still scrolling
    // vertically.
    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setObjectName(QStringLiteral("scrollArea"));
    m_scrollArea->setWidgetResizable(true);
    outer->addWidget(m_scrollArea);

    // The form widget has no parent until setWidget() below hands it to the scroll area.
    m_formWidget = new QWidget;
    m_formWidget->setObjectName(QStringLiteral("formWidget"));
    auto* form = new QVBoxLayout(m_formWidget);
    form->setContentsMargins(40, 40, 40, 40);
    form->setSpacing(20);

    // Any type that is neither Topical nor Textual gets the expository sheet.
    if (m_prepType == Topical)
        setupTopicalUI(form);
    else if (m_prepType == Textual)
        setupTextualUI(form);
    else
        setupExpositoryUI(form);

    // Fields were made with the sheet as parent; the scroll area's widget
    // takes them over through the layouts.
    m_scrollArea->setWidget(m_formWidget);
}

void SermonPrep::setupExpositoryUI(QVBoxLayout* form)
{
    addHeader(form, QStringLiteral("SERMON PREPARATION SHEET"));

    // Three caption-field pairs share one grid row, in columns 0 to 5.
    auto* top = new QGridLayout;
    top->addWidget(caption(QStringLiteral("Scripture:")), 0, 0);
    top->addWidget(createField(QStringLiteral("scripture"), QStringLiteral("e.g. John 3:1-16")), 0, 1);
    top->addWidget(caption(QStringLiteral("Topic:")), 0, 2);
    top->addWidget(createField(QStringLiteral("topic"), QStringLiteral("e.g. Salvation")), 0, 3);
    top->addWidget(caption(QStringLiteral("Date:")), 0, 4);
    top->addWidget(createField(QStringLiteral("date"), QStringLiteral("e.g. May 2026")), 0, 5);
    form->addLayout(top);

    const Field blocks[] = {
        {"ets", "ETS (Essence of the Text in a Sentence)",
         "Summarize the text in 15 words or less (past tense)..."},
        {"ess", "ESS (Essence of the Sermon in a Sentence)",
         "The proposition - the sermon in a nutshell (present/future tense)..."},
        {"objective", "OBJECTIVE", "Why am I preparing this sermon? (Action oriented)..."},
        {"probing", "PROBING QUESTION", "What do I want to accomplish? (What, Why, How?)..."},
    };
    // Each block gets a bold caption above an area with no height cap.
    for (const auto& block : blocks) {
        auto* pair = new QVBoxLayout;
        pair->addWidget(bigCaption(QString::fromUtf8(block.caption)));
        pair->addWidget(createArea(QString::fromLatin1(block.key), QString::fromUtf8(block.placeholder)));
        form->addLayout(pair);
    }

    auto* row = new QHBoxLayout;
    row->addWidget(caption(QStringLiteral("Unifying Word:")));
    row->addWidget(createField(QStringLiteral("unifying"), QStringLiteral("Plural noun")));
    row->addWidget(caption(QStringLiteral("Transitional:")));
    row->addWidget(createField(QStringLiteral("transitional"), QStringLiteral("Links intro to outline")));
    form->addLayout(row);

    addOutlineLabel(form);

    // Example: n = 3 makes keys "point3", "point3a", "point3b" and "point3trans"; the transition
    // is a single-line field, the others areas.
    for (int n = 1; n <= 4; ++n) {
        QGroupBox* box = pointBox(QStringLiteral("Main Point %1").arg(n));
        auto* layout = new QVBoxLayout(box);
        layout->addWidget(createArea(point(n), QStringLiteral("Main Point Statement..."), 80));
        layout->addWidget(caption(QStringLiteral("  A.")));
        layout->addWidget(createArea(point(n, "a"), QStringLiteral("Sub-point A..."), 60));
        layout->addWidget(caption(QStringLiteral("  B.")));
        layout->addWidget(createArea(point(n, "b"), QStringLiteral("Sub-point B..."), 60));
        layout->addWidget(caption(QStringLiteral("Transition:")));
        layout->addWidget(createField(point(n, "trans"), QStringLiteral("Links to next point...")));
        form->addWidget(box);
    }

    addIntroductionAndConclusion(form,
                                 {{"introattention", "I. Attention", "Attention Getting..."},
                                  {"introtextual", "II. Textual", "Textual Segment..."},
                                  {"introrelational", "III. Relational", "Relational Segment..."}},
                                 {{"conclrepro", "I. Reproduction", "Reproduction..."},
                                  {"conclapp", "II. Application", "Application..."},
                                  {"conclinvit", "III. Invitation", "Invitation..."}});

    addManuscriptButton(form);
}

void SermonPrep::setupTopicalUI(QVBoxLayout* form)
{
    addHeader(form, QStringLiteral("TOPICAL PREPARATION SHEET"));

    addFieldRows(
        form,
        {{"topic", "Topic / Central Theme:", "e.g. Anxiety"},
         {"lifeneed", "Central Question / Life Need:", "e.g. Experiencing peace in stress"},
         {"bigidea",
          "The Big Idea (Proposition):", "e.g. God's peace guards our hearts when we pray"},
         {"objective", "Objective:", "e.g. Trust God in anxious moments"}});

    form->addWidget(bigCaption(QStringLiteral("KEY SCRIPTURE PASSAGES")));
    form->addWidget(createArea(QStringLiteral("scriptures"),
                               QStringLiteral("List all key passages (one per line)...")));

    addOutlineLabel(form);

    // Four points, each with keys "pointN" and "pointNpassage" as fields and "pointNexpo" as an
    // area.
    for (int n = 1; n <= 4; ++n) {
        QGroupBox* box = pointBox(QStringLiteral("Point %1").arg(n));
        auto* layout = new QVBoxLayout(box);
        layout->addWidget(caption(QStringLiteral("Sub-theme / Truth:")));
        layout->addWidget(createField(point(n), QStringLiteral("Key Biblical Truth / Sub-theme...")));
        layout->addWidget(caption(QStringLiteral("Scripture Link:")));
        layout->addWidget(createField(point(n, "passage"), QStringLiteral("Bible Passage used...")));
        layout->addWidget(caption(QStringLiteral("Exposition / Notes:")));
        layout->addWidget(
            createArea(point(n, "expo"), QStringLiteral("Exposition & Application thoughts..."), 80));
        form->addWidget(box);
    }

    addIntroductionAndConclusion(
        form,
        {{"introhook", "I. Hook", "Attention Getting Hook..."},
         {"introdilemma", "II. Dilemma", "Worry/Life Dilemma Context..."},
         {"introthesis", "III. Thesis", "The Big Idea/Thesis Statement..."}},
        {{"conclsummary", "I. Summary", "Summary of Truths..."},
         {"conclapp", "II. Application", "Ultimate Application..."},
         {"conclgospel", "III. Gospel", "Gospel Connection..."}});

    addManuscriptButton(form);
}

void SermonPrep::setupTextualUI(QVBoxLayout* form)
{
    addHeader(form, QStringLiteral("TEXTUAL PREPARATION SHEET"));

    addFieldRows(form,
                 {{"passage", "Key Scripture Passage:", "e.g. Galatians 2:20"},
                  {"topic", "Topic / Focus:", "e.g. The Crucified Life"},
                  {"exeprop", "Exegetical Proposition:", "The Big Idea of the text..."},
                  {"homprop", "Homiletical Proposition:", "The Big Idea of the sermon..."}});

    form->addWidget(bigCaption(QStringLiteral("KEY STRUCTURAL WORDS / PHRASES")));
    form->addWidget(createArea(QStringLiteral("keywords"),
                               QStringLiteral("Extract key phrases from the verse (one per line)...")));

    addOutlineLabel(form);

    // The textual sheet has three points, not four: keys "pointN" as a field, "pointNexpo" and
    // "pointNapp" as areas.
    for (int n = 1; n <= 3; ++n) {
        QGroupBox* box = pointBox(QStringLiteral("Point %1 (Phrase)").arg(n));
        auto* layout = new QVBoxLayout(box);
        layout->addWidget(caption(QStringLiteral("Textual Clause:")));
        layout->addWidget(createField(point(n), QStringLiteral("Key structural phrase...")));
        layout->addWidget(caption(QStringLiteral("Exposition:")));
        layout->addWidget(createArea(point(n, "expo"), QStringLiteral("Exposition of phrase..."), 80));
        layout->addWidget(caption(QStringLiteral("Application:")));
        layout->addWidget(createArea(point(n, "app"), QStringLiteral("Application of phrase..."), 80));
        form->addWidget(box);
    }

    addIntroductionAndConclusion(
        form,
        {{"introcontext", "I. Context", "Contextual Setting of text..."},
         {"introorientation", "II. Orientation", "Textual Structure Orientation..."},
         {"introbridge", "III. Bridge", "Relational Bridge to hearer..."}},
        {{"conclrecap", "I. Recapitulation", "Textual Recapitulation..."},
         {"conclconfront", "II. Confrontation", "Personal Confrontation..."},
         {"conclaspiration", "III. Aspiration", "Closing Aspiration..."}});

    addManuscriptButton(form);
}

QMap<QString, QString> SermonPrep::values() const
{
    QMap<QString, QString> result;
    // Every field is included, empty ones as empty text; a key used by both a line and an area
    // would end with the area's text, since areas go in second.
    for (auto it = m_lines.begin(); it != m_lines.end(); ++it)
        result.insert(it.key(), it.value()->text());
    for (auto it = m_areas.begin(); it != m_areas.end(); ++it)
        result.insert(it.key(), it.value()->toPlainText());
    return result;
}

QString SermonPrep::generateManuscript() const
{
    // The sheet's own type picks which manuscript PrepManuscript builds.
    return PrepManuscript::manuscript(m_prepType, values());
}

QString SermonPrep::generateTopicalManuscript() const
{
    // Uses the topical form whatever type this sheet was built with.
    return PrepManuscript::topicalManuscript(values());
}

QString SermonPrep::generateTextualManuscript() const
{
    // Uses the textual form whatever type this sheet was built with.
    return PrepManuscript::textualManuscript(values());
}

QString SermonPrep::currentText() const
{
    return PrepManuscript::summary(m_prepType, values());
}

void SermonPrep::updateFields(const QMap<QString, QString>& fields)
{
    // Only keys PrepManuscript lists for this sheet's type are read; other entries of the map are
    // ignored.
    for (const QString& key : PrepManuscript::fieldKeys(m_prepType)) {
        const auto value = fields.constFind(key);
        // A key missing from the map leaves its field as it is rather than clearing it.
        if (value == fields.constEnd())
            continue;
        // value() gives a null pointer for an absent key, so a line is tried first, then an area,
        // and a key with neither is skipped.
        if (QLineEdit* line = m_lines.value(key))
            line->setText(value.value());
        else if (QTextEdit* area = m_areas.value(key))
            area->setPlainText(value.value());
    }
}

QMap<QString, QString> SermonPrep::filledValues() const
{
    QMap<QString, QString> result;
    for (auto it = m_lines.begin(); it != m_lines.end(); ++it) {
        if (!it.value()->text().isEmpty())
            result.insert(it.key(), it.value()->text());
    }
    for (auto it = m_areas.begin(); it != m_areas.end(); ++it) {
        // An area is tested through its document, so an area holding only a newline still counts
        // as filled.
        if (!it.value()->document()->isEmpty())
            result.insert(it.key(), it.value()->toPlainText());
    }
    return result;
}

void SermonPrep::clearFields()
{
    // Empty fields are not touched, so a clear changes only fields that held text.
    for (QLineEdit* line : std::as_const(m_lines)) {
        if (!line->text().isEmpty())
            line->clear();
    }
    for (QTextEdit* area : std::as_const(m_areas)) {
        if (!area->document()->isEmpty())
            area->clear();
    }
}

void SermonPrep::applyTheme(int theme)
{
    // The first call always applies, even for the theme code stored by default; later calls with
    // the same code do nothing.
    if (m_themeApplied && theme == m_theme)
        return;
    m_themeApplied = true;
    m_theme = theme;
    // The scroll area gets its own sheet, since the form widget's sheet does not reach its parent.
    m_scrollArea->setStyleSheet(Palette::fill(QString::fromLatin1(kScrollStyle), theme));
    // The fields take their look from the form's one sheet: a sheet per field
    // restyles the form thirty times over.
    m_formWidget->setStyleSheet(
        Palette::fill(QString::fromLatin1(kFormStyle) + QString::fromLatin1(kLineStyle)
                          + QString::fromLatin1(kAreaStyle),
                      theme));
    // The header and outline label are styled one by one because their looks differ from the
    // form's fields.
    m_headerLabel->setStyleSheet(Palette::fill(QString::fromLatin1(kHeaderStyle), theme));
    m_outlineLabel->setStyleSheet(Palette::fill(QString::fromLatin1(kOutlineStyle), theme));
}
