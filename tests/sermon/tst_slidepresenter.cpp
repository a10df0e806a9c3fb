/*
 * Tests the presenter window that a slide builder opens on a chosen screen. It covers choosing the
 * display through a prompt, following the builder's slide list with keys and mouse buttons, and
 * closing through Escape or the action. It also covers taking edits live and dying with its
 * builder. main writes a three-screen configuration for the offscreen platform before QApplication
 * exists, so every test sees Main, Projector and TV side by side. A PromptAnswerer made in a test
 * sets how the next prompt is answered and records each request. Closed presenters are deleted
 * later, so tests flush deferred deletes before checking their QPointers.
 */
#include "promptanswerer.h"
#include "testenv.h"

#include "sermon/slidebuilder.h"
#include "sermon/slidepresenterwindow.h"
#include "sermon/slidesidefile.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

// Runs on the offscreen platform with three screens (see main below).

namespace {

// The geometries mirror the screens that main writes, left to right; a presenter is expected to
// fill one of them exactly.
const QRect kMain(0, 0, 1280, 720);
const QRect kProjector(1280, 0, 1024, 576);
const QRect kTv(2304, 0, 1600, 900);

// A slide with only its title set; every other field keeps Slide's defaults.
Slide slide(const QString& title)
{
    Slide s;
    s.title = title;
    return s;
}

// Fills the builder with count slides titled S1, S2 and so on by passing them through the
// side-file JSON format.
void loadDeck(SlideBuilder& b, int count)
{
    QList<Slide> deck;
    for (int i = 0; i < count; ++i)
        deck << slide(QString("S%1").arg(i + 1));
    b.loadSlidesFromJson(SlideSideFile::serialize(deck));
}

// Closed presenter windows go by deferred deletion; sending the DeferredDelete events here
// destroys them, so QPointer watches read null right after.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Every top-level SlidePresenterWindow still alive, used to prove that a cancel or close leaves no
// stray window.
QList<QWidget*> presenters()
{
    QList<QWidget*> found;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<SlidePresenterWindow*>(w))
            found << w;
    }
    return found;
}

} // namespace

class TestSlidePresenter : public QObject
{
    Q_OBJECT
private slots:
    // Fails early if the platform did not pick up main's configuration, since every screen name
    // below depends on it.
    void initTestCase()
    {
        TestEnv::prepare();
        QStringList names;
        for (QScreen* s : QGuiApplication::screens())
            names << s->name();
        QCOMPARE(names, QStringList({"Main", "Projector", "TV"}));
    }

    void chooseDisplayWithThreeScreens()
    {
        SlideBuilder b;
        // Puts the builder on Main, inside its 1280 by 720.
        b.setGeometry(100, 100, 900, 600);
        b.show();
        QCOMPARE(b.screen()->name(), QString("Main"));

        {
            // Cancelled: nothing opens, the mark is cleared.
            PromptAnswerer answers;
            // Cancels the one prompt that triggering Present raises.
            answers.cancel();
            b.presentAction()->trigger();
            QCOMPARE(answers.requests.size(), 1);
            const PromptRequest& asked = answers.requests[0];
            QCOMPARE(asked.kind, PromptRequest::Item);
            QCOMPARE(asked.title, QString("Choose Display"));
            QCOMPARE(asked.text, QString("Multiple displays detected. Choose the one connected to "
                                         "your projector/TV:"));
            QCOMPARE(asked.items, QStringList({"Main", "Projector", "TV"}));
            // With the builder on Main, the prompt is expected to preselect index 1, Projector.
            QCOMPARE(asked.current, 1);
            // A cancel must uncheck the checkable action again and leave its label as Present.
            QVERIFY(!b.presentAction()->isChecked());
            QCOMPARE(b.presentAction()->text(), QString("\u25B6 Present"));
            QVERIFY(!b.presenterWindow());
            QVERIFY(presenters().isEmpty());
        }

        PromptAnswerer answers;
        // Answering by screen name picks TV, the third screen.
        answers.text("TV");
        b.presentAction()->trigger();
        SlidePresenterWindow* presenter = b.presenterWindow();
        QVERIFY(presenter);
        QCOMPARE(presenter->screen()->name(), QString("TV"));
        // Full screen on TV means exactly its 1600 by 900 rectangle starting at x 2304.
        QCOMPARE(presenter->geometry(), kTv);
        QVERIFY(presenter->isFullScreen());
        QVERIFY(presenter->isVisible());
        // The builder owns the presenter as a child, which presenterGoesWithItsBuilder relies on.
        QCOMPARE(presenter->parent(), &b);
        QVERIFY(presenter->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(presenter->cursor().shape(), Qt::BlankCursor);
        QVERIFY(b.presentAction()->isChecked());
        QCOMPARE(b.presentAction()->text(), QString("\u23F9 Stop Presenting"));
        // It shows the selected slide at its own size.
        QVERIFY(presenter->hasSlide());
        QCOMPARE(presenter->currentSlide().title, QString("New Slide"));
        // The picture is rendered at the screen's size, 1600 by 900.
        QCOMPARE(presenter->shownPicture().size(), kTv.size());

        // "Stop Presenting" closes it.
        QPointer<SlidePresenterWindow> watch(presenter);
        // A second trigger toggles presenting off; the window goes by deferred deletion, hence the
        // flush before the check.
        b.presentAction()->trigger();
        flushDeletes();
        QVERIFY(watch.isNull());
        QVERIFY(!b.presenterWindow());
        QVERIFY(!b.presentAction()->isChecked());
        QCOMPARE(b.presentAction()->text(), QString("\u25B6 Present"));
    }

    void keysAndButtonsStepThroughTheDeck()
    {
        SlideBuilder b;
        // Three slides, S1 to S3, so both ends of the deck can be hit.
        loadDeck(b, 3);
        PromptAnswerer answers;
        answers.text("Projector");
        // togglePresent starts presenting as the action does, with the prompt answered Projector.
        b.togglePresent();
        SlidePresenterWindow* p = b.presenterWindow();
        QVERIFY(p);
        QCOMPARE(p->geometry(), kProjector);

        // Reads the presenter's slide afresh on each call, as p stays the same window while the
        // selection moves.
        const auto current = [&] { return p->currentSlide().title; };
        QCOMPARE(current(), QString("S1"));
        // Back on the first slide changes nothing.
        QTest::keyClick(p, Qt::Key_Left);
        QTest::mouseClick(p, Qt::RightButton);
        // A left key and a right click from index 0 must not wrap or go below 0.
        QCOMPARE(b.currentIndex(), 0);

        for (Qt::Key key : {Qt::Key_Space, Qt::Key_Right, Qt::Key_Down, Qt::Key_PageDown}) {
            // Resetting the thumbnail selection before each key gives every key the same start, 0
            // to 1; the presenter follows the list's current row.
            list(b)->setCurrentRow(0);
            QTest::keyClick(p, key);
            QCOMPARE(b.currentIndex(), 1);
            QCOMPARE(current(), QString("S2"));
        }
        for (Qt::Key key : {Qt::Key_Backspace, Qt::Key_Left, Qt::Key_Up, Qt::Key_PageUp}) {
            // Each backward key is tried from the last row, going from 2 to 1.
            list(b)->setCurrentRow(2);
            QTest::keyClick(p, key);
            QCOMPARE(b.currentIndex(), 1);
        }
        // Any button but the right one goes forward.
        list(b)->setCurrentRow(0);
        QTest::mouseClick(p, Qt::LeftButton);
        QCOMPARE(b.currentIndex(), 1);
        QTest::mouseClick(p, Qt::MiddleButton);
        // The middle button from 1 reaches the last slide, 2.
        QCOMPARE(b.currentIndex(), 2);
        QCOMPARE(current(), QString("S3"));
        // Forward on the last slide changes nothing.
        QTest::keyClick(p, Qt::Key_Right);
        QTest::mouseClick(p, Qt::LeftButton);
        // From index 2, both the right key and the left click stay at 2; the right click then
        // steps back to 1.
        QCOMPARE(b.currentIndex(), 2);
        QTest::mouseClick(p, Qt::RightButton);
        QCOMPARE(b.currentIndex(), 1);
        // Other keys do nothing.
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Home, Qt::Key_End})
            QTest::keyClick(p, key);
        QCOMPARE(b.currentIndex(), 1);
        // The same window stays open through all the navigation.
        QCOMPARE(b.presenterWindow(), p);
    }

    void escapeClosesAndResetsTheAction()
    {
        SlideBuilder b;
        PromptAnswerer answers;
        answers.text("Projector");
        b.togglePresent();
        QPointer<SlidePresenterWindow> p(b.presenterWindow());
        QVERIFY(p);
        // The spy must connect before Escape, while the window still exists.
        QSignalSpy closed(p.data(), &SlidePresenterWindow::closed);
        QTest::keyClick(p.data(), Qt::Key_Escape);
        flushDeletes();
        // closed fires once, and the builder then unchecks the action and drops its pointer.
        QCOMPARE(closed.size(), 1);
        QVERIFY(p.isNull());
        QVERIFY(!b.presenterWindow());
        QVERIFY(!b.presentAction()->isChecked());
        QCOMPARE(b.presentAction()->text(), QString("\u25B6 Present"));
        QVERIFY(presenters().isEmpty());
    }

    void editingReachesTheAudience()
    {
        SlideBuilder b;
        PromptAnswerer answers;
        answers.text("Projector");
        b.togglePresent();
        SlidePresenterWindow* p = b.presenterWindow();
        // cacheKey identifies the pixmap, so a changed key shows that the picture was redrawn, not
        // just the slide data updated.
        const qint64 before = p->shownPicture().cacheKey();
        auto* title = b.findChild<QLineEdit*>("slideTitleEdit");
        // Both setText and typed keys reach the presenter at once.
        title->setText("G");
        QCOMPARE(p->currentSlide().title, QString("G"));
        QTest::keyClicks(title, "race");
        QCOMPARE(p->currentSlide().title, QString("Grace"));
        QVERIFY(p->shownPicture().cacheKey() != before);
        // Adding a slide selects it, and the presenter switches to it, with the default title New
        // Slide.
        b.addSlide();
        QCOMPARE(p->currentSlide().title, QString("New Slide"));
    }

    void presenterGoesWithItsBuilder()
    {
        // The builder is made on the heap so it can be deleted mid-test; the presenter is its
        // child.
        auto* b = new SlideBuilder;
        PromptAnswerer answers;
        answers.text("TV");
        b->togglePresent();
        QPointer<SlidePresenterWindow> p(b->presenterWindow());
        QVERIFY(p);
        // Deleting a QObject parent destroys its children at once, so no flush is needed before
        // the check.
        delete b;
        QVERIFY(p.isNull());
    }

    void presenterWindowAlone()
    {
        QList<QSize> sizes;
        // Records each size the window asks to draw at and returns a black pixmap of that size, so
        // the window's sizing rules show in sizes.
        const auto renderer = [&sizes](const Slide&, int w, int h) {
            sizes << QSize(w, h);
            QPixmap pixmap(w, h);
            pixmap.fill(Qt::black);
            return pixmap;
        };
        // Built directly on the second screen, Projector, with no builder as its parent.
        auto* window = new SlidePresenterWindow(renderer, QGuiApplication::screens().at(1), nullptr);
        QPointer<SlidePresenterWindow> watch(window);
        // Close is expected to delete the window; the end of the test checks that through watch.
        QVERIFY(window->testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(window->geometry(), kProjector);
        // Resizes before the first slide draw nothing.
        QVERIFY(sizes.isEmpty());
        QVERIFY(!window->hasSlide());

        window->showSlide(slide("A"));
        // The first slide is drawn at the screen's size, 1024 by 576.
        QCOMPARE(sizes.takeLast(), kProjector.size());

        // Too small to draw for: drawn at 1920 by 1080.
        window->hide();
        // Leaving the full-screen state lets the plain resize to 300 by 80 take effect.
        window->setWindowState(Qt::WindowNoState);
        window->resize(300, 80);
        sizes.clear();
        window->showSlide(slide("B"));
        // A window of 300 by 80 is too small to draw for, so the slide renders at 1920 by 1080
        // instead.
        QCOMPARE(sizes.takeLast(), QSize(1920, 1080));
        // A resize draws the kept slide again at the new size.
        window->resize(640, 360);
        window->show();
        // Delivers the resize and show, so the window redraws the kept slide B at 640 by 360.
        QCoreApplication::processEvents();
        QCOMPARE(window->size(), QSize(640, 360));
        QCOMPARE(sizes.last(), QSize(640, 360));
        QCOMPARE(window->currentSlide().title, QString("B"));

        QSignalSpy next(window, &SlidePresenterWindow::nextRequested);
        QSignalSpy prev(window, &SlidePresenterWindow::prevRequested);
        QSignalSpy closed(window, &SlidePresenterWindow::closed);
        // Page Down asks for the next slide and the right button for the previous one; with no
        // builder, only the signals show it.
        QTest::keyClick(window, Qt::Key_PageDown);
        QTest::mouseClick(window, Qt::RightButton);
        QCOMPARE(next.size(), 1);
        QCOMPARE(prev.size(), 1);
        // close() emits closed once and, through WA_DeleteOnClose, schedules the deletion that
        // flushDeletes carries out.
        window->close();
        flushDeletes();
        QCOMPARE(closed.size(), 1);
        QVERIFY(watch.isNull());
    }

private:
    // Finds the builder's thumbnail list by object name; setting its current row is how these
    // tests move the selection.
    static QListWidget* list(SlideBuilder& b) { return b.findChild<QListWidget*>("thumbnailList"); }
};

// Uses its own main rather than QTEST_MAIN, because the platform's screen configuration must be in
// the environment before QApplication is built.
int main(int argc, char** argv)
{
    // Three screens for the screen choice, side by side.
    const QString config = qEnvironmentVariable("QLY_TEST_SANDBOX") + "/screens.json";
    // Each screen sits right of the last at 96 DPI and device pixel ratio 1, so logical and device
    // pixels agree and geometries compare exactly.
    const QByteArray json = QStringLiteral(
        R"({"screens":[)"
        R"({"name":"Main","x":0,"y":0,"width":1280,"height":720,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1},)"
        R"({"name":"Projector","x":1280,"y":0,"width":1024,"height":576,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1},)"
        R"({"name":"TV","x":2304,"y":0,"width":1600,"height":900,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})")
                                .toUtf8();
    // Without the file the platform would not have the three screens, and every screen check would
    // fail, so it stops at once.
    if (!TestEnv::writeFile(config, json))
        qFatal("Cannot write the screen configuration %s", qPrintable(config));
    // The offscreen platform's configfile option makes it read the JSON just written.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    QApplication app(argc, argv);
    TestSlidePresenter test;
    // Sets the source path that QTEST_MAIN would otherwise set.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_slidepresenter.moc"
