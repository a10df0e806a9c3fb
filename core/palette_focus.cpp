// The focus ring every styled control shows, and the hint ink of fields: the
// style sheets replace the style's own focus drawing and hint colour, so the
// palette puts both back.
#include "palette.h"

#include "core/readableink.h"
#include "core/theme.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QLineEdit>
#include <QMutex>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// ---- Colours in declarations

// Every colour a value names (a gradient names several), transparent ones
// left out; `transparent` is set when the value names a see-through colour.
QList<QColor> coloursIn(const QString& value, bool* transparent = nullptr)
{
    static const QRegularExpression token(QStringLiteral(
        "#[0-9a-fA-F]{3,8}\\b|rgba?\\([^)]*\\)|\\b(?:transparent|white|black|red|green|blue|"
        "yellow|gray|grey|orange|none)\\b"));
    QList<QColor> colours;
    QRegularExpressionMatchIterator it = token.globalMatch(value);
    while (it.hasNext()) {
        const QString t = it.next().captured(0);
        QColor c;
        if (t.startsWith(QLatin1String("rgb"))) {
            const QStringList parts =
                t.mid(t.indexOf(QLatin1Char('(')) + 1).chopped(1).split(QLatin1Char(','));
            if (parts.size() >= 3) {
                c = QColor(parts[0].trimmed().toInt(), parts[1].trimmed().toInt(),
                           parts[2].trimmed().toInt());
                if (parts.size() >= 4) {
                    const QString a = parts[3].trimmed();
                    const double alpha =
                        a.contains(QLatin1Char('.')) ? a.toDouble() : a.toInt() / 255.0;
                    c.setAlphaF(float(alpha));
                }
            }
        } else if (t == QLatin1String("none")) {
            if (transparent)
                *transparent = true;
            continue;
        } else {
            c = QColor::fromString(t);
        }
        if (!c.isValid())
            continue;
        if (c.alpha() < 255) {
            if (transparent)
                *transparent = true;
            continue;
        }
        colours << c;
    }
    return colours;
}

// ---- Rules

struct Declaration {
    QString property;
    QString value;
};

struct Rule {
    QStringList selectors;
    QList<Declaration> declarations;
};

// The sheet's rules; empty when it is not made of rules.
QList<Rule> rulesOf(const QString& sheet)
{
    QList<Rule> rules;
    qsizetype at = 0;
    while (at < sheet.size()) {
        const qsizetype open = sheet.indexOf(QLatin1Char('{'), at);
        if (open < 0)
            break;
        const qsizetype close = sheet.indexOf(QLatin1Char('}'), open);
        if (close < 0)
            break;
        Rule rule;
        for (const QString& s :
             sheet.mid(at, open - at).split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (!s.trimmed().isEmpty())
                rule.selectors << s.simplified();
        for (const QString& d : sheet.mid(open + 1, close - open - 1).split(QLatin1Char(';'))) {
            const qsizetype colon = d.indexOf(QLatin1Char(':'));
            if (colon <= 0)
                continue;
            rule.declarations.append(
                {d.left(colon).trimmed().toLower(), d.mid(colon + 1).trimmed()});
        }
        rules << rule;
        at = close + 1;
    }
    return rules;
}

// A selector in its parts: what it names without the states of its last
// part ("QWidget#page QPushButton#save"), the class of that part, its
// subcontrol ("::tab") and its states (":hover:!pressed").
struct Subject {
    QString key;
    QString type;
    QString subcontrol;
    QString states;
    QString ancestors;
};

Subject subjectOf(const QString& selector)
{
    Subject s;
    qsizetype split = selector.lastIndexOf(QLatin1Char(' '));
    const qsizetype child = selector.lastIndexOf(QLatin1Char('>'));
    split = std::max(split, child);
    s.ancestors = split < 0 ? QString() : selector.left(split + 1);
    QString last = split < 0 ? selector : selector.mid(split + 1);
    // States: every ":" not part of "::".
    QString head;
    for (qsizetype i = 0; i < last.size(); ++i) {
        if (last.at(i) == QLatin1Char(':')) {
            if (i + 1 < last.size() && last.at(i + 1) == QLatin1Char(':')) {
                qsizetype end = i + 2;
                while (end < last.size() && last.at(end) != QLatin1Char(':'))
                    ++end;
                s.subcontrol = last.mid(i, end - i);
                head += s.subcontrol;
                i = end - 1;
                continue;
            }
            s.states = last.mid(i);
            break;
        }
        head += last.at(i);
    }
    // Enabled is how a stop is met: its rules are its plain ones.
    s.states.remove(QLatin1String(":enabled"));
    s.key = s.ancestors + head;
    const QString compound = head.left(head.size() - s.subcontrol.size());
    static const QRegularExpression typeName(QStringLiteral("^([A-Za-z_]\\w*)"));
    const QRegularExpressionMatch m = typeName.match(compound);
    s.type = m.hasMatch() ? m.captured(1) : QString();
    return s;
}

bool isFocusableType(const QString& type)
{
    static const QStringList kTypes = {
        QStringLiteral("QPushButton"),      QStringLiteral("QToolButton"),
        QStringLiteral("QCheckBox"),        QStringLiteral("QRadioButton"),
        QStringLiteral("QAbstractButton"),  QStringLiteral("QLineEdit"),
        QStringLiteral("QTextEdit"),        QStringLiteral("QPlainTextEdit"),
        QStringLiteral("QTextBrowser"),     QStringLiteral("QAbstractSpinBox"),
        QStringLiteral("QSpinBox"),         QStringLiteral("QDoubleSpinBox"),
        QStringLiteral("QDateEdit"),        QStringLiteral("QTimeEdit"),
        QStringLiteral("QDateTimeEdit"),    QStringLiteral("QComboBox"),
        QStringLiteral("QFontComboBox"),    QStringLiteral("QAbstractItemView"),
        QStringLiteral("QListView"),        QStringLiteral("QListWidget"),
        QStringLiteral("QTreeView"),        QStringLiteral("QTreeWidget"),
        QStringLiteral("QTableView"),       QStringLiteral("QTableWidget"),
        QStringLiteral("QSlider"),          QStringLiteral("QDial"),
        QStringLiteral("QScrollArea"),      QStringLiteral("QAbstractScrollArea"),
        QStringLiteral("QPdfView"),         QStringLiteral("QGraphicsView"),
        QStringLiteral("QKeySequenceEdit"),
    };
    return kTypes.contains(type);
}

// The subjects that take the ring: a focusable control, or a tab bar's tabs.
// A combo box's pop-up shows its focus by its current entry.
bool takesRing(const Subject& s)
{
    if (s.ancestors.contains(QLatin1String("QComboBox")))
        return false;
    if (s.type == QLatin1String("QTabBar"))
        return s.subcontrol == QLatin1String("::tab");
    return s.subcontrol.isEmpty() && isFocusableType(s.type);
}

// ---- The box of a control: border widths and colours, padding

enum Side { Top, Right, Bottom, Left };

struct Box {
    std::array<int, 4> border{{0, 0, 0, 0}};
    std::array<bool, 4> styled{{false, false, false, false}}; // a style but none
    std::array<QList<QColor>, 4> borderColours;
    std::array<int, 4> padding{{0, 0, 0, 0}};
    QList<QColor> fill;
    bool transparent = false;
    bool borderStated = false; // else a border of an outer sheet may show
};

int pixels(const QString& token)
{
    static const QRegularExpression number(QStringLiteral("^(-?\\d+)(?:px)?$"));
    const QRegularExpressionMatch m = number.match(token.trimmed());
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// "a b c d" as CSS spreads one to four values over the sides.
std::array<QString, 4> spread(const QString& value)
{
    const QStringList v = value.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (v.isEmpty())
        return {};
    const QString top = v.value(0);
    const QString right = v.value(1, top);
    const QString bottom = v.value(2, top);
    const QString left = v.value(3, right);
    return {top, right, bottom, left};
}

const char* const kSideNames[] = {"top", "right", "bottom", "left"};

// A border shorthand's width, style and colour on one side.
void setBorder(Box& box, int side, const QString& value)
{
    // Colours may hold blanks (rgb(1, 2, 3)): take them out first.
    const QList<QColor> colours = coloursIn(value);
    int width = -1;
    bool none = false;
    bool style = false;
    static const QRegularExpression styles(
        QStringLiteral("\\b(solid|dashed|dotted|double|groove|ridge|inset|outset)\\b"));
    if (styles.match(value).hasMatch())
        style = true;
    for (const QString& token : value.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (token == QLatin1String("none") || token == QLatin1String("0"))
            none = true;
        const int px = pixels(token);
        if (px >= 0)
            width = px;
    }
    if (none || width == 0) {
        box.border[side] = 0;
        box.styled[side] = false;
        return;
    }
    if (width >= 0)
        box.border[side] = width;
    else if (style && box.border[side] == 0)
        box.border[side] = 3; // CSS's medium, as Qt draws it
    if (style)
        box.styled[side] = true;
    if (!colours.isEmpty())
        box.borderColours[side] = colours;
}

void apply(Box& box, const Declaration& d)
{
    const QString& p = d.property;
    if (p.startsWith(QLatin1String("border")) && !p.endsWith(QLatin1String("radius")))
        box.borderStated = true;
    if (p == QLatin1String("background") || p == QLatin1String("background-color")) {
        bool transparent = false;
        const QList<QColor> colours = coloursIn(d.value, &transparent);
        box.fill = colours;
        box.transparent = colours.isEmpty() && transparent;
        return;
    }
    if (p == QLatin1String("border")) {
        for (int side = 0; side < 4; ++side)
            setBorder(box, side, d.value);
        return;
    }
    if (p == QLatin1String("padding")) {
        const auto v = spread(d.value);
        for (int side = 0; side < 4; ++side)
            box.padding[side] = std::max(0, pixels(v[side]));
        return;
    }
    if (p == QLatin1String("border-width")) {
        const auto v = spread(d.value);
        for (int side = 0; side < 4; ++side)
            box.border[side] = std::max(0, pixels(v[side]));
        return;
    }
    if (p == QLatin1String("border-style")) {
        const auto v = spread(d.value);
        for (int side = 0; side < 4; ++side)
            box.styled[side] = v[side] != QLatin1String("none") && !v[side].isEmpty();
        return;
    }
    if (p == QLatin1String("border-color")) {
        const QList<QColor> colours = coloursIn(d.value);
        for (int side = 0; side < 4; ++side)
            box.borderColours[side] = colours;
        return;
    }
    for (int side = 0; side < 4; ++side) {
        const QString name = QLatin1String(kSideNames[side]);
        if (p == QLatin1String("padding-") + name) {
            box.padding[side] = std::max(0, pixels(d.value));
        } else if (p == QLatin1String("border-") + name) {
            setBorder(box, side, d.value);
        } else if (p == QLatin1String("border-") + name + QLatin1String("-width")) {
            box.border[side] = std::max(0, pixels(d.value));
        } else if (p == QLatin1String("border-") + name + QLatin1String("-color")) {
            box.borderColours[side] = coloursIn(d.value);
        } else if (p == QLatin1String("border-") + name + QLatin1String("-style")) {
            box.styled[side] = d.value.trimmed() != QLatin1String("none");
        }
    }
}

int borderOn(const Box& box, int side) { return box.styled[side] ? box.border[side] : 0; }

// The general surface of a sheet: its first rule for no control in
// particular that paints a background.
QList<QColor> surfaceOf(const QList<Rule>& rules, int theme)
{
    for (const Rule& rule : rules)
        for (const QString& selector : rule.selectors) {
            const Subject s = subjectOf(selector);
            if (!s.states.isEmpty() || !s.subcontrol.isEmpty() || isFocusableType(s.type)
                || s.type == QLatin1String("QTabBar") || s.type == QLatin1String("QLabel")
                || s.type.startsWith(QLatin1String("QMenu"))
                || s.type == QLatin1String("QScrollBar") || s.type == QLatin1String("QToolTip"))
                continue;
            Box box;
            for (const Declaration& d : rule.declarations)
                apply(box, d);
            if (!box.fill.isEmpty())
                return box.fill;
        }
    return {QColor(Palette::color(ColorRole::WindowBackground, theme))};
}

QString ringRule(const QString& selector, const Box& box, const QList<QColor>& surface,
                 QString* unfocused)
{
    const QList<QColor> fill = box.fill.isEmpty() ? surface : box.fill;
    QList<QColor> border;
    for (int side = 0; side < 4; ++side)
        if (borderOn(box, side) > 0)
            border += box.borderColours[side];
    const Palette::FocusRing ring = Palette::focusRing(fill, border);
    if (!box.borderStated && unfocused) {
        // A sheet around it (the window's) may give it a border the ring
        // would not read against: it carries the ring's width as a border
        // in its own fill instead.
        std::array<int, 4> pad{};
        for (int side = 0; side < 4; ++side)
            pad[side] = std::max(0, box.padding[side] - ring.width);
        const QString padding = QStringLiteral("padding: %1px %2px %3px %4px; }")
                                    .arg(pad[Top])
                                    .arg(pad[Right])
                                    .arg(pad[Bottom])
                                    .arg(pad[Left]);
        *unfocused =
            QStringLiteral("border: %1px solid %2; ").arg(ring.width).arg(fill.first().name())
            + padding.chopped(2);
        return selector
            + QStringLiteral(":focus { border: %1px solid %2; ")
                  .arg(ring.width)
                  .arg(ring.color.name())
            + padding;
    }
    std::array<int, 4> focusPadding{};
    std::array<int, 4> raise{{-1, -1, -1, -1}};
    bool raised = false;
    for (int side = 0; side < 4; ++side) {
        const int room = box.padding[side] + borderOn(box, side) - ring.width;
        if (room >= 0) {
            focusPadding[side] = room;
        } else {
            raise[side] = ring.width - borderOn(box, side);
            focusPadding[side] = 0;
            raised = true;
        }
    }
    if (raised && unfocused) {
        QString declarations;
        for (int side = 0; side < 4; ++side)
            if (raise[side] >= 0)
                declarations += QStringLiteral("padding-%1: %2px; ")
                                    .arg(QLatin1String(kSideNames[side]))
                                    .arg(raise[side]);
        *unfocused = declarations;
    }
    return selector
        + QStringLiteral(":focus { border: %1px solid %2; padding: %3px %4px %5px %6px; }")
              .arg(ring.width)
              .arg(ring.color.name())
              .arg(focusPadding[Top])
              .arg(focusPadding[Right])
              .arg(focusPadding[Bottom])
              .arg(focusPadding[Left]);
}

// ---- Which controls a sheet draws the focus of

// One part of a selector ("QPushButton#save", ".QLabel", "*") against a
// widget: its class (a class named with a dot only itself) and its name;
// attribute conditions are taken to hold.
bool compoundMatches(const QString& compound, const QWidget* widget)
{
    static const QRegularExpression parts(
        QStringLiteral("^(\\.)?([A-Za-z_][\\w-]*|\\*)?(?:#([\\w-]+))?"));
    const QRegularExpressionMatch m = parts.match(compound);
    if (!m.hasMatch())
        return false;
    const QString type = m.captured(2);
    if (!type.isEmpty() && type != QLatin1String("*")) {
        const QByteArray name = type.toLatin1();
        if (!m.captured(1).isEmpty()) {
            if (name != widget->metaObject()->className())
                return false;
        } else if (!widget->inherits(name.constData())) {
            return false;
        }
    }
    const QString id = m.captured(3);
    return id.isEmpty() || widget->objectName() == id;
}

// The ancestors a selector names before its last part, each met in turn
// going up from the widget's parent.
bool ancestorsMatch(const QString& ancestors, const QWidget* widget)
{
    QString spaced = ancestors;
    spaced.replace(QLatin1Char('>'), QLatin1Char(' '));
    const QStringList parts = spaced.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QWidget* at = widget->parentWidget();
    for (qsizetype i = parts.size() - 1; i >= 0; --i) {
        while (at && !compoundMatches(parts.at(i), at))
            at = at->parentWidget();
        if (!at)
            return false;
        at = at->parentWidget();
    }
    return true;
}

// The selectors of a sheet's focus rules, parsed once per sheet text.
const QList<Subject>& focusSubjectsOf(const QString& sheet)
{
    static QHash<QString, QList<Subject>> cache;
    auto hit = cache.find(sheet);
    if (hit != cache.end())
        return *hit;
    if (cache.size() > 500)
        cache.clear();
    QList<Subject> subjects;
    if (sheet.contains(QLatin1String(":focus")))
        for (const Rule& rule : rulesOf(sheet))
            for (const QString& selector : rule.selectors) {
                Subject s = subjectOf(selector);
                if (s.states.contains(QLatin1String(":focus"))
                    && !s.states.contains(QLatin1String(":!focus")))
                    subjects << s;
            }
    return *cache.insert(sheet, subjects);
}

// Sheets are filled again on every theme change and by every new tab: the
// rules found for a sheet are kept.
QMutex g_cacheLock;
QHash<QString, QString> g_cache;

} // namespace

namespace Palette {

FocusRing focusRing(const QList<QColor>& fill, const QList<QColor>& border)
{
    const std::array<ColorRole, 4> roles = {ColorRole::FocusRingOnDark, ColorRole::FocusRingOnLight,
                                            ColorRole::FocusRingOnAccent,
                                            ColorRole::FocusRingOnBright};
    const auto least = [](const QColor& ring, const QList<QColor>& colours) {
        double worst = 21;
        for (const QColor& c : colours)
            worst = std::min(worst, ReadableInk::contrast(ring, c));
        return worst;
    };
    QList<QColor> candidates;
    for (ColorRole role : roles)
        candidates << QColor(color(role, 1));
    for (const QColor& c : std::as_const(candidates))
        if (least(c, fill) >= 3.0 && least(c, border) >= 3.0)
            return {c, 2};
    // None reads against both: of those reading against the fill, the one
    // best against the border, wider.
    QColor best;
    double bestBorder = -1;
    double bestFill = -1;
    for (const QColor& c : std::as_const(candidates)) {
        const double onFill = least(c, fill);
        if (onFill >= 3.0 && least(c, border) > bestBorder) {
            best = c;
            bestBorder = least(c, border);
        }
    }
    if (!best.isValid()) // a gradient no ring reads on: the best on the fill
        for (const QColor& c : std::as_const(candidates))
            if (least(c, fill) > bestFill) {
                best = c;
                bestFill = least(c, fill);
            }
    return {best, 3};
}

bool sheetDrawsFocus(const QWidget* control)
{
    if (!control || !control->testAttribute(Qt::WA_StyleSheet))
        return false;
    const auto names = [control](const QString& sheet) {
        if (sheet.isEmpty())
            return false;
        for (const Subject& s : focusSubjectsOf(sheet)) {
            const QString head = s.key.mid(s.ancestors.size());
            if (compoundMatches(head, control) && ancestorsMatch(s.ancestors, control))
                return true;
        }
        return false;
    };
    for (const QWidget* w = control; w; w = w->parentWidget())
        if (names(w->styleSheet()))
            return true;
    return qApp && names(qApp->styleSheet());
}

QString withFocusRules(const QString& sheet, int theme)
{
    if (!sheet.contains(QLatin1Char('{')) || sheet.contains(QLatin1Char('<')))
        return sheet;
    const QString cacheKey = QString::number(theme) + QLatin1Char(':') + sheet;
    {
        QMutexLocker lock(&g_cacheLock);
        const auto hit = g_cache.constFind(cacheKey);
        if (hit != g_cache.constEnd())
            return *hit;
    }
    const QList<Rule> rules = rulesOf(sheet);
    // The controls the sheet styles, in the order first named, and the
    // states each is styled in.
    QStringList keys;
    QHash<QString, bool> hasFocusRule;
    QHash<QString, bool> hasPlainRule; // styled in every state, not only some
    QHash<QString, bool> isTab;
    for (const Rule& rule : rules)
        for (const QString& selector : rule.selectors) {
            const Subject s = subjectOf(selector);
            if (!takesRing(s))
                continue;
            if (!keys.contains(s.key))
                keys << s.key;
            if (s.states.contains(QLatin1String(":focus")))
                hasFocusRule[s.key] = true;
            if (s.states.isEmpty())
                hasPlainRule[s.key] = true;
            isTab[s.key] = s.type == QLatin1String("QTabBar");
        }
    QString added;
    QList<QColor> surface;
    for (const QString& key : std::as_const(keys)) {
        // Styled only in some state (a checked tool button): the style draws
        // it, and its focus, otherwise.
        if (hasFocusRule.value(key) || !hasPlainRule.value(key))
            continue;
        if (surface.isEmpty())
            surface = surfaceOf(rules, theme);
        // The box in a state: the plain rules, then those of that state.
        const auto boxIn = [&rules, &key](const QString& state, bool* stated) {
            Box box;
            QStringList wanted{QString()};
            if (!state.isEmpty())
                wanted << state;
            for (const QString& w : std::as_const(wanted))
                for (const Rule& rule : rules)
                    for (const QString& selector : rule.selectors) {
                        const Subject s = subjectOf(selector);
                        if (s.key != key || s.states != w)
                            continue;
                        if (!w.isEmpty() && stated)
                            *stated = true;
                        for (const Declaration& d : rule.declarations)
                            apply(box, d);
                    }
            return box;
        };
        if (isTab.value(key)) {
            // The tab bar takes the focus as a whole: its current tab shows it.
            const Box box = boxIn(QStringLiteral(":selected"), nullptr);
            added += ringRule(key + QStringLiteral(":selected"), box, surface, nullptr);
            continue;
        }
        QString unfocused;
        const Box box = boxIn(QString(), nullptr);
        const QString rule = ringRule(key, box, surface, &unfocused);
        if (!unfocused.isEmpty())
            added += key + QStringLiteral(" { ") + unfocused + QStringLiteral("}");
        added += rule;
        // A checked control keeps its own fill: its ring reads on that.
        bool checkedStyled = false;
        const Box checked = boxIn(QStringLiteral(":checked"), &checkedStyled);
        if (checkedStyled)
            added += ringRule(key + QStringLiteral(":checked"), checked, surface, nullptr);
    }
    const QString result = added.isEmpty() ? sheet : sheet + QLatin1Char(' ') + added;
    QMutexLocker lock(&g_cacheLock);
    if (g_cache.size() > 4000)
        g_cache.clear();
    g_cache.insert(cacheKey, result);
    return result;
}

QColor hintInk(const QColor& text, const QColor& base)
{
    const auto moved = [&base](const QColor& from, int percent) {
        const auto channel = [percent](int a, int b) {
            return int(std::lround(a + (b - a) * percent / 100.0));
        };
        return QColor(channel(from.red(), base.red()), channel(from.green(), base.green()),
                      channel(from.blue(), base.blue()));
    };
    const auto furthest = [&](const QColor& from) {
        QColor found;
        for (int percent = 5; percent <= 50; percent += 5) {
            const QColor c = moved(from, percent);
            if (ReadableInk::contrast(c, base) >= ReadableInk::kMinContrast && c != text)
                found = c;
        }
        return found;
    };
    const QColor fromText = furthest(text.toRgb());
    if (fromText.isValid())
        return fromText;
    const double luminance = [&base] {
        const auto channel = [](double c) {
            return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(base.redF()) + 0.7152 * channel(base.greenF())
            + 0.0722 * channel(base.blueF());
    }();
    const QColor neutral = luminance > 0.18 ? QColor(Qt::black) : QColor(Qt::white);
    const QColor fromNeutral = furthest(neutral);
    if (fromNeutral.isValid())
        return fromNeutral;
    return neutral;
}

} // namespace Palette

// ---- The hint ink of every field

namespace {

// What a field is drawn on: its base, or where it is see-through, the first
// surface behind it that paints.
QColor drawnOn(const QWidget* field)
{
    QColor base = field->palette().color(QPalette::Base);
    for (const QWidget* w = field->parentWidget(); base.alpha() < 255 && w; w = w->parentWidget()) {
        const QColor behind = w->palette().color(QPalette::Window);
        if (behind.alpha() == 255
            && (w->autoFillBackground() || w->testAttribute(Qt::WA_StyledBackground)
                || !w->parentWidget()))
            base = ReadableInk::over(base, behind);
    }
    if (base.alpha() < 255)
        base = ReadableInk::over(base, field->palette().color(QPalette::Window));
    return base;
}

class HintInkFilter : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A style sheet sets the field's colours as it polishes it, or later
        // through its palette: each time the ink follows.
        if ((event->type() == QEvent::Polish || event->type() == QEvent::StyleChange
             || event->type() == QEvent::PaletteChange)
            && watched->isWidgetType())
            setInk(static_cast<QWidget*>(watched));
        return false;
    }

private:
    static void setInk(QWidget* widget)
    {
        QWidget* field = nullptr;
        if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QTextEdit*>(widget)
            || qobject_cast<QPlainTextEdit*>(widget))
            field = widget;
        else if (auto* box = qobject_cast<QComboBox*>(widget); box && box->isEditable())
            field = widget;
        if (!field)
            return;
        const QColor ink = Palette::hintInk(field->palette().color(QPalette::Text), drawnOn(field));
        for (QWidget* w : {field,
                           static_cast<QWidget*>(qobject_cast<QComboBox*>(field)
                                                     ? qobject_cast<QComboBox*>(field)->lineEdit()
                                                     : nullptr)}) {
            if (!w || w->palette().color(QPalette::PlaceholderText) == ink)
                continue;
            QPalette p = w->palette();
            for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                p.setColor(group, QPalette::PlaceholderText, ink);
            w->setPalette(p);
        }
    }
};

} // namespace

namespace Palette {

void installHintInk()
{
    static HintInkFilter* filter = nullptr;
    if (filter || !qApp)
        return;
    filter = new HintInkFilter(qApp);
    qApp->installEventFilter(filter);
}

} // namespace Palette
