// The welcome video dialog: its time texts, where it looks for the video,
// and a real clip played to its end.
#include "labellook.h"
#include "testenv.h"
#include "unansweredprompts.h"

#include "core/logger.h"
#include "app/mainwindow.h"
#include "core/prompts.h"
#include "app/welcomewizard.h"

#include <QAudioOutput>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QStandardPaths>
#include <QTimer>
#include <QVideoWidget>
#include <QtTest>

namespace {

// The log written since a position.
QString logSince(qint64 position)
{
    // Reads the log from a byte offset that logSize gave earlier, so a test sees only what was
    // written after its mark. A log that cannot be opened yields an empty string, so every later
    // contains check on it fails.
    QFile log(Logger::getLogPath());
    if (!log.open(QIODevice::ReadOnly))
        return QString();
    log.seek(position);
    return QString::fromUtf8(log.readAll());
}

qint64 logSize()
{
    // This is the log file's size in bytes. QFileInfo reports 0 for a file that does not exist
    // yet, so a mark taken then makes logSince read the whole log.
    return QFileInfo(Logger::getLogPath()).size();
}

QPushButton* button(QWidget& w, const QString& text)
{
    // Searches every descendant of the widget and returns the first push button whose text equals
    // the given text exactly, or nullptr if none does.
    for (QPushButton* b : w.findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

} // namespace

class TestWelcomeWizard : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Runs once before all tests. The logger is started here because logSize and logSince read
        // its file.
        TestEnv::prepare();
        Logger::init("test");
    }

    void cleanup()
    {
        // Removes any clip playsARealClip left in the working folder. Otherwise tests such as
        // withoutAVideo would find a video there.
        QFile::remove(TestEnv::workDir() + "/welcome.mp4");
    }

    void formatTime_data()
    {
        // The duration chooses the format. Under an hour gives mm:ss; an hour or more gives
        // hh:mm:ss even for a small position, e.g. 5000 ms of a 3600000 ms video is "00:00:05".
        // Positions are cut to whole seconds (999 ms reads "00:00"), and a negative one shows as
        // zero.
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << qint64(0) << "00:00";
        QTest::newRow("below a second") << qint64(999) << qint64(20000) << "00:00";
        QTest::newRow("minute and second") << qint64(61000) << qint64(120000) << "01:01";
        QTest::newRow("last short duration") << qint64(3599999) << qint64(3599999) << "59:59";
        QTest::newRow("an hour long") << qint64(3600000) << qint64(3600000) << "01:00:00";
        QTest::newRow("short position, long video") << qint64(5000) << qint64(3600000) << "00:00:05";
        QTest::newRow("two hours") << qint64(7384000) << qint64(7400000) << "02:03:04";
        QTest::newRow("negative") << qint64(-5) << qint64(1000) << "00:00";
    }
    void formatTime()
    {
        QFETCH(qint64, ms);
        QFETCH(qint64, duration);
        QFETCH(QString, text);
        QCOMPARE(WelcomeWizard::formatTime(ms, duration), text);
    }

    void searchOrder_data()
    {
        // Each row lists which of three places hold a welcome.mp4: the program folder "bin", the
        // working folder "work", and the root above "bin". The expected hit is the first present
        // in that order, or an empty string when none is.
        QTest::addColumn<QStringList>("present"); // of "bin", "work", "above"
        QTest::addColumn<QString>("found");
        QTest::newRow("all: beside the program") << QStringList{"bin", "work", "above"} << "bin/welcome.mp4";
        QTest::newRow("working folder next") << QStringList{"work", "above"} << "work/welcome.mp4";
        QTest::newRow("above the program last") << QStringList{"above"} << "bin/../welcome.mp4";
        QTest::newRow("none") << QStringList{} << "";
    }
    void searchOrder()
    {
        QFETCH(QStringList, present);
        QFETCH(QString, found);
        // A fresh tree for each row, so files left by an earlier row cannot change the result.
        const QString root = TestEnv::workDir() + "/search";
        QDir(root).removeRecursively();
        QVERIFY(QDir().mkpath(root + "/bin") && QDir().mkpath(root + "/work"));
        for (const QString& where : present)
            QVERIFY(TestEnv::writeFile(root + (where == "above" ? QString() : "/" + where) + "/welcome.mp4", "x"));
        // The expected path keeps "bin/.." as written, so the result is compared against the
        // candidate built from the program folder, not a cleaned path.
        QCOMPARE(WelcomeWizard::findVideo(root + "/bin", root + "/work"), found.isEmpty() ? QString() : root + "/" + found);
    }

    // The window's sheet of every theme reaches the dialog; the time and
    // volume labels stay light on the dark control bar all the same.
    void controlBarLabelsUnderEveryWindowTheme_data()
    {
        // The theme index is passed to MainWindow::themeStyleSheet; rows 0, 1 and 2 are named
        // system, dark and light.
        QTest::addColumn<int>("theme");
        QTest::newRow("system") << 0;
        QTest::newRow("dark") << 1;
        QTest::newRow("light") << 2;
    }

    void controlBarLabelsUnderEveryWindowTheme()
    {
        QFETCH(int, theme);
        QWidget window;
        window.setStyleSheet(MainWindow::themeStyleSheet(theme));
        // The dialog is a child of the themed window, so the window's style sheet cascades into
        // it.
        WelcomeWizard w(&window);
        w.resize(800, 600);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Both labels are found by how their text starts: the time label before any media is
        // loaded, and the volume label.
        for (const QString start : {"00:00 / 00:00", "Vol:"}) {
            QLabel* label = labelStarting(&w, start);
            QVERIFY(label);
            const LabelLook look = lookOf(&w, label);
            // Whatever the theme, the colour behind each label must be "#1e1e1e", and the text
            // contrast must be above 100 on the scale lookOf measures.
            QCOMPARE(look.behind.name(), QString("#1e1e1e"));
            QVERIFY2(look.textContrast > 100, qPrintable(start));
        }
    }

    void withoutAVideo()
    {
        // The mark is taken before the dialog exists, so the search is inside logSince(mark)
        // whether it runs on construction or on show.
        const qint64 mark = logSize();
        WelcomeWizard w;
        QCOMPARE(w.windowTitle(), QString("Welcome to Quillory"));
        QVERIFY(w.minimumWidth() >= 800 && w.minimumHeight() >= 600);
        QCOMPARE(w.timeLabel()->text(), QString("00:00 / 00:00"));
        QCOMPARE(w.playButton()->text(), QString("Play"));
        QCOMPARE(w.videoPath(), QString());
        w.show();
        // After a short wait with no video found, nothing has started: the button still reads
        // "Play".
        QTest::qWait(100);
        QCOMPARE(w.playButton()->text(), QString("Play"));

        const QString log = logSince(mark);
        QVERIFY(log.contains("WelcomeWizard: Attempting to load video..."));
        // Exactly three candidate paths are logged, the three places of searchOrder, each in
        // double quotes.
        QCOMPARE(log.count("WelcomeWizard: Checking path:"), 3);
        const QString dir = QCoreApplication::applicationDirPath();
        QVERIFY(log.contains("\"" + dir + "/welcome.mp4\""));
        QVERIFY(log.contains("\"" + TestEnv::workDir() + "/welcome.mp4\""));
        QVERIFY(log.contains("\"" + dir + "/../welcome.mp4\""));
        QVERIFY(log.contains("WelcomeWizard: No video file found in any search path!"));
    }

    // On a small or scaled screen (1366 x 768 at 200 % and 150 %) the dialog
    // asks no more than the screen has, and "Get Started" shows whole.
    void fitsASmallScreen_data()
    {
        QTest::addColumn<QSize>("available");
        QTest::newRow("683 x 384") << QSize(683, 384);
        QTest::newRow("910 x 512") << QSize(910, 512);
        // The large row checks that on a big screen the least size stays at 800 x 600.
        QTest::newRow("1920 x 1080") << QSize(1920, 1080);
    }

    void fitsASmallScreen()
    {
        QFETCH(QSize, available);
        const QSize least = WelcomeWizard::leastSize(available);
        // leastSize clips the 800 x 600 minimum to the screen in each dimension separately. So 683
        // x 384 stays 683 x 384, 910 x 512 gives 800 x 512, and 1920 x 1080 gives 800 x 600.
        QCOMPARE(least, QSize(800, 600).boundedTo(available));
        WelcomeWizard w;
        // The test applies the least size itself. It then checks that the window really gets that
        // size and that the button is laid out inside it.
        w.setMinimumSize(least);
        w.resize(least);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.size(), least);
        QPushButton* start = nullptr;
        for (QPushButton* button : w.findChildren<QPushButton*>())
            if (button->text() == QLatin1String("Get Started"))
                start = button;
        QVERIFY(start);
        // QTRY is used because layout and visibility settle through events after show.
        QTRY_VERIFY(start->isVisible());
        const QRect shown(start->mapTo(&w, QPoint(0, 0)), start->size());
        // The button's rectangle, mapped into dialog coordinates, must lie wholly inside the
        // dialog; on failure the message prints that rectangle.
        QVERIFY2(w.rect().contains(shown),
                 qPrintable(QString("%1,%2 %3x%4").arg(shown.x()).arg(shown.y())
                                .arg(shown.width()).arg(shown.height())));
        // The button must not be squeezed below the width its text asks for.
        QVERIFY(start->width() >= start->sizeHint().width());
    }

    void volume()
    {
        WelcomeWizard w;
        // The slider's 0 to 100 maps linearly onto the audio output's 0.0 to 1.0, so 40 gives 0.4.
        // QCOMPARE compares floats fuzzily, so exact literals work here.
        QCOMPARE(w.volumeSlider()->value(), 40);
        QCOMPARE(w.audioOutput()->volume(), 0.4f);
        w.volumeSlider()->setValue(0);
        QCOMPARE(w.audioOutput()->volume(), 0.0f);
        w.volumeSlider()->setValue(100);
        QCOMPARE(w.audioOutput()->volume(), 1.0f);
    }

    void escapeLeavesFullScreenThenCloses()
    {
        WelcomeWizard w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Full screen applies to the video widget, not the dialog, so the dialog itself stays
        // visible.
        w.toggleFullScreen();
        QVERIFY(w.videoWidget()->isFullScreen());
        QCOMPARE(w.fullScreenButton()->text(), QString("Exit Full Screen"));
        // The first Escape must only leave full screen. If it reached QDialog's default handling,
        // the dialog would be rejected and hidden.
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(!w.videoWidget()->isFullScreen());
        QCOMPARE(w.fullScreenButton()->text(), QString("Full Screen"));
        QVERIFY(w.isVisible());

        // The full-screen video is a window of its own; Escape there too.
        w.toggleFullScreen();
        // The key goes to the video widget itself, which is its own top-level window while full
        // screen.
        QTest::keyClick(w.videoWidget(), Qt::Key_Escape);
        QVERIFY(!w.videoWidget()->isFullScreen());
        QVERIFY(w.isVisible());

        // With full screen off, Escape falls through to QDialog's default, which rejects and hides
        // the dialog.
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(!w.isVisible());
        QCOMPARE(w.result(), int(QDialog::Rejected));
    }

    void playsARealClip()
    {
        // The clip is made at test time with ffmpeg; without it the test is skipped, not failed.
        const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
        if (ffmpeg.isEmpty())
            QSKIP("ffmpeg is not installed, so no clip can be made.");
        const QString clip = TestEnv::workDir() + "/welcome.mp4";
        QProcess make;
        // Makes a two-second clip with video and a sine tone, in H.264 and AAC, as welcome.mp4 in
        // the working folder. "+faststart" moves the index to the file's start.
        make.start(ffmpeg, {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            "color=c=0x336699:s=320x240:r=10:d=2", "-f", "lavfi", "-i",
                            "sine=frequency=440:duration=2", "-t", "2", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                            "-c:a", "aac", "-b:a", "32k", "-movflags", "+faststart", clip});
        // Encoding gets up to 30 s; a nonzero exit code means the clip could not be made.
        QVERIFY(make.waitForFinished(30000));
        QCOMPARE(make.exitCode(), 0);

        const qint64 mark = logSize();
        WelcomeWizard w;
        // The clip is found as soon as the dialog is built, before it is shown.
        QCOMPARE(w.videoPath(), clip);
        w.show();
        // Playback starts by itself once the dialog is shown; the button turns to "Pause" when it
        // plays.
        QTRY_COMPARE_WITH_TIMEOUT(w.playButton()->text(), QString("Pause"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(w.positionSlider()->maximum() > 0, 10000);
        // The slider's maximum follows the media duration in milliseconds. The 2000 ms clip is
        // accepted within 150 ms either way.
        QVERIFY2(qAbs(w.positionSlider()->maximum() - 2000) <= 150, qPrintable(QString::number(w.positionSlider()->maximum())));
        QTRY_COMPARE_WITH_TIMEOUT(w.player()->mediaStatus(), QMediaPlayer::EndOfMedia, 15000);
        QCOMPARE(w.playButton()->text(), QString("Play"));
        // After the end, the duration part of the label reads 00:02, in mm:ss form because the
        // clip is under an hour.
        QVERIFY2(w.timeLabel()->text().endsWith(" / 00:02"), qPrintable(w.timeLabel()->text()));

        const QString log = logSince(mark);
        QVERIFY(log.contains("WelcomeWizard: Found video at: \"" + clip + "\""));
        QVERIFY(log.contains("WelcomeWizard: Play() called."));
        // Any player error logged during the run fails the test, and the log is printed.
        QVERIFY2(!log.contains("Media Player Error"), qPrintable(log));
    }

    void runsAsARealDialog()
    {
        // Held for the whole test, so the dialog below runs through Prompts::runDialog as a real
        // modal dialog.
        const RealDialogs realDialogs;
        WelcomeWizard w;
        // runDialog blocks until the dialog ends, so the click is scheduled 200 ms ahead. The
        // timer is tied to the dialog's lifetime.
        QTimer::singleShot(200, &w, [&w] { button(w, "Get Started")->click(); });
        QCOMPARE(Prompts::runDialog(&w), int(QDialog::Accepted));
    }
};

QTEST_MAIN(TestWelcomeWizard)
#include "tst_welcomewizard.moc"
