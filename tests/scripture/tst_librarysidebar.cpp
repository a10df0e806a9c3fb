/*
 * Qt Test suite for LibrarySidebar: each test gets a fresh sidebar inside a 320 by 800 host
 * window, with an AiHelper installed as its AI page and wired as in the main window. The tests
 * check the rail buttons, page switching, collapsing, the size rule, theme colours, the
 * translation chooser and the lazily filled book tree. initTestCase writes two fixture Bible files
 * once and scans them through the BibleManager singleton, so every later test sees the same two
 * translation names. SignalLog spies on the sidebar's own signals so a test can assert the exact
 * emissions. findItem, childTexts and childNumbers read the tree by its displayed text.
 */
#include "fixtures.h"
#include "testenv.h"

#include "ai/aihelper.h"
#include "core/logger.h"
#include "scripture/biblemanager.h"
#include "scripture/librarysidebar.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QMetaMethod>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

#include <functional>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// The display names the scan must report for the two fixture files. initTestCase checks they come
// back ASV first, although the file names differ from these names.
const QString kKjv = QStringLiteral("King James Version");
const QString kAsv = QStringLiteral("American Standard Version");

// Records every signal the sidebar declares itself, so a test can state both
// what was emitted and that nothing else was.
class SignalLog
{
public:
    // Walks the methods from methodOffset(), so only signals declared by the object's most-derived
    // class are spied, not inherited ones such as destroyed(). Each spy records only from its
    // construction, so emissions made during a test's setup are not counted when the log is built
    // afterwards.
    explicit SignalLog(QObject* object)
    {
        const QMetaObject* meta = object->metaObject();
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() != QMetaMethod::Signal)
                continue;
            // m_names and m_spies stay index-aligned: entry i of each belongs to the same signal.
            m_names.append(QString::fromLatin1(method.name()));
            // QSignalSpy is a QObject and cannot be copied, so the vector holds owning pointers.
            m_spies.push_back(std::make_unique<QSignalSpy>(object, method));
        }
    }

    // Names of the signals emitted, once per emission.
    QStringList fired() const
    {
        // Grouped by signal in declaration order, not in emission order. For example, two
        // collapseRequested emissions and one libraryRequested emission give each name repeated by
        // its count, in the order the signals are declared.
        QStringList names;
        for (size_t i = 0; i < m_spies.size(); ++i)
            for (int n = 0; n < m_spies[i]->count(); ++n)
                names.append(m_names[static_cast<qsizetype>(i)]);
        return names;
    }

    // Returns the arguments of the first emission only. It returns an empty list both for an
    // unknown name and for a signal that never fired, so tests pair it with fired() to tell those
    // apart from an emission without arguments.
    QList<QVariant> arguments(const QString& name) const
    {
        // Overloaded signals share a name, and indexOf picks the first declared one.
        const qsizetype i = m_names.indexOf(name);
        return i < 0 || m_spies[static_cast<size_t>(i)]->isEmpty()
            ? QList<QVariant>()
            : m_spies[static_cast<size_t>(i)]->first();
    }

private:
    QStringList m_names;
    std::vector<std::unique_ptr<QSignalSpy>> m_spies;
};

// Descends one level per path element, taking the first child whose column 0 text matches exactly.
// It returns nullptr as soon as a step has no match, and also for an empty path, because item is
// never set.
QTreeWidgetItem* findItem(QTreeWidget* tree, const QStringList& path)
{
    QTreeWidgetItem* item = nullptr;
    for (const QString& text : path) {
        QTreeWidgetItem* next = nullptr;
        // At the first step item is still null, so the search runs over the top-level items.
        const int count = item ? item->childCount() : tree->topLevelItemCount();
        for (int i = 0; i < count && !next; ++i) {
            QTreeWidgetItem* candidate = item ? item->child(i) : tree->topLevelItem(i);
            if (candidate->text(0) == text)
                next = candidate;
        }
        if (!next)
            return nullptr;
        item = next;
    }
    return item;
}

QStringList childTexts(const QTreeWidgetItem* item)
{
    QStringList texts;
    for (int i = 0; i < item->childCount(); ++i)
        texts.append(item->child(i)->text(0));
    return texts;
}

// Reads each child's Qt::UserRole number in column 0; a child without one reads as 0 through
// toInt().
QList<int> childNumbers(const QTreeWidgetItem* item)
{
    QList<int> numbers;
    for (int i = 0; i < item->childCount(); ++i)
        numbers.append(item->child(i)->data(0, Qt::UserRole).toInt());
    return numbers;
}

// Renders the widget through grab(), so the colour is what it paints, stylesheet included, at
// widget coordinates.
QColor pixel(QWidget* widget, const QPoint& at)
{
    return widget->grab().toImage().pixelColor(at);
}

} // namespace

class TestLibrarySidebar : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWidget> host;
    // Child of host, so it is deleted when cleanup resets host.
    LibrarySidebar* sidebar = nullptr;
    // Reparented into the sidebar by setAiPage, so it dies with host; takesTheAiPageItIsGiven
    // nulls it after replacing the page.
    AiHelper* ai = nullptr;

    QAbstractButton* railButton(int id) const
    {
        // Assumes the sidebar has a single QButtonGroup; button(id) is nullptr for an id the group
        // does not hold.
        return sidebar->findChild<QButtonGroup*>()->button(id);
    }
    // These lookups go by object name and return nullptr if the sidebar names its widgets
    // differently.
    QComboBox* chooser() const { return sidebar->findChild<QComboBox*>("bibleCombo"); }
    QTreeWidget* tree() const { return sidebar->findChild<QTreeWidget*>("bookTree"); }
    QStackedWidget* pages() const { return sidebar->findChild<QStackedWidget*>("pages"); }
    QWidget* panel() const { return sidebar->findChild<QWidget*>("panel"); }
    QWidget* rail() const { return sidebar->findChild<QWidget*>("rail"); }
    QPushButton* hideButton() const
    {
        // Matched by its exact label, the « sign included; nullptr if the label changes.
        const auto buttons = sidebar->findChildren<QPushButton*>();
        for (QPushButton* button : buttons)
            if (button->text() == QStringLiteral("« Hide Panel"))
                return button;
        return nullptr;
    }
    bool onAiPage() const { return pages()->currentWidget() == ai; }
    // The Bible page is recognised as the page that contains the translation chooser.
    bool onBiblePage() const { return pages()->currentWidget()->isAncestorOf(chooser()); }

    // A real mouse event, so the click travels through the button group and the sidebar's
    // connections as a user's click would, unlike setChecked().
    void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    void clickItem(QTreeWidgetItem* item)
    {
        // Scrolls first so visualItemRect() lies inside the viewport and the click at its centre
        // hits the item.
        tree()->scrollToItem(item);
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {},
                          tree()->visualItemRect(item).center());
    }

    void expand(const QStringList& path)
    {
        QTreeWidgetItem* item = findItem(tree(), path);
        // A failed QVERIFY2 returns only from this helper, so the calling test goes on running
        // after it.
        QVERIFY2(item, qPrintable(path.join(" / ")));
        // Collapsing first makes the following setExpanded(true) a real change, so the tree
        // reports an expansion even for an item that was already open.
        item->setExpanded(false);
        item->setExpanded(true);
    }

private slots:
    void initTestCase()
    {
        // Runs once for the whole suite, so the translations scanned here are shared by every
        // test; init never rescans.
        TestEnv::prepare();
        const QString bibles = TestEnv::workDir() + "/bibles/";
        // The KJV fixture holds book 1 with three chapters and book 43 with two; each braced
        // string is one chapter of one verse.
        QVERIFY(TestEnv::writeFile(
            bibles + "EnglishKJBible.xml",
            Fixtures::bibleXml({{1, {{"In the beginning"}, {"Thus the heavens"}, {"Now the serpent"}}},
                                {43, {{"In the beginning was the Word"}, {"And the third day"}}}})));
        // The ASV fixture holds book 1 with five chapters and no book 43, which the tree tests use
        // to tell the two translations apart.
        QVERIFY(TestEnv::writeFile(
            bibles + "ASV.xml",
            Fixtures::bibleXml({{1, {{"a"}, {"b"}, {"c"}, {"d"}, {"e"}}}})));
        BibleManager::instance()->scanTranslations("bibles");
        QCOMPARE(BibleManager::instance()->getTranslationNames(), QStringList({kAsv, kKjv}));
    }

    void init()
    {
        // A new host per test, so no widget state carries over between tests.
        host = std::make_unique<QWidget>();
        host->resize(320, 800);
        sidebar = new LibrarySidebar(host.get());
        // Wired as the main window wires it.
        ai = new AiHelper;
        sidebar->setAiPage(ai);
        connect(sidebar, &LibrarySidebar::bibleVersionChanged, ai, &AiHelper::setCurrentTranslation);
        // The chooser is still empty here, so the AI panel starts with an empty translation, as
        // startsExpandedOnBiblePage checks.
        ai->setCurrentTranslation(sidebar->bibleVersion());
        sidebar->setGeometry(0, 0, 320, 800);
        host->show();
        // Waiting for exposure lets grab(), isVisible() and synthetic mouse clicks behave as they
        // would on screen.
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    }

    void cleanup()
    {
        // Deletes the sidebar and its AI page together with the host.
        host.reset();
        sidebar = nullptr;
    }

    void milestonesWhileBuilding()
    {
        // Each ignoreMessage expects its message exactly once; QTest fails the test if one of the
        // five never appears while the sidebar is built.
        for (const char* step :
             {"Init", "Creating Buttons", "setupBibleTab", "setupAiTab",
              "Connect Buttons"})
            QTest::ignoreMessage(QtInfoMsg,
                                 qPrintable(QStringLiteral("[Milestone] \"LibrarySidebar: %1\"")
                                                .arg(QLatin1String(step))));
        // A parentless sidebar on the stack, built only to produce the milestones and destroyed at
        // the end of the function.
        LibrarySidebar another;
        // The last milestone recorded is the final construction step.
        QCOMPARE(Logger::getMilestone(), QStringLiteral("LibrarySidebar: Connect Buttons"));
    }

    void railButtons_data()
    {
        // One row per rail button id from 0 to 7, with its label and tooltip.
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("toolTip");
        QTest::newRow("0") << 0 << "Bible" << "Bible Reader";
        QTest::newRow("1") << 1 << "Library" << "Library";
        QTest::newRow("2") << 2 << "Search" << "Global Search";
        QTest::newRow("3") << 3 << "Sermon" << "Sermon Builder";
        QTest::newRow("4") << 4 << "AI" << "AI Helper";
        QTest::newRow("5") << 5 << "Settings" << "Settings";
        QTest::newRow("6") << 6 << "Notes" << "My Notes";
        QTest::newRow("7") << 7 << "Calendar" << "Calendar";
    }

    void railButtons()
    {
        QFETCH(int, id);
        QFETCH(QString, text);
        QFETCH(QString, toolTip);

        QCOMPARE(sidebar->findChild<QButtonGroup*>()->buttons().size(), 8);
        auto* button = qobject_cast<QToolButton*>(railButton(id));
        QVERIFY(button);
        QCOMPARE(button->parentWidget(), rail());
        QCOMPARE(button->text(), text);
        QCOMPARE(button->toolTip(), toolTip);
        QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        QVERIFY(button->isCheckable());
        QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
        // Ids run from top to bottom, each button lower than the one before.
        if (id > 0)
            QVERIFY(button->y() > railButton(id - 1)->y());

        // The icon is drawn, not merely present.
        QVERIFY(!button->icon().isNull());
        // The icon is rendered at 48 by 48 and its non-transparent pixels are counted.
        const QImage image = button->icon().pixmap(48, 48).toImage();
        int drawn = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 0)
                    ++drawn;
        // More than 20 and fewer than half of the 2304 pixels: the icon is drawn, and it is more
        // than an empty image or a filled block.
        QVERIFY(drawn > 20);
        QVERIFY(drawn < image.width() * image.height() / 2);
    }

    // The painted icons stand out on both rails: light strokes on the dark
    // one, dark strokes on the light one.
    void railIconsFollowTheTheme_data()
    {
        // Codes 1 and 2 pick the dark and light themes; code 0 is expected to look like code 1.
        QTest::addColumn<int>("code");
        QTest::addColumn<QColor>("stroke");
        QTest::newRow("dark") << 1 << QColor(220, 220, 220);
        QTest::newRow("light") << 2 << QColor("#444444");
        QTest::newRow("system default reads as dark") << 0 << QColor(220, 220, 220);
    }

    void railIconsFollowTheTheme()
    {
        QFETCH(int, code);
        QFETCH(QColor, stroke);
        sidebar->applyTheme(code);
        for (int id = 0; id < 8; ++id) {
            const QImage image = railButton(id)->icon().pixmap(48, 48).toImage();
            bool found = false;
            // The loops stop at the first fully opaque pixel whose colour equals the expected
            // stroke. A non-matching opaque pixel leaves found false and the scan goes on, so any
            // one matching pixel passes.
            for (int y = 0; y < image.height() && !found; ++y)
                for (int x = 0; x < image.width() && !found; ++x)
                    if (qAlpha(image.pixel(x, y)) == 255)
                        found = QColor(image.pixel(x, y)).rgb() == stroke.rgb();
            QVERIFY2(found, qPrintable(QString::number(id)));
        }
        // Leaves the sidebar on theme 1 after the check.
        sidebar->applyTheme(1);
    }

    void startsExpandedOnBiblePage()
    {
        QVERIFY(!sidebar->isCollapsed());
        QVERIFY(panel()->isVisible());
        QVERIFY(hideButton());
        QVERIFY(onBiblePage());
        // Page 0 is the Bible page and page 1 the AI page.
        QCOMPARE(pages()->count(), 2);
        QCOMPARE(pages()->widget(1), ai);
        QVERIFY(railButton(0)->isChecked());
        QCOMPARE(sidebar->findChild<QButtonGroup*>()->checkedId(), 0);
        // The chooser stays empty until populateBibles is called, so bibleVersion() is an empty
        // string.
        QCOMPARE(chooser()->count(), 0);
        QCOMPARE(sidebar->bibleVersion(), QString());
        // The AI panel was told the (still empty) chooser text.
        QCOMPARE(ai->currentTranslation(), QString());
    }

    void requestButtons_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<bool>("startCollapsed");
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QList<QVariant>>("arguments");
        // The request buttons are every rail id except 0 and 4, the two page buttons. Only the
        // search request carries an argument, an empty string.
        const struct {
            int id;
            const char* signal;
            QList<QVariant> arguments;
        } rows[] = {
            {1, "libraryRequested", {}},
            {2, "searchTabRequested", {QString()}},
            {3, "sermonBuilderRequested", {}},
            {5, "settingsRequested", {}},
            {6, "notesRequested", {}},
            {7, "calendarRequested", {}},
        };
        // Each request runs once expanded and once collapsed, twelve rows in all, named for
        // example "libraryRequested collapsed".
        for (const auto& row : rows)
            for (bool startCollapsed : {false, true})
                QTest::addRow("%s %s", row.signal, startCollapsed ? "collapsed" : "expanded")
                    << row.id << startCollapsed << QString::fromLatin1(row.signal) << row.arguments;
    }

    // Request buttons only ask: the panel keeps its page and its collapse
    // state, and the pressed button stays checked.
    void requestButtons()
    {
        QFETCH(int, id);
        QFETCH(bool, startCollapsed);
        QFETCH(QString, signal);
        QFETCH(QList<QVariant>, arguments);

        // Moving to the AI page first lets the test see that a request does not switch the page
        // back.
        sidebar->openAiTab();
        sidebar->setCollapsed(startCollapsed);
        // Built after the setup, so openAiTab and setCollapsed emit nothing into it.
        SignalLog log(sidebar);

        click(railButton(id));

        // Exactly one emission, and only of the expected signal.
        QCOMPARE(log.fired(), QStringList({signal}));
        QCOMPARE(log.arguments(signal), arguments);
        QVERIFY(railButton(id)->isChecked());
        // The exclusive group unchecks the AI button once the request button is checked.
        QVERIFY(!railButton(4)->isChecked());
        QVERIFY(onAiPage());
        QCOMPARE(sidebar->isCollapsed(), startCollapsed);
        QCOMPARE(panel()->isVisible(), !startCollapsed);
    }

    void pageButtons_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("startCollapsed");
        QTest::addColumn<bool>("toAi");
        // Six rows: the Bible button, the AI button and openAiTab(), each started expanded and
        // collapsed.
        for (bool startCollapsed : {false, true}) {
            const char* state = startCollapsed ? "collapsed" : "expanded";
            QTest::addRow("Bible button, %s", state) << "button" << startCollapsed << false;
            QTest::addRow("AI button, %s", state) << "button" << startCollapsed << true;
            QTest::addRow("openAiTab, %s", state) << "openAiTab" << startCollapsed << true;
        }
    }

    // Page buttons switch the page and expand the panel without telling anyone.
    void pageButtons()
    {
        QFETCH(QString, how);
        QFETCH(bool, startCollapsed);
        QFETCH(bool, toAi);

        // For the Bible button to switch anything, the test moves to the AI page first, before the
        // log exists.
        if (!toAi)
            click(railButton(4));
        // Collapsing after the setup click, so that click's expansion does not undo the start
        // state.
        sidebar->setCollapsed(startCollapsed);
        SignalLog log(sidebar);

        if (how == "openAiTab")
            sidebar->openAiTab();
        else
            click(railButton(toAi ? 4 : 0));

        // Not even collapseRequested fires when a page button expands a collapsed panel.
        QCOMPARE(log.fired(), QStringList());
        QCOMPARE(onAiPage(), toAi);
        QCOMPARE(onBiblePage(), !toAi);
        QVERIFY(railButton(toAi ? 4 : 0)->isChecked());
        QVERIFY(!sidebar->isCollapsed());
        QVERIFY(panel()->isVisible());
        QVERIFY(rail()->isVisible());
    }

    void unknownButtonIndexDoesNothing_data()
    {
        QTest::addColumn<int>("index");
        // One just below and one just above the ids 0 to 7.
        QTest::newRow("-1") << -1;
        QTest::newRow("8") << 8;
    }

    void unknownButtonIndexDoesNothing()
    {
        QFETCH(int, index);
        sidebar->setCollapsed(true);
        SignalLog log(sidebar);
        // Calling the slot directly bypasses the buttons, so no button gets checked.
        sidebar->onTabChanged(index);
        QCOMPARE(log.fired(), QStringList());
        // The Bible button stays checked, the panel stays collapsed and the page stays unchanged.
        QCOMPARE(sidebar->findChild<QButtonGroup*>()->checkedId(), 0);
        QVERIFY(sidebar->isCollapsed());
        QVERIFY(onBiblePage());
    }

    void collapsing()
    {
        SignalLog log(sidebar);
        // setCollapsed hides only the panel; the rail stays visible, and no signal fires in either
        // direction.
        sidebar->setCollapsed(true);
        QVERIFY(sidebar->isCollapsed());
        QVERIFY(!panel()->isVisible());
        QVERIFY(rail()->isVisible());

        sidebar->setCollapsed(false);
        QVERIFY(!sidebar->isCollapsed());
        QVERIFY(panel()->isVisible());
        QCOMPARE(log.fired(), QStringList());

        // The hide button only asks; the main window decides.
        click(hideButton());
        // The hide button leaves the panel open and only emits collapseRequested.
        QCOMPARE(log.fired(), QStringList({"collapseRequested"}));
        QVERIFY(!sidebar->isCollapsed());
    }

    // The buttons take the largest size at which all eight, the spacing
    // (7 x 12) and the margins (12 + 12) fit the rail's height, from 48 to
    // 80; below 48 the rail scrolls instead of asking for more height. They
    // are never narrower than the longest label needs, and no wider where
    // the size is too small for it.
    void resizeRule_data()
    {
        // With a button width s, a button is s + 14 high, so all eight fit when 8s + 220 is no
        // more than the height. For 604 that gives s = 48; 700 gives 60; 830 gives 76, rounded
        // down from 76.25. For 2000 the cap of 80 applies. For 600 s would be 47.5, so it stays at
        // 48 and the rail scrolls. In these rows the rail is s + 16 wide and the icon side is 0.55
        // s rounded down.
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("railWidth");
        QTest::addColumn<QSize>("buttonSize");
        QTest::addColumn<int>("iconSide");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("300") << 300 << 64 << QSize(48, 62) << 26 << true;
        QTest::newRow("600") << 600 << 64 << QSize(48, 62) << 26 << true;
        QTest::newRow("604, the smallest that fits") << 604 << 64 << QSize(48, 62) << 26 << false;
        QTest::newRow("700") << 700 << 76 << QSize(60, 74) << 33 << false;
        QTest::newRow("830") << 830 << 92 << QSize(76, 90) << 41 << false;
        QTest::newRow("2000") << 2000 << 96 << QSize(80, 94) << 44 << false;
    }

    void resizeRule()
    {
        QFETCH(int, height);
        QFETCH(int, railWidth);
        QFETCH(QSize, buttonSize);
        QFETCH(int, iconSide);
        QFETCH(bool, scrolls);

        // buttonSizeFor is static and returns the width s for a given height.
        QCOMPARE(LibrarySidebar::buttonSizeFor(height), buttonSize.width());
        sidebar->resize(320, height);
        // The widest label and the room the style's padding (2 px either
        // side) leaves it.
        int widest = 0;
        // Each button's own font metrics measure the longest label, which depends on the fonts in
        // use.
        for (int id = 0; id < 8; ++id)
            widest = std::max(widest, railButton(id)->fontMetrics().horizontalAdvance(
                                          railButton(id)->text()));
        const int labelWidth = widest + 4;
        // When the fonts make the longest label wider than s, the buttons widen to the label, with
        // at most 3 px to spare. The rail widens by the same amount, so the expected sizes are
        // raised to match.
        if (labelWidth > buttonSize.width()) {
            // A little air beside the label at most.
            QTRY_VERIFY(railButton(7)->width() >= labelWidth);
            QVERIFY(railButton(7)->width() <= labelWidth + 3);
            railWidth += railButton(7)->width() - buttonSize.width();
            buttonSize.setWidth(railButton(7)->width());
        }
        QTRY_COMPARE(rail()->width(), railWidth);
        for (int id = 0; id < 8; ++id) {
            auto* button = qobject_cast<QToolButton*>(railButton(id));
            // Minimum and maximum size are equal, so the size is fixed.
            QCOMPARE(button->minimumSize(), buttonSize);
            QCOMPARE(button->maximumSize(), buttonSize);
            QCOMPARE(button->iconSize(), QSize(iconSide, iconSide));
        }
        QTRY_COMPARE(railButton(7)->size(), buttonSize);
        QScrollBar* bar = sidebar->railArea()->verticalScrollBar();
        // The scroll bar has a range above zero exactly when the buttons are taller than the
        // viewport.
        QTRY_COMPARE(bar->maximum() > 0, scrolls);
        // The rail asks for no height of its own, so a window never grows
        // taller than the height it had: the sidebar asks what its panel
        // (the tallest page and the hide button) asks, whatever the font;
        // with the tests' fonts, under 310 (its controls carry the width of
        // their focus rings).
        const QWidget* panel = sidebar->findChild<QWidget*>(QStringLiteral("panel"));
        QVERIFY(panel);
        // The sidebar asks for no more height than its panel asks, whatever the rail needs.
        const int asked = sidebar->minimumSizeHint().height();
        QVERIFY2(asked <= panel->minimumSizeHint().height(),
                 qPrintable(QString("%1 > %2").arg(asked).arg(panel->minimumSizeHint().height())));
        // The absolute bound is checked only when the test environment's own fonts are used.
        if (TestEnv::ownFonts())
            QVERIFY2(asked < 310, qPrintable(QString::number(asked)));

        // Every button can be brought into view; the last one shows fully
        // once the rail is scrolled to its end.
        bar->setValue(bar->maximum());
        QWidget* viewport = sidebar->railArea()->viewport();
        const QRect last(railButton(7)->mapTo(viewport, QPoint(0, 0)), railButton(7)->size());
        QVERIFY2(viewport->rect().contains(last), qPrintable(QString::number(last.bottom())));
    }

    // Each theme's buttons (4 px padding and a 1 px border either side) show
    // every label whole, also at the smallest button size.
    void railLabelsReadWholeInEveryTheme_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("height");
        // Nine rows: each theme code at the smallest, a middle and the largest button size.
        for (int code : {0, 1, 2}) {
            QTest::addRow("theme %d, smallest buttons", code) << code << 604;
            QTest::addRow("theme %d, 700 px", code) << code << 700;
            QTest::addRow("theme %d, largest buttons", code) << code << 2000;
        }
    }

    void railLabelsReadWholeInEveryTheme()
    {
        QFETCH(int, code);
        QFETCH(int, height);
        sidebar->applyTheme(code);
        sidebar->resize(320, height);
        // The button height is s + 14, with s taken from the rail area's own height.
        QTRY_COMPARE(railButton(7)->height(),
                     LibrarySidebar::buttonSizeFor(sidebar->railArea()->height()) + 14);
        for (int id = 0; id < 8; ++id) {
            QAbstractButton* button = railButton(id);
            // The 10 px held back is the 4 px padding and the 1 px border on each side.
            QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) <= button->width() - 10,
                     qPrintable(button->text()));
            // The viewport shows the whole width of the buttons.
            QVERIFY(button->mapTo(sidebar->railArea()->viewport(), QPoint(button->width(), 0)).x()
                    <= sidebar->railArea()->viewport()->width());
        }
        sidebar->applyTheme(1);
    }

    // The rail marks the page the user sees: a page's own button, the panel
    // page's button, or none while the panel is hidden. Marking tells no one.
    void markShownPage_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("aiPage");
        QTest::addColumn<bool>("collapsed");
        QTest::addColumn<int>("checked");
        QTest::newRow("Settings") << int(LibrarySidebar::SettingsButton) << false << false << 5;
        QTest::newRow("Calendar, panel hidden")
            << int(LibrarySidebar::CalendarButton) << false << true << 7;
        // A value of -1 means no page's own button. The mark then falls back to the panel page's
        // button, 0 for Bible or 4 for AI, or to none (-1) while the panel is hidden.
        QTest::newRow("no button, Bible page") << -1 << false << false << 0;
        QTest::newRow("no button, AI page") << -1 << true << false << 4;
        QTest::newRow("no button, panel hidden") << -1 << false << true << -1;
    }

    void markShownPage()
    {
        QFETCH(int, button);
        QFETCH(bool, aiPage);
        QFETCH(bool, collapsed);
        QFETCH(int, checked);

        if (aiPage)
            sidebar->openAiTab();
        // Settings is checked first, so a result of 0, 4 or -1 shows that the marking replaced it.
        click(railButton(5)); // as the Settings tab would be shown
        sidebar->setCollapsed(collapsed);
        SignalLog log(sidebar);
        // Passes -1 through the enum as "no button".
        sidebar->markShownPage(static_cast<LibrarySidebar::RailButton>(button));
        QCOMPARE(log.fired(), QStringList());
        QCOMPARE(sidebar->findChild<QButtonGroup*>()->checkedId(), checked);
        // checkedButton() agrees with the group, including -1 when nothing is checked.
        QCOMPARE(int(sidebar->checkedButton()), checked);
        QCOMPARE(onAiPage(), aiPage);
        // The group stays exclusive: a click checks one button again.
        click(railButton(6));
        QCOMPARE(sidebar->findChild<QButtonGroup*>()->checkedId(), 6);
        QVERIFY(!railButton(5)->isChecked());
    }

    void translationChooser()
    {
        SignalLog log(sidebar);
        // The names are listed in the order given, the first becomes current, and
        // bibleVersionChanged fires once with it. That emission reaches the AI panel through the
        // connection made in init.
        sidebar->populateBibles(BibleManager::instance()->getTranslationNames());

        QCOMPARE(chooser()->count(), 2);
        QCOMPARE(chooser()->itemText(0), kAsv);
        QCOMPARE(chooser()->itemText(1), kKjv);
        QCOMPARE(sidebar->bibleVersion(), kAsv);
        QCOMPARE(log.fired(), QStringList({"bibleVersionChanged"}));
        QCOMPARE(log.arguments("bibleVersionChanged"), QList<QVariant>({kAsv}));
        QCOMPARE(ai->currentTranslation(), kAsv);

        // The user's choice is reported and reaches the AI panel.
        SignalLog choice(sidebar);
        // A change of index counts as the user's choice and is reported once.
        chooser()->setCurrentIndex(1);
        QCOMPARE(choice.fired(), QStringList({"bibleVersionChanged"}));
        QCOMPARE(choice.arguments("bibleVersionChanged"), QList<QVariant>({kKjv}));
        QCOMPARE(ai->currentTranslation(), kKjv);
        QCOMPARE(sidebar->bibleVersion(), kKjv);
    }

    void setBibleVersionIsSilent_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("chooserAfter");
        // An unlisted name leaves the chooser on its current entry, ASV here.
        QTest::newRow("the current one") << kAsv << kAsv;
        QTest::newRow("another listed one") << kKjv << kKjv;
        QTest::newRow("not listed") << "ESV" << kAsv;
    }

    void setBibleVersionIsSilent()
    {
        QFETCH(QString, name);
        QFETCH(QString, chooserAfter);

        // populateBibles already told the AI panel ASV before the log existed, which is why the
        // last check expects ASV whatever the row.
        sidebar->populateBibles({kAsv, kKjv});
        SignalLog log(sidebar);
        sidebar->setBibleVersion(name);

        QCOMPARE(log.fired(), QStringList());
        QCOMPARE(sidebar->bibleVersion(), chooserAfter);
        QCOMPARE(chooser()->count(), 2);
        // Nothing reaches the AI panel: the window tells it the tab's
        // translation itself.
        QCOMPARE(ai->currentTranslation(), kAsv);
    }

    void bookTree()
    {
        QCOMPARE(tree()->isHeaderHidden(), true);
        QCOMPARE(tree()->topLevelItemCount(), 2);
        // The two testament items carry the numbers -1 and -2, which sets them apart from books.
        QTreeWidgetItem* groups[] = {tree()->topLevelItem(0), tree()->topLevelItem(1)};
        QCOMPARE(groups[0]->text(0), QStringLiteral("Old Testament"));
        QCOMPARE(groups[1]->text(0), QStringLiteral("New Testament"));
        QCOMPARE(groups[0]->data(0, Qt::UserRole), QVariant(-1));
        QCOMPARE(groups[1]->data(0, Qt::UserRole), QVariant(-2));
        for (QTreeWidgetItem* group : groups)
            QCOMPARE(group->foreground(0).color(), QColor("#569cd6"));
        // Only the Old Testament starts expanded.
        QVERIFY(groups[0]->isExpanded());
        QVERIFY(!groups[1]->isExpanded());

        QCOMPARE(groups[0]->childCount(), 39);
        QCOMPARE(groups[1]->childCount(), 27);
        const QStringList names = BibleManager::getAllBookNames();
        // Together the testaments list every book, in the order getAllBookNames() gives.
        QCOMPARE(childTexts(groups[0]) + childTexts(groups[1]), names);
        QCOMPARE(groups[0]->child(0)->text(0), QStringLiteral("Genesis"));
        QCOMPARE(groups[1]->child(26)->text(0), QStringLiteral("Revelation"));
        // Books are numbered 1 to 66 straight through both testaments, so Revelation is 66.
        int number = 0;
        for (QTreeWidgetItem* group : groups) {
            for (int i = 0; i < group->childCount(); ++i) {
                QTreeWidgetItem* book = group->child(i);
                QCOMPARE(book->data(0, Qt::UserRole), QVariant(++number));
                // An empty placeholder gives the book its arrow until expanded.
                QCOMPARE(book->childCount(), 1);
                QCOMPARE(book->child(0)->text(0), QString());
                QVERIFY(!book->child(0)->data(0, Qt::UserRole).isValid());
            }
        }
    }

    void chaptersFilledOnceOnFirstExpansion()
    {
        sidebar->populateBibles({kAsv, kKjv});
        // Silent, so the log built next sees only the later change made through the chooser.
        sidebar->setBibleVersion(kKjv);
        SignalLog log(sidebar);

        // Genesis has three chapters in KJV and five in ASV, so three chapter items show that KJV
        // filled the book.
        expand({"Old Testament", "Genesis"});
        QTreeWidgetItem* genesis = findItem(tree(), {"Old Testament", "Genesis"});
        const QStringList kjvChapters({"Chapter 1", "Chapter 2", "Chapter 3"});
        QCOMPARE(childTexts(genesis), kjvChapters);
        QCOMPARE(childNumbers(genesis), QList<int>({1, 2, 3}));

        // Again, and after the translation changed: the first filling stays.
        expand({"Old Testament", "Genesis"});
        QCOMPARE(childTexts(genesis), kjvChapters);
        // Changing the chooser through its text emits the one bibleVersionChanged the end of this
        // test expects.
        chooser()->setCurrentText(kAsv);
        expand({"Old Testament", "Genesis"});
        QCOMPARE(childTexts(genesis), kjvChapters);

        // A book the chosen translation lacks loses its placeholder for good.
        expand({"New Testament", "John"});
        QTreeWidgetItem* john = findItem(tree(), {"New Testament", "John"});
        QCOMPARE(john->childCount(), 0);
        sidebar->setBibleVersion(kKjv);
        expand({"New Testament", "John"});
        QCOMPARE(john->childCount(), 0);

        // Expanding a testament never touches its books.
        expand({"Old Testament"});
        expand({"New Testament"});
        QCOMPARE(findItem(tree(), {"Old Testament"})->childCount(), 39);
        QCOMPARE(findItem(tree(), {"New Testament"})->childCount(), 27);
        QTreeWidgetItem* exodus = findItem(tree(), {"Old Testament", "Exodus"});
        QCOMPARE(exodus->childCount(), 1);
        QCOMPARE(exodus->child(0)->text(0), QString());

        QCOMPARE(log.fired(), QStringList({"bibleVersionChanged"}));
    }

    void noTranslationChosen()
    {
        // Before the chooser is filled nothing can be looked up.
        expand({"Old Testament", "Genesis"});
        // With no translation chosen, Genesis loses its empty child and keeps no children.
        QCOMPARE(findItem(tree(), {"Old Testament", "Genesis"})->childCount(), 0);
    }

    void treeClicks_data()
    {
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<QString>("chooserAtClick");
        QTest::addColumn<QList<QVariant>>("emitted");
        // Testament and book clicks emit nothing; a chapter click emits the translation, the book
        // number and the chapter number.
        QTest::newRow("testament") << QStringList({"Old Testament"}) << kKjv << QList<QVariant>();
        QTest::newRow("book") << QStringList({"Old Testament", "Genesis"}) << kKjv
                              << QList<QVariant>();
        QTest::newRow("Genesis 3") << QStringList({"Old Testament", "Genesis", "Chapter 3"}) << kKjv
                                   << QList<QVariant>({kKjv, 1, 3});
        QTest::newRow("John 2") << QStringList({"New Testament", "John", "Chapter 2"}) << kKjv
                                << QList<QVariant>({kKjv, 43, 2});
        // The chapters are filled under KJV and the click comes under ASV: the signal carries the
        // chooser's text at click time. Genesis chapter 2 exists in both translations.
        QTest::newRow("chooser changed since filling")
            << QStringList({"Old Testament", "Genesis", "Chapter 2"}) << kAsv
            << QList<QVariant>({kAsv, 1, 2});
    }

    void treeClicks()
    {
        QFETCH(QStringList, path);
        QFETCH(QString, chooserAtClick);
        QFETCH(QList<QVariant>, emitted);

        sidebar->populateBibles({kAsv, kKjv});
        sidebar->setBibleVersion(kKjv);
        // Expands each ancestor prefix in turn. For a three-element path that is the testament,
        // then the book, which fills the chapters and makes the item visible.
        for (qsizetype depth = 1; depth < path.size(); ++depth)
            expand(path.mid(0, depth));
        // Silent, so the switch of translation adds nothing to the logs below.
        sidebar->setBibleVersion(chooserAtClick);
        QTreeWidgetItem* item = findItem(tree(), path);
        QVERIFY(item);

        // A click, Return, Enter and a double-click each open a chapter once.
        const std::function<void()> ways[] = {
            [&] { clickItem(item); },
            [&] {
                tree()->setCurrentItem(item);
                QTest::keyClick(tree(), Qt::Key_Return);
            },
            [&] {
                tree()->setCurrentItem(item);
                // The keypad Enter key, sent with KeypadModifier.
                QTest::keyClick(tree(), Qt::Key_Enter, Qt::KeypadModifier);
            },
            [&] {
                // As the window system gives it: a click, then the second
                // press as a double-click, and its release.
                tree()->scrollToItem(item);
                const QPoint at = tree()->visualItemRect(item).center();
                QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, at);
                QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, {}, at);
                QTest::mouseRelease(tree()->viewport(), Qt::LeftButton, {}, at);
            },
        };
        int way = 0;
        for (const auto& open : ways) {
            // A double-click on an expandable item toggles it, so each way restores the expansion
            // it found and the next way clicks the same spot.
            const bool expanded = item->isExpanded();
            SignalLog log(sidebar);
            open();
            // Each way must produce exactly one chapterSelected, or none for testament and book
            // rows. The message names the way and what fired.
            QVERIFY2(log.fired()
                         == (emitted.isEmpty() ? QStringList() : QStringList({"chapterSelected"})),
                     qPrintable(QString("way %1: %2").arg(way).arg(log.fired().join(' '))));
            QCOMPARE(log.arguments("chapterSelected"), emitted);
            item->setExpanded(expanded);
            ++way;
        }
    }

    void hostsTheAiPanelWithoutRelayingIt()
    {
        QVERIFY(ai);
        QVERIFY(sidebar->isAncestorOf(ai));

        // The main window takes the panel's results from the panel itself.
        SignalLog log(sidebar);
        // Emitting the AI panel's signals by hand shows the sidebar re-emits none of them.
        emit ai->requestAppendToSermon("Amazing grace");
        emit ai->requestUpdateSermonPrep({{"title", "Grace"}}, true);
        emit ai->requestUpdateSlides({{"Grace", {"Saved"}}});
        emit ai->bibleReferenceClicked("John 3:16");
        emit ai->aiRequestingContext();
        emit ai->localModelSwitched("model.gguf");
        QCOMPARE(log.fired(), QStringList());
    }

    void takesTheAiPageItIsGiven()
    {
        QVERIFY(sidebar->isAncestorOf(ai));
        QCOMPARE(sidebar->aiPage(), ai);
        auto* other = new QWidget;
        // The new page replaces index 1 rather than being appended, so the count stays at two.
        sidebar->setAiPage(other);
        QCOMPARE(pages()->widget(1), other);
        QCOMPARE(pages()->count(), 2);
        ai = nullptr; // deleted with the page it was
    }

    void asksForItsAiPageUntilGivenOne()
    {
        // A sidebar that was never given an AI page; aiPage() returns the page it starts with.
        LibrarySidebar bare(host.get());
        auto* stack = bare.findChild<QStackedWidget*>("pages");
        QWidget* standIn = bare.aiPage();
        QWidget* given = nullptr;
        bool answer = false;
        int asked = 0;
        // The handler runs while the sidebar is still on page 0, before the switch. Its captures
        // are references to locals, and the connection's context is bare, so it is gone when bare
        // is destroyed. A failed QCOMPARE here returns only from the lambda.
        connect(&bare, &LibrarySidebar::aiPageNeeded, &bare, [&] {
            ++asked;
            QCOMPARE(stack->currentWidget(), stack->widget(0)); // not shown yet
            if (answer)
                bare.setAiPage(given = new QWidget);
        });

        // The Bible page never asks; unanswered, the stand-in shows.
        bare.onTabChanged(LibrarySidebar::BibleButton);
        bare.openAiTab();
        QCOMPARE(asked, 1);
        QCOMPARE(stack->currentWidget(), standIn);

        // Answered while asked, the page given is the one that shows.
        bare.onTabChanged(LibrarySidebar::BibleButton);
        answer = true;
        // A page given during the emission is the one shown, and it replaces the initial page, so
        // the count stays two.
        bare.openAiTab();
        QCOMPARE(asked, 2);
        QVERIFY(given);
        QCOMPARE(stack->currentWidget(), given);
        QCOMPARE(stack->count(), 2);

        // Once it has its page it asks no more.
        bare.onTabChanged(LibrarySidebar::BibleButton);
        // Once a page has been given, opening the AI page asks no more.
        bare.onTabChanged(LibrarySidebar::AiButton);
        QCOMPARE(asked, 2);
        QCOMPARE(stack->currentWidget(), given);
    }

    void triggerSearch()
    {
        SignalLog log(sidebar);
        // The search text is passed on unchanged in the signal, and the page stays on Bible.
        sidebar->triggerSearch("grace & peace");
        QCOMPARE(log.fired(), QStringList({"searchTabRequested"}));
        QCOMPARE(log.arguments("searchTabRequested"), QList<QVariant>({"grace & peace"}));
        QVERIFY(onBiblePage());
    }

    void themes_data()
    {
        // The codes are applied in order. An invalid panel colour skips the panel check; code 7
        // falls back to the dark colours; "2 then 1" shows that the dark theme restores every
        // colour.
        QTest::addColumn<QList<int>>("codes");
        QTest::addColumn<QColor>("railColor");
        QTest::addColumn<QColor>("panelColor");   // invalid: not themed yet
        QTest::addColumn<QColor>("treeColor");
        QTest::addColumn<bool>("lightButtons");
        const QColor darkRail("#242424"), lightRail("#e1e1e1");
        const QColor darkPanel("#1e1e1e"), lightPanel("#f3f3f3");
        const QColor darkTree("#252526"), lightTree("#ffffff");
        QTest::newRow("as built") << QList<int>() << darkRail << QColor() << darkTree << false;
        QTest::newRow("0") << QList<int>({0}) << darkRail << darkPanel << darkTree << false;
        QTest::newRow("1") << QList<int>({1}) << darkRail << darkPanel << darkTree << false;
        QTest::newRow("2") << QList<int>({2}) << lightRail << lightPanel << lightTree << true;
        QTest::newRow("7") << QList<int>({7}) << darkRail << darkPanel << darkTree << false;
        QTest::newRow("2 then 1") << QList<int>({2, 1}) << darkRail << darkPanel << darkTree << false;
    }

    void themes()
    {
        QFETCH(QList<int>, codes);
        QFETCH(QColor, railColor);
        QFETCH(QColor, panelColor);
        QFETCH(QColor, treeColor);
        QFETCH(bool, lightButtons);

        // Room below the items shows the tree's own background.
        tree()->topLevelItem(0)->setExpanded(false);
        for (int code : codes)
            sidebar->applyTheme(code);
        // Lets style changes settle before the widgets are grabbed.
        QCoreApplication::processEvents();

        // Sampled just inside the bottom left of each widget, away from any items or text.
        QCOMPARE(pixel(rail(), QPoint(2, rail()->height() - 3)), railColor);
        if (panelColor.isValid()) {
            QWidget* biblePage = pages()->widget(0);
            QCOMPARE(pixel(biblePage, QPoint(2, biblePage->height() - 2)), panelColor);
        }
        QWidget* viewport = tree()->viewport();
        QCOMPARE(pixel(viewport, QPoint(5, viewport->height() - 5)), treeColor);

        // The hide button keeps its look in every theme; the chooser takes
        // the light field colours on the light panel.
        QCOMPARE(pixel(hideButton(), QPoint(2, 2)), QColor("#333333"));
        QCOMPARE(pixel(chooser(), QPoint(3, 3)), QColor(lightButtons ? "#ffffff" : "#333333"));

        QWidget* button = railButton(3);
        // The top middle of a rail button is light only on the light theme.
        QCOMPARE(pixel(button, QPoint(button->width() / 2, 3)).lightness() > 170, lightButtons);
    }
};

// Creates the application object and runs every private slot as a test.
QTEST_MAIN(TestLibrarySidebar)
#include "tst_librarysidebar.moc"
