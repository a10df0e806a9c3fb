// Hardware and memory checks of the AI panel: the graphics-card table, the
// memory estimate and verdict, the warning before a start with its smaller
// model and its "don't warn again" choice, the memory display with its
// low-memory notice, the low-RAM flag and the once-per-run hardware warning.
#include "fakeaiprovider.h"
#include "fakesystemprobe.h"
#include "modalanswerer.h"
#include "promptanswerer.h"
#include "testenv.h"

#include "ai/aifolders.h"
#include "ai/aihelper.h"
#include "ai/chatbrowser.h"
#include "ai/memorycheck.h"
#include "core/apppaths.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkProxy>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Bytes in one GiB; the memory estimate treats this as one GB, so file sizes built from it give
// round figures.
constexpr qint64 kGiB = qint64(1024) * 1024 * 1024;

// The model file most tests place in the local AI folder; cancelledStart shows the status button
// starts this file, and the skip setting is keyed by this file name.
const QString kDefaultModel = QStringLiteral("Meta-Llama-3.1-8B-Instruct-Q4_K_M.gguf");
// The smaller model the warning offers; its button text is this name without .gguf.
const QString kSmallModel = QStringLiteral("Qwen2.5-3B-Instruct-Q4_K_M.gguf");

// Builds text in the layout the probe parses, turning GB into kB by multiplying by 1024 twice, so
// 16.0 GB becomes 16777216 kB. MemAvailable is present, so the tiny MemFree and Buffers values
// never enter the available figure.
QByteArray meminfo(double totalGB, double availableGB)
{
    return "MemTotal:       " + QByteArray::number(qint64(totalGB * 1024 * 1024))
           + " kB\nMemFree:         100 kB\nMemAvailable:   "
           + QByteArray::number(qint64(availableGB * 1024 * 1024)) + " kB\nBuffers: 5 kB\n";
}

// The file size whose need with the context is `need` GB.
qint64 bytesForNeed(double need, int ctxSize)
{
    // Inverts the estimate need = 1.05 x fileGB + 0.125 x ctxSize / 1024 + 0.5 that needEstimate
    // checks. For need 3.0 and a 4096 context this gives (3.0 - 0.5 - 0.5) / 1.05 = 1.905 GB. The
    // cast truncates, so the resulting need lands a hair below the target, never above it.
    return qint64((need - 0.125 * ctxSize / 1024.0 - 0.5) / 1.05 * double(kGiB));
}

} // namespace

// Each test starts from a fresh temporary root with app and local AI folders, a probe reading a
// meminfo file of 16 GB total and 4 GB free, no settings file and a cleared hardware-warning flag.
// The panel is built last because it reads memory once at construction.
class TestMemoryCheck : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> root;
    // Outlives the panel: cleanup resets the panel first, then the probe, then restores the
    // standard folders before the temporary root is removed.
    std::unique_ptr<FakeSystemProbe> probe;
    std::unique_ptr<AiHelper> panel;

    QString localAi() const { return root->path() + "/local/AI"; }
    QString appAi() const { return root->path() + "/app/AI"; }
    QString meminfoPath() const { return root->path() + "/meminfo"; }
    QString chatText() const { return panel->chatView()->toPlainText(); }

    // A failed QVERIFY here returns only from this helper; the failure is still recorded, but the
    // calling test carries on.
    void setMemory(double totalGB, double availableGB)
    {
        QVERIFY(TestEnv::writeFile(meminfoPath(), meminfo(totalGB, availableGB)));
    }

    // A model file of that size that takes no disk space.
    static QString sparseModel(const QString& path, qint64 bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write("GGUF") != 4 || !file.resize(bytes))
            return QString();
        return path;
    }

    static QSettings localSettings()
    {
        // A new QSettings on each call, reading the INI file the panel writes, so the checks see
        // what was stored on disk.
        return QSettings(AppPaths::localSettingsFile(), QSettings::IniFormat);
    }

private slots:
    void initTestCase()
    {
        TestEnv::prepare();
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    }

    void init()
    {
        root = std::make_unique<QTemporaryDir>();
        QVERIFY(root->isValid());
        AiFolders folders;
        folders.applicationDir = root->path() + "/app";
        folders.localDataDir = root->path() + "/local";
        AiFolders::setCurrent(folders);
        probe = std::make_unique<FakeSystemProbe>(16);
        setMemory(16.0, 4.0);
        probe->setMemInfoPath(meminfoPath());
        // A skip choice stored by an earlier test would otherwise let its model start unasked.
        QFile::remove(AppPaths::localSettingsFile());
        // The hardware warning is shown once per run, not per panel; clearing it lets every data
        // row warn again.
        AiHelper::resetHardwareWarning();
        panel = std::make_unique<AiHelper>();
    }

    void cleanup()
    {
        panel.reset();
        probe.reset();
        AiFolders::resetToStandard();
        root.reset();
    }

    // ---- pure rules --------------------------------------------------------

    void graphicsTable_data()
    {
        QTest::addColumn<QString>("names");
        QTest::addColumn<QString>("vendor");
        QTest::addColumn<QString>("gpu");
        QTest::addColumn<int>("vram");
        QTest::addColumn<bool>("hasGpu");

        // The card names are matched case-sensitively in the text of all cards together. A 2070 on
        // another card's line still counts, NVIDIA wins over an Intel card listed first, a GT 1030
        // is classed with the 30-series like an RTX 3060, and lower-case vendor names find
        // nothing.
        QTest::newRow("RTX 2070") << "NVIDIA Corporation TU106 [GeForce RTX 2070]" << "NVIDIA" << "RTX 2070 8GB" << 8 << true;
        QTest::newRow("GTX 1660") << "NVIDIA Corporation TU116 [GeForce GTX 1660 SUPER]" << "NVIDIA" << "GTX 1660 6GB" << 6 << true;
        QTest::newRow("RTX 3060") << "NVIDIA Corporation GA106 [GeForce RTX 3060]" << "NVIDIA" << "RTX 30-series 8GB" << 8 << true;
        QTest::newRow("GT 1030 counts as 30") << "NVIDIA Corporation GP108 [GeForce GT 1030]" << "NVIDIA" << "RTX 30-series 8GB" << 8 << true;
        QTest::newRow("other NVIDIA") << "NVIDIA Corporation TU117M [GeForce GTX 1650 Mobile]" << "NVIDIA" << "NVIDIA GeForce GPU" << 4 << true;
        QTest::newRow("2070 on another line") << "NVIDIA Corporation GP107\nIntel Corporation Device 2070" << "NVIDIA" << "RTX 2070 8GB" << 8 << true;
        QTest::newRow("NVIDIA before Intel") << "Intel Corporation UHD Graphics 620\nNVIDIA Corporation GP108M [GeForce MX150]" << "NVIDIA" << "NVIDIA GeForce GPU" << 4 << true;
        QTest::newRow("AMD") << "Advanced Micro Devices, Inc. [AMD/ATI] Navi 23" << "AMD" << "AMD Radeon GPU" << 4 << true;
        QTest::newRow("Radeon alone") << "ATI Technologies Radeon HD 5450" << "AMD" << "AMD Radeon GPU" << 4 << true;
        // Intel counts as a GPU yet gets 0 GB of VRAM.
        QTest::newRow("Intel") << "Intel Corporation Alder Lake-P GT2 [Iris Xe Graphics]" << "Intel" << "Intel UHD/Arc Graphics" << 0 << true;
        QTest::newRow("case-sensitive") << "nvidia corporation geforce" << "Unknown" << "None" << 0 << false;
        QTest::newRow("unknown vendor") << "Matrox Electronics Systems Ltd. G200eR2" << "Unknown" << "None" << 0 << false;
        QTest::newRow("nothing") << "" << "Unknown" << "None" << 0 << false;
    }

    void graphicsTable()
    {
        QFETCH(QString, names);
        QFETCH(QString, vendor);
        QFETCH(QString, gpu);
        QFETCH(int, vram);
        QFETCH(bool, hasGpu);
        const HardwareInfo hw = MemoryCheck::classifyGraphics(names);
        QCOMPARE(hw.gpuVendor, vendor);
        QCOMPARE(hw.gpuName, gpu);
        QCOMPARE(hw.vramGB, vram);
        QCOMPARE(hw.hasGpu, hasGpu);
    }

    void hardwareFromTheProbe()
    {
        probe->setRamGB(31);
        probe->setCards({"Intel Corporation UHD Graphics 620", "NVIDIA Corporation GA107M [GeForce RTX 3050 Mobile]"});
        // RAM comes from the probe and cores from QThread::idealThreadCount. The card names go
        // through the same table, so the RTX 3050 lands in the 30-series even though the Intel
        // card is listed first.
        const HardwareInfo hw = panel->detectHardware();
        QCOMPARE(hw.ramGB, 31);
        QCOMPARE(hw.cpuCores, QThread::idealThreadCount());
        QCOMPARE(hw.gpuName, QString("RTX 30-series 8GB"));
        QCOMPARE(hw.gpuVendor, QString("NVIDIA"));
    }

    void needEstimate()
    {
        // 4 GiB x 1.05 = 4.2, plus 0.125 x 4096 / 1024 = 0.5 for the context, plus 0.5 gives 5.2;
        // halving the context takes 0.25 off. QCOMPARE on doubles is fuzzy, so rounding in the sum
        // does not fail it.
        QCOMPARE(MemoryCheck::estimateModelNeedGB(4 * kGiB, 4096), 5.2);
        QCOMPARE(MemoryCheck::estimateModelNeedGB(4 * kGiB, 2048), 4.95);
        QCOMPARE(MemoryCheck::estimateModelNeedGB(0, 2048), 0.75);
    }

    void verdict_data()
    {
        QTest::addColumn<double>("need");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("available");
        QTest::addColumn<QString>("verdict");
        // The verdict is ok while need is at most 0.9 x available, tight while it is at most 0.9 x
        // total, and too big above that. With 8 of 16 GB free the edges are 7.2 and 14.4.
        QTest::newRow("fits") << 3.0 << 16.0 << 8.0 << "ok";
        QTest::newRow("exactly 0.9 x available") << 0.9 * 8.0 << 16.0 << 8.0 << "ok";
        QTest::newRow("above 0.9 x available") << 7.21 << 16.0 << 8.0 << "tight";
        QTest::newRow("exactly 0.9 x total") << 0.9 * 16.0 << 16.0 << 8.0 << "tight";
        QTest::newRow("above 0.9 x total") << 14.41 << 16.0 << 16.0 << "too big";
    }

    void verdict()
    {
        QFETCH(double, need);
        QFETCH(double, total);
        QFETCH(double, available);
        QFETCH(QString, verdict);
        QCOMPARE(MemoryCheck::verdictText(MemoryCheck::assess(need, total, available)), verdict);
    }

    void alternative_data()
    {
        QTest::addColumn<QList<double>>("needs");
        QTest::addColumn<double>("available");
        QTest::addColumn<int>("pick");
        // Returns the index of the largest need not above 0.9 x available, or -1 when none
        // qualifies. With 4 GB free the limit is 3.6, so 3.7 is skipped, and of two equal needs
        // the first is kept.
        QTest::newRow("largest that fits") << QList<double>{2.0, 3.0} << 4.0 << 1;
        QTest::newRow("order does not matter") << QList<double>{3.0, 2.0} << 4.0 << 0;
        QTest::newRow("too large skipped") << QList<double>{2.0, 3.7, 3.0} << 4.0 << 2;
        QTest::newRow("exactly 0.9 x available fits") << QList<double>{0.9 * 4.0} << 4.0 << 0;
        QTest::newRow("a tie keeps the first") << QList<double>{3.0, 3.0} << 4.0 << 0;
        QTest::newRow("none fits") << QList<double>{3.7, 5.0} << 4.0 << -1;
        QTest::newRow("none installed") << QList<double>{} << 4.0 << -1;
    }

    void alternative()
    {
        QFETCH(QList<double>, needs);
        QFETCH(double, available);
        QFETCH(int, pick);
        QCOMPARE(MemoryCheck::pickAlternative(needs, available), pick);
    }

    void boxTexts()
    {
        using MemoryCheck::Verdict;
        // The model name is HTML-escaped, need and free memory are shown to one decimal (3.24 as
        // 3.2), and the total 8.0 appears as 8.
        QCOMPARE(MemoryCheck::boxText(Verdict::TooBig, "a<b>.gguf", 5.2, 8.0, 3.24),
                 QString("<b>This AI model is too large for this computer.</b><br><br>a&lt;b&gt;.gguf "
                         "needs about <b>5.2 GB</b> of memory. This computer has 8 GB, and about "
                         "<b>3.2 GB</b> is free right now."));
        QVERIFY(MemoryCheck::boxText(Verdict::Tight, "m.gguf", 5.2, 16.0, 4.0)
                    .startsWith("<b>This AI model may not fit in the memory that's free right now.</b><br><br>m.gguf"));
        // The flag says whether a smaller model is being offered: without one the text points to
        // downloads or Online AI, with one it suggests using it.
        QCOMPARE(MemoryCheck::informativeText(Verdict::TooBig, false),
                 QString("Starting it would likely make the computer freeze. Download a smaller model "
                         "(3B) from Settings > AI > Get More Models, or switch to Online AI."));
        QCOMPARE(MemoryCheck::informativeText(Verdict::TooBig, true),
                 QString("Starting it would likely make the computer freeze. Use a smaller model instead."));
        QCOMPARE(MemoryCheck::informativeText(Verdict::Tight, false),
                 QString("Starting it anyway could make the computer very slow or unresponsive until "
                         "the AI is stopped. Closing other programs (web browsers especially) frees memory."));
        QVERIFY(MemoryCheck::informativeText(Verdict::Tight, true).endsWith("frees memory, or you can use a smaller model."));
        QCOMPARE(MemoryCheck::useButtonText(kSmallModel), QString("Use Qwen2.5-3B-Instruct-Q4_K_M"));
        // Unlike the box, the log line prints every figure to one decimal: 3.96 as 4.0 and the
        // total as 16.0.
        QCOMPARE(MemoryCheck::logLine("m.gguf", 5.2, 3.96, 16.0, Verdict::Tight),
                 QString("Memory check: m.gguf needs ~5.2 GB; 4.0 GB available of 16.0 GB -> tight\n"));
    }

    void meminfoParsing_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("available");
        QTest::newRow("MemAvailable") << QByteArray("MemTotal: 1000 kB\nMemFree: 10 kB\nMemAvailable: 600 kB\nBuffers: 20 kB\nCached: 30 kB\n") << qint64(1000) << qint64(600);
        // Without MemAvailable, available is MemFree + Buffers + Cached, 10 + 20 + 30 = 60;
        // SwapCached is not added.
        QTest::newRow("older kernel") << QByteArray("MemTotal: 1000 kB\nMemFree: 10 kB\nBuffers: 20 kB\nCached: 30 kB\nSwapCached: 99 kB\n") << qint64(1000) << qint64(60);
        QTest::newRow("keys in any case") << QByteArray("memtotal: 1000 kB\nMEMAVAILABLE: 700 kB\n") << qint64(1000) << qint64(700);
        // An unreadable number leaves that figure at 0 while the other lines still count.
        QTest::newRow("bad value ignored") << QByteArray("MemTotal: lots kB\nMemAvailable: 5 kB\n") << qint64(0) << qint64(5);
        // Blank lines and lines without a colon are skipped, and tabs and spaces around the value
        // are allowed.
        QTest::newRow("blank lines and junk") << QByteArray("\n\nno colon here\nMemTotal:\t  2048 kB\n") << qint64(2048) << qint64(0);
        QTest::newRow("empty") << QByteArray() << qint64(0) << qint64(0);
    }

    void meminfoParsing()
    {
        QFETCH(QByteArray, text);
        QFETCH(qint64, total);
        QFETCH(qint64, available);
        const SystemProbe::MemoryStatus status = SystemProbe::parseMemInfo(text);
        QCOMPARE(status.totalKb, total);
        QCOMPARE(status.availableKb, available);
    }

    void memoryDisplayRules_data()
    {
        QTest::addColumn<qint64>("totalKb");
        QTest::addColumn<qint64>("availableKb");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("level");
        const qint64 g = 1024 * 1024;
        // Used memory is total minus available, shown in GB to one decimal. Up to 70 % used is
        // Normal, above 70 % up to 90 % High, above 90 % Critical: 7 of 10 is still Normal, 71 of
        // 100 High, 91 of 100 Critical.
        QTest::newRow("half used") << 16 * g << 8 * g << "RAM: 8.0/16.0 GB" << int(MemoryCheck::MemoryLevel::Normal);
        QTest::newRow("70 % is normal") << 10 * g << 3 * g << "RAM: 7.0/10.0 GB" << int(MemoryCheck::MemoryLevel::Normal);
        QTest::newRow("above 70 %") << 100 * g << 29 * g << "RAM: 71.0/100.0 GB" << int(MemoryCheck::MemoryLevel::High);
        QTest::newRow("90 % is high") << 10 * g << 1 * g << "RAM: 9.0/10.0 GB" << int(MemoryCheck::MemoryLevel::High);
        QTest::newRow("above 90 %") << 100 * g << 9 * g << "RAM: 91.0/100.0 GB" << int(MemoryCheck::MemoryLevel::Critical);
        // More available than total shows 0.0 used rather than a negative figure.
        QTest::newRow("more available than total") << 4 * g << 5 * g << "RAM: 0.0/4.0 GB" << int(MemoryCheck::MemoryLevel::Normal);
    }

    void memoryDisplayRules()
    {
        QFETCH(qint64, totalKb);
        QFETCH(qint64, availableKb);
        QFETCH(QString, label);
        QFETCH(int, level);
        const MemoryCheck::MemoryDisplay d = MemoryCheck::memoryDisplay(totalKb, availableKb);
        QCOMPARE(d.label, label);
        QCOMPARE(int(d.level), level);
    }

    // ---- the check before a start --------------------------------------------

    void fitsWithoutAsking()
    {
        QString path = sparseModel(localAi() + "/" + kDefaultModel, 2 * kGiB);
        PromptAnswerer answers;
        // 2 GiB x 1.05 = 2.1, plus 0.25 for the 2048 context and 0.5, gives the 2.85; 3.6 is 0.9
        // of the 4 GB free. PromptAnswerer records every prompt, so an empty list means none was
        // shown.
        QVERIFY(panel->confirmModelFitsMemory(path, 2048)); // needs 2.85, 3.6 allowed
        QVERIFY(answers.requests.isEmpty());
        // A missing model or unreadable memory figures: no check at all.
        QString missing = localAi() + "/missing.gguf";
        QVERIFY(panel->confirmModelFitsMemory(missing, 2048));
        // 40 GiB would be far too big, but with the meminfo file gone there are no figures to
        // judge by, and the start is allowed.
        QString big = sparseModel(localAi() + "/big.gguf", 40 * kGiB);
        probe->setMemInfoPath(root->path() + "/no-meminfo");
        QVERIFY(panel->confirmModelFitsMemory(big, 2048));
        QVERIFY(answers.requests.isEmpty());
    }

    void tightWithSkipSettingStartsUnasked()
    {
        QString path = sparseModel(localAi() + "/" + kDefaultModel, 4 * kGiB); // 5.2 GB of 16, 4 free
        // The skip key is the prefix plus the bare file name; with a tight verdict it lets the
        // start go ahead without a prompt.
        localSettings().setValue("AI/skipMemoryWarning/" + kDefaultModel, true);
        PromptAnswerer answers;
        QVERIFY(panel->confirmModelFitsMemory(path, 4096));
        QVERIFY(answers.requests.isEmpty());
    }

    void tooBigWithSkipSettingStillAsks()
    {
        // With 5 GB total, 0.9 x 5 = 4.5 is below the 5.2 GB need, so the verdict is too big and
        // the skip setting no longer applies.
        setMemory(5.0, 4.0);
        QString path = sparseModel(localAi() + "/" + kDefaultModel, 4 * kGiB);
        localSettings().setValue("AI/skipMemoryWarning/" + kDefaultModel, true);
        PromptAnswerer answers;
        answers.chooseStandard(QMessageBox::Cancel);
        QVERIFY(!panel->confirmModelFitsMemory(path, 4096));
        QCOMPARE(answers.requests.size(), 1);
        const PromptRequest& r = answers.requests.first();
        QCOMPARE(r.kind, PromptRequest::Choice);
        QCOMPARE(r.title, QString("AI Model Too Large"));
        QVERIFY(r.checkBoxText.isEmpty());
        // No other model installed: only the start button beside Cancel.
        QCOMPARE(r.choices.size(), 1);
        QCOMPARE(r.choices.at(0).text, QString("Start Anyway (Not Recommended)"));
        QCOMPARE(r.choices.at(0).role, QMessageBox::DestructiveRole);
        QCOMPARE(r.buttons, QMessageBox::StandardButtons(QMessageBox::Cancel));
        // No custom choice is preselected; Cancel is the default instead.
        QCOMPARE(r.defaultChoice, -1);
        QCOMPARE(r.defaultButton, QMessageBox::Cancel);
        QVERIFY(r.informativeText.contains("Download a smaller model (3B)"));
        QCOMPARE(r.text, MemoryCheck::boxText(MemoryCheck::Verdict::TooBig, kDefaultModel, 5.2, 5.0, 4.0));
    }

    void smallerModelOffered()
    {
        QString path = sparseModel(localAi() + "/" + kDefaultModel, 4 * kGiB); // tight
        // Candidates come from the app AI folder, with needs of 2.0, 3.0 and 3.7 GB against a 3.6
        // GB limit: 3.7 is out, and 3.0, the largest left, is offered.
        const QString two = sparseModel(appAi() + "/two.gguf", bytesForNeed(2.0, 4096));
        const QString three = sparseModel(appAi() + "/" + kSmallModel, bytesForNeed(3.0, 4096));
        sparseModel(appAi() + "/four.gguf", bytesForNeed(3.7, 4096)); // above 0.9 x 4.0
        // 1 GiB would need only 2.05 GB, yet a file with the running model's name is never
        // offered.
        sparseModel(appAi() + "/" + kDefaultModel, 1 * kGiB); // the same name: never offered
        QVERIFY(!two.isEmpty() && !three.isEmpty());

        QSignalSpy switched(panel.get(), &AiHelper::localModelSwitched);
        PromptAnswerer answers;
        // Choice 0 is the offered model. Accepting it still returns true, but path is rewritten to
        // the smaller file, the panel's local model is set, and localModelSwitched is emitted once
        // with its name.
        answers.choose(0);
        QVERIFY(panel->confirmModelFitsMemory(path, 4096));
        const PromptRequest& r = answers.requests.first();
        QCOMPARE(r.title, QString("Not Enough Free Memory"));
        QCOMPARE(r.choices.size(), 2);
        QCOMPARE(r.choices.at(0).text, QString("Use Qwen2.5-3B-Instruct-Q4_K_M"));
        QCOMPARE(r.choices.at(0).role, QMessageBox::AcceptRole);
        QCOMPARE(r.choices.at(1).text, QString("Start Anyway"));
        QCOMPARE(r.choices.at(1).role, QMessageBox::DestructiveRole);
        QCOMPARE(r.defaultChoice, 0);
        QCOMPARE(r.checkBoxText, QString("Don't warn me about this model again on this computer"));
        QVERIFY(r.informativeText.endsWith(", or you can use a smaller model."));

        QCOMPARE(path, three);
        QCOMPARE(panel->localModel(), kSmallModel);
        QCOMPARE(switched.size(), 1);
        QCOMPARE(switched.first().first().toString(), kSmallModel);
    }

    void startAnywayRemembersOnlyWhenTicked()
    {
        // No smaller model is installed here, so choice 0 is Start Anyway.
        QString path = sparseModel(localAi() + "/" + kDefaultModel, 4 * kGiB); // tight
        const QString key = "AI/skipMemoryWarning/" + kDefaultModel;
        PromptAnswerer answers;
        answers.choose(0, false);
        QVERIFY(panel->confirmModelFitsMemory(path, 4096));
        // Unticked, the choice is not stored at all, not even as false.
        QVERIFY(!localSettings().contains(key));
        answers.choose(0, true);
        QVERIFY(panel->confirmModelFitsMemory(path, 4096));
        QCOMPARE(localSettings().value(key).toBool(), true);
        // The settings file written for the tick is readable by neither group nor others.
        QCOMPARE(QFile(AppPaths::localSettingsFile()).permissions() & (QFile::ReadOther | QFile::ReadGroup),
                 QFile::Permissions());
        // From now on this model starts unasked while memory is tight.
        QVERIFY(panel->confirmModelFitsMemory(path, 4096));
        // Only the first two calls raised a prompt, and Start Anyway kept the path and left the
        // local model empty.
        QCOMPARE(answers.requests.size(), 2);
        QCOMPARE(path, localAi() + "/" + kDefaultModel);
        QVERIFY(panel->localModel().isEmpty());
    }

    void cancelledStart()
    {
        sparseModel(localAi() + "/" + kDefaultModel, 4 * kGiB); // tight
        PromptAnswerer answers;
        answers.chooseStandard(QMessageBox::Cancel);
        // The status button runs the check before starting; Cancel leaves the panel Stopped and no
        // start line is written.
        panel->statusButton()->click();
        QCOMPARE(answers.requests.size(), 1);
        QCOMPARE(panel->state(), AiHelper::Stopped);
        QVERIFY(chatText().endsWith("Local AI was not started."));
        QVERIFY(!chatText().contains("Starting AI Server..."));
        const QString log = QString::fromUtf8(TestEnv::readFile(localAi() + "/ai_server.log"));
        // 5.7 GB for the 4 GiB file is 4.2 + 0.5 + 1.0, so this start uses a context size of 8192.
        QVERIFY(log.contains("Memory check: " + kDefaultModel + " needs ~5.7 GB; 4.0 GB available of 16.0 GB -> tight\n"));
        QVERIFY(!log.contains("STARTING AI SERVER"));
        // The log was closed: the next start opens it again.
        answers.chooseStandard(QMessageBox::Cancel);
        panel->statusButton()->click();
        // Two check lines after two clicks: the reopened log is appended to, not truncated.
        QCOMPARE(QString::fromUtf8(TestEnv::readFile(localAi() + "/ai_server.log")).count("Memory check:"), 2);
    }

    void realWarningBox()
    {
        QString path = sparseModel(localAi() + "/" + kDefaultModel, 4 * kGiB); // tight
        sparseModel(appAi() + "/" + kSmallModel, bytesForNeed(3.0, 4096));
        QString title, defaultText, checkText;
        bool checkInitially = true;
        QMap<QString, int> roles;
        ModalAnswerer modal;
        // ModalAnswerer hands each modal widget to this callback; anything that is not a message
        // box is closed so it cannot block the test.
        modal.then([&](QWidget* widget) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box) {
                widget->close();
                return;
            }
            title = box->windowTitle();
            for (QAbstractButton* b : box->buttons())
                roles.insert(b->text(), int(box->buttonRole(b)));
            defaultText = box->defaultButton() ? box->defaultButton()->text() : QString();
            checkText = box->checkBox() ? box->checkBox()->text() : QString();
            // The check box must start unticked; it is ticked here before Start Anyway so that the
            // choice gets stored.
            checkInitially = box->checkBox() && box->checkBox()->isChecked();
            if (box->checkBox())
                box->checkBox()->setChecked(true);
            for (QAbstractButton* b : box->buttons())
                if (b->text() == "Start Anyway")
                    b->click();
        });
        QVERIFY(panel->confirmModelFitsMemory(path, 4096));
        QCOMPARE(title, QString("Not Enough Free Memory"));
        QCOMPARE(roles.value("Use Qwen2.5-3B-Instruct-Q4_K_M", -1), int(QMessageBox::AcceptRole));
        QCOMPARE(roles.value("Start Anyway", -1), int(QMessageBox::DestructiveRole));
        // Cancel is a standard button beside the two custom ones, three in all.
        QCOMPARE(roles.value("Cancel", -1), int(QMessageBox::RejectRole));
        QCOMPARE(roles.size(), 3);
        QCOMPARE(defaultText, QString("Use Qwen2.5-3B-Instruct-Q4_K_M"));
        QCOMPARE(checkText, QString("Don't warn me about this model again on this computer"));
        QVERIFY(!checkInitially);
        QCOMPARE(localSettings().value("AI/skipMemoryWarning/" + kDefaultModel).toBool(), true);
        QCOMPARE(path, localAi() + "/" + kDefaultModel);

        // Too big, nothing smaller: Cancel is the default, there is no check
        // box, and closing the box cancels.
        setMemory(5.0, 4.0);
        QFile::remove(appAi() + "/" + kSmallModel);
        bool hasCheckBox = true;
        modal.then([&](QWidget* widget) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box) {
                widget->close();
                return;
            }
            title = box->windowTitle();
            defaultText = box->defaultButton() ? box->defaultButton()->text() : QString();
            hasCheckBox = box->checkBox() != nullptr;
            // Closing the box without pressing a button counts as cancelling, so the check returns
            // false.
            box->close();
        });
        QVERIFY(!panel->confirmModelFitsMemory(path, 4096));
        QCOMPARE(title, QString("AI Model Too Large"));
        QCOMPARE(defaultText, QString("Cancel"));
        QVERIFY(!hasCheckBox);
        QCOMPARE(modal.unexpected, 0);
    }

    // ---- the memory display ----------------------------------------------------

    void memoryDisplay()
    {
        // The panel polls memory once a second from construction on.
        QVERIFY(panel->memoryTimer()->isActive());
        QCOMPARE(panel->memoryTimer()->interval(), 1000);
        // Read once at construction.
        QCOMPARE(panel->ramLabel()->text(), QString("RAM: 12.0/16.0 GB"));
        // 16 GB total and 4 free mean 12 used, 75 %, which is High and shown in orange.
        QCOMPARE(panel->ramLabel()->styleSheet(), QString("color: #ff9800; font-family: monospace; font-size: 11px;"));

        setMemory(16.0, 1.0);
        panel->updateMemoryStats();
        // 15 of 16 used, 93.75 %, is Critical: red and bold.
        QCOMPARE(panel->ramLabel()->text(), QString("RAM: 15.0/16.0 GB"));
        QCOMPARE(panel->ramLabel()->styleSheet(),
                 QString("color: #f44336; font-family: monospace; font-size: 11px; font-weight: bold;"));

        // Older layout without MemAvailable: 2 + 1 + 3 GB available of 8, so 2 used, 25 %, Normal
        // in grey.
        QVERIFY(TestEnv::writeFile(meminfoPath(), "MemTotal: 8388608 kB\nMemFree: 2097152 kB\nBuffers: 1048576 kB\nCached: 3145728 kB\n"));
        panel->updateMemoryStats();
        QCOMPARE(panel->ramLabel()->text(), QString("RAM: 2.0/8.0 GB"));
        QCOMPARE(panel->ramLabel()->styleSheet(), QString("color: #888888; font-family: monospace; font-size: 11px;"));

        // No total: nothing changes.
        QVERIFY(TestEnv::writeFile(meminfoPath(), "MemTotal: 0 kB\nMemAvailable: 10 kB\n"));
        panel->updateMemoryStats();
        QCOMPARE(panel->ramLabel()->text(), QString("RAM: 2.0/8.0 GB"));

        // The timer reads it again every second.
        setMemory(32.0, 16.0);
        // No manual update here: the 1 s timer picks up 16 used of 32 within the 3 s allowed.
        QTRY_COMPARE_WITH_TIMEOUT(panel->ramLabel()->text(), QString("RAM: 16.0/32.0 GB"), 3000);

        probe->setMemInfoPath(root->path() + "/missing");
        panel->updateMemoryStats();
        // An unreadable file shows RAM: Error instead of keeping the old figure.
        QCOMPARE(panel->ramLabel()->text(), QString("RAM: Error"));
    }

    void lowMemoryNotice()
    {
        const QString notice = "Memory is almost full.";
        // The notice is posted only while the server runs.
        panel->warnIfMemoryLowWhileRunning(0.1); // stopped: never
        QVERIFY(!chatText().contains(notice));
        panel->updateState(AiHelper::Running);
        setMemory(16.0, 0.4);
        // 0.4 GB free posts the notice once; further low readings do not repeat it while the flag
        // stays set.
        panel->updateMemoryStats();
        QCOMPARE(chatText().count(notice), 1);
        panel->updateMemoryStats();
        panel->warnIfMemoryLowWhileRunning(1.5); // not above 1.5
        panel->warnIfMemoryLowWhileRunning(0.3);
        QCOMPARE(chatText().count(notice), 1);
        // 1.5 GB free kept the flag and 1.6 clears it, so the next low reading, 0.45, posts the
        // notice a second time.
        panel->warnIfMemoryLowWhileRunning(1.6);
        QVERIFY(!panel->lowMemoryWarned());
        panel->warnIfMemoryLowWhileRunning(0.45);
        QCOMPARE(chatText().count(notice), 2);
        QVERIFY(chatText().contains("click Stop to free the memory the AI is using."));
        // A server that is not running clears the flag.
        panel->updateState(AiHelper::Stopped);
        panel->warnIfMemoryLowWhileRunning(0.4);
        QVERIFY(!panel->lowMemoryWarned());
    }

    void lowRamFlag_data()
    {
        QTest::addColumn<int>("ram");
        QTest::addColumn<bool>("checked");
        // A panel built on 16 GB or less turns low-RAM mode on; 17 and above leave it off.
        QTest::newRow("8") << 8 << true;
        QTest::newRow("16") << 16 << true;
        QTest::newRow("17") << 17 << false;
        QTest::newRow("64") << 64 << false;
    }

    void lowRamFlag()
    {
        QFETCH(int, ram);
        QFETCH(bool, checked);
        probe->setRamGB(ram);
        // A new panel, so the RAM set on the probe just above is what it sees when built.
        AiHelper fresh;
        QCOMPARE(fresh.lowRamMode(), checked);
    }

    // ---- the hardware warning --------------------------------------------------

    void hardwareWarningOncePerRun_data()
    {
        QTest::addColumn<int>("ram");
        QTest::addColumn<bool>("warned");
        // Below 8 GB the warning appears; 8 GB gets none.
        QTest::newRow("6 GB") << 6 << true;
        QTest::newRow("7 GB") << 7 << true;
        QTest::newRow("8 GB") << 8 << false;
    }

    void hardwareWarningOncePerRun()
    {
        QFETCH(int, ram);
        QFETCH(bool, warned);
        probe->setRamGB(ram);
        // FakeAiProvider answers as the local server, echoing each message after Echo:.
        FakeAiProvider local;
        QVERIFY(local.listen());
        panel->setLocalServerPort(local.server().port());
        const QString warning = "Hardware Warning: Your system has " + QString::number(ram) + "GB RAM.";

        // Never in online mode.
        panel->setOnlineProvider("openai");
        // Mode 1 is the online mode; the warning belongs to local use only.
        panel->setAiMode(1);
        panel->inputEdit()->setPlainText("Online question");
        panel->sendMessage();
        QVERIFY(!chatText().contains("Hardware Warning"));

        panel->setAiMode(0);
        panel->updateState(AiHelper::Running);
        panel->inputEdit()->setPlainText("First");
        panel->sendMessage();
        // The warning is already in the chat right after sending, before the echoed answer is
        // awaited.
        QCOMPARE(chatText().contains(warning), warned);
        QTRY_VERIFY(chatText().contains("Echo: First"));
        panel->inputEdit()->setPlainText("Second");
        panel->sendMessage();
        QTRY_VERIFY(chatText().contains("Echo: Second"));
        // The second message adds no second warning.
        QCOMPARE(int(chatText().count("Hardware Warning")), warned ? 1 : 0);

        // Once per run, not per panel.
        AiHelper other;
        other.setLocalServerPort(local.server().port());
        other.updateState(AiHelper::Running);
        other.inputEdit()->setPlainText("Third");
        other.sendMessage();
        // The flag is shared by every panel, so a second panel in the same run stays silent; init
        // clears it between tests.
        QVERIFY(!other.chatView()->toPlainText().contains("Hardware Warning"));
    }
};

// QTEST_MAIN because the panel and its message boxes are widgets and need a QApplication.
QTEST_MAIN(TestMemoryCheck)
#include "tst_memorycheck.moc"
