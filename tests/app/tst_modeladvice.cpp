#include "fakesystemprobe.h"
#include "promptanswerer.h"
#include "testenv.h"

#include "ai/modeladvice.h"
#include "app/settingstab.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

namespace {

std::unique_ptr<SettingsTab> makeTab(int aiMaxTokens = 1024, const QString& localModel = QString())
{
    return std::make_unique<SettingsTab>("DejaVu Sans", 18, 14, aiMaxTokens, false, 0, "", "gemini",
                                         "m", localModel, true, false, 1, "4.0.2-beta");
}

// The local model box as (text, file name) pairs.
QList<QPair<QString, QString>> entries(SettingsTab& tab)
{
    QList<QPair<QString, QString>> out;
    QComboBox* box = tab.localModelBox();
    for (int i = 0; i < box->count(); ++i)
        out.append({box->itemText(i), box->itemData(i).toString()});
    return out;
}

const char* const kCritical =
    "\u26A0 <b>Critical:</b> Your system has less than 8GB RAM. Local AI will be extremely slow.";
const char* const kSlow = "\u26A0 This setting may be slow on your hardware";

} // namespace

class TestModelAdvice : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestEnv::prepare(); }

    void sizeTags_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("ram");
        QTest::addColumn<QString>("tag");
        QTest::newRow("3B small machine") << "Qwen2.5-3B-Instruct-Q4_K_M.gguf" << 7 << "[Recommended]";
        QTest::newRow("3B larger machine") << "Qwen2.5-3B-Instruct-Q4_K_M.gguf" << 8 << "[Fast]";
        QTest::newRow("8B under 16") << "Meta-Llama-3.1-8B-Instruct-Q4_K_M.gguf" << 15 << "[Heavy]";
        QTest::newRow("8B at 16") << "Meta-Llama-3.1-8B-Instruct-Q4_K_M.gguf" << 16 << "[Standard]";
        QTest::newRow("3b and 8b: a 3B model") << "a-3b-8b.gguf" << 32 << "[Fast]";
        QTest::newRow("1B") << "Llama-3.2-1B.gguf" << 4 << "[Ultra Fast]";
        QTest::newRow("1b lower case") << "tiny-1b.GGUF" << 4 << "[Ultra Fast]";
        QTest::newRow("13B is not 3B") << "llama-2-13B-chat.gguf" << 4 << "[Standard]";
        QTest::newRow("33B is not 3B") << "deepseek-coder-33b.gguf" << 64 << "[Standard]";
        QTest::newRow("18B is not 8B") << "model-18B.gguf" << 8 << "[Standard]";
        QTest::newRow("11B is not 1B") << "vision-11B.gguf" << 8 << "[Standard]";
        QTest::newRow("2.8B is not 8B") << "mamba-2.8B.gguf" << 8 << "[Standard]";
        QTest::newRow("3B at the start") << "3B.gguf" << 16 << "[Fast]";
        QTest::newRow("no size") << "mistral-instruct.gguf" << 4 << "[Standard]";
    }

    void sizeTags()
    {
        QFETCH(QString, file);
        QFETCH(int, ram);
        QTEST(ModelAdvice::sizeTag(file, ram), "tag");
    }

    void thresholds_data()
    {
        QTest::addColumn<int>("ram");
        QTest::addColumn<int>("checked");
        QTest::addColumn<QString>("advice");
        QTest::addColumn<QString>("warning");
        QTest::newRow("7 GB, Concise") << 7 << 512 << "Concise (512)" << kCritical;
        QTest::newRow("7 GB, Full") << 7 << 4096 << "Concise (512)" << kCritical;
        QTest::newRow("0 GB (unknown)") << 0 << 1024 << "Concise (512)" << kCritical;
        QTest::newRow("8 GB, Detailed") << 8 << 3072 << "Standard (1024)" << kSlow;
        QTest::newRow("8 GB, Standard") << 8 << 1024 << "Standard (1024)" << "";
        QTest::newRow("15 GB, Detailed") << 15 << 3072 << "Standard (1024)" << kSlow;
        QTest::newRow("16 GB, Detailed") << 16 << 3072 << "Detailed (3072)" << "";
        QTest::newRow("16 GB, Full") << 16 << 4096 << "Detailed (3072)" << kSlow;
    }

    void thresholds()
    {
        QFETCH(int, ram);
        QFETCH(int, checked);
        QFETCH(QString, advice);
        QFETCH(QString, warning);
        FakeSystemProbe probe(ram);
        auto tab = makeTab(checked);
        QCOMPARE(tab->recommendationLabel()->text(), "Recommended for your system: " + advice);
        QCOMPARE(tab->warningLabel()->text(), warning);
        if (ram <= 7) {
            // Up to 7 GB the critical warning shows whatever is chosen.
            QVERIFY(tab->warningLabel()->styleSheet().contains("#f44336"));
            return;
        }
        if (!warning.isEmpty()) {
            QVERIFY(tab->warningLabel()->styleSheet().contains("#ff9800"));
            // Clicking the advised length clears the warning.
            tab->lengthGroup()->button(ModelAdvice::recommendedTokens(ram))->click();
            QCOMPARE(tab->warningLabel()->text(), QString());
        }
    }

    void hardwareLine()
    {
        FakeSystemProbe probe(31, {"Intel Corporation UHD Graphics 620", "NVIDIA Corporation GA107M"});
        auto tab = makeTab();
        QCOMPARE(tab->hardwareLabel()->text(),
                 QString("Detected: 31GB RAM, %1 CPU Cores, NVIDIA GeForce GPU").arg(QThread::idealThreadCount()));
        QCOMPARE(tab->hardware().vramGB, 4);
        QVERIFY(tab->hardware().hasGpu);
    }

    void setRecommended_data()
    {
        QTest::addColumn<int>("ram");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("lowRam");
        QTest::newRow("16 GB") << 16 << 3072 << true;
        QTest::newRow("17 GB") << 17 << 3072 << false;
        QTest::newRow("7 GB") << 7 << 512 << true;
        QTest::newRow("12 GB") << 12 << 1024 << true;
    }

    void setRecommended()
    {
        QFETCH(int, ram);
        FakeSystemProbe probe(ram);
        auto tab = makeTab(4096);
        tab->lowRamBox()->setChecked(ram >= 17);
        PromptAnswerer answers;
        answers.button(QMessageBox::Ok);
        QSignalSpy saved(tab.get(), &SettingsTab::settingsSaved);
        tab->recommendButton()->click();
        QTEST(tab->lengthGroup()->checkedId(), "length");
        QTEST(tab->lowRamBox()->isChecked(), "lowRam");
        QCOMPARE(answers.requests.size(), 1);
        QCOMPARE(answers.requests.first().kind, PromptRequest::Information);
        QCOMPARE(answers.requests.first().title, QString("Recommended Settings Applied"));
        QCOMPARE(answers.requests.first().text,
                 QString("Optimized settings have been applied based on your hardware."));
        if (ram > 7)
            QCOMPARE(tab->warningLabel()->text(), QString());
        // Nothing is saved until the user saves.
        QCOMPARE(saved.size(), 0);
        QVERIFY(tab->hasUnsavedChanges());
    }

    void defaultModelFolders()
    {
        const QStringList folders = ModelAdvice::modelFolders();
        QCOMPARE(folders.size(), 3);
        QCOMPARE(folders[0], QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/AI");
        QCOMPARE(folders[1], QCoreApplication::applicationDirPath() + "/AI");
        QCOMPARE(folders[2], QCoreApplication::applicationDirPath() + "/../AI");
        FakeSystemProbe probe(8);
        QCOMPARE(makeTab()->modelFolders(), folders);
    }

    void listingFromThreeFolders()
    {
        const QString root = TestEnv::sandbox() + "/three";
        const QString user = root + "/user/AI", program = root + "/program/AI", above = root + "/above/AI";
        QVERIFY(TestEnv::writeFile(user + "/Qwen2.5-3B-Instruct-Q4_K_M.gguf", "x"));
        QVERIFY(TestEnv::writeFile(user + "/shared-8B.gguf", "x"));
        QVERIFY(TestEnv::writeFile(program + "/shared-8B.gguf", "copy"));
        QVERIFY(TestEnv::writeFile(program + "/BIG-13B.GGUF", "x"));
        QVERIFY(TestEnv::writeFile(program + "/readme.txt", "x"));
        QVERIFY(QDir().mkpath(program + "/folder.gguf"));
        QVERIFY(TestEnv::writeFile(above + "/a-3b-8b.gguf", "x"));
        QVERIFY(TestEnv::writeFile(above + "/tiny-1B.gguf", "x"));

        FakeSystemProbe probe(12);
        auto tab = makeTab(1024, "shared-8B.gguf");
        tab->setModelFolders({user, root + "/missing/AI", program, above});
        tab->refreshLocalModels("shared-8B.gguf");
        const auto list = entries(*tab);
        QCOMPARE(list.size(), 5);
        // Folder by folder; the order inside a folder is the file system's.
        const auto folderOf = [&](const QString& file) {
            for (int i = 0; i < list.size(); ++i)
                if (list[i].second == file)
                    return i < 2 ? 0 : i < 3 ? 1 : 2;
            return -1;
        };
        QCOMPARE(folderOf("Qwen2.5-3B-Instruct-Q4_K_M.gguf"), 0);
        QCOMPARE(folderOf("shared-8B.gguf"), 0);
        QCOMPARE(folderOf("BIG-13B.GGUF"), 1);
        QCOMPARE(folderOf("a-3b-8b.gguf"), 2);
        QCOMPARE(folderOf("tiny-1B.gguf"), 2);
        QVERIFY(list.contains(qMakePair(QString("Qwen2.5-3B-Instruct-Q4_K_M.gguf [Fast]"),
                                        QString("Qwen2.5-3B-Instruct-Q4_K_M.gguf"))));
        QVERIFY(list.contains(qMakePair(QString("shared-8B.gguf [Heavy]"), QString("shared-8B.gguf"))));
        QVERIFY(list.contains(qMakePair(QString("BIG-13B.GGUF [Standard]"), QString("BIG-13B.GGUF"))));
        QVERIFY(list.contains(qMakePair(QString("a-3b-8b.gguf [Fast]"), QString("a-3b-8b.gguf"))));
        QVERIFY(list.contains(qMakePair(QString("tiny-1B.gguf [Ultra Fast]"), QString("tiny-1B.gguf"))));
        QCOMPARE(tab->localModelBox()->currentData().toString(), QString("shared-8B.gguf"));

        // A newly downloaded model is selected without touching what was saved.
        tab->refreshLocalModels("tiny-1B.gguf");
        QCOMPARE(tab->localModelBox()->currentData().toString(), QString("tiny-1B.gguf"));
        QVERIFY(tab->hasUnsavedChanges());

        // No selection keeps the first entry.
        tab->refreshLocalModels();
        QCOMPARE(tab->localModelBox()->currentIndex(), 0);
    }

    void savedModelNotOnThisComputer()
    {
        const QString folder = TestEnv::sandbox() + "/one/AI";
        QVERIFY(TestEnv::writeFile(folder + "/present-3B.gguf", "x"));
        FakeSystemProbe probe(8);
        auto tab = makeTab(1024, "Elsewhere-8B.gguf");
        tab->setModelFolders({folder});
        tab->refreshLocalModels("Elsewhere-8B.gguf");
        const auto list = entries(*tab);
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.last(), qMakePair(QString("Elsewhere-8B.gguf (not on this computer)"),
                                        QString("Elsewhere-8B.gguf")));
        QCOMPARE(tab->localModelBox()->currentIndex(), 1);
        QVERIFY(!tab->hasUnsavedChanges());
        QSignalSpy saved(tab.get(), &SettingsTab::settingsSaved);
        tab->onSaveClicked();
        QCOMPARE(saved.first().at(9).toString(), QString("Elsewhere-8B.gguf"));

        // Matching is exact: another case is another file.
        tab->refreshLocalModels("PRESENT-3B.gguf");
        QCOMPARE(tab->localModelBox()->currentText(), QString("PRESENT-3B.gguf (not on this computer)"));
    }

    void noModelsAtAll()
    {
        FakeSystemProbe probe(8);
        auto tab = makeTab();
        tab->setModelFolders({TestEnv::sandbox() + "/none/AI"});
        tab->refreshLocalModels();
        QCOMPARE(entries(*tab), (QList<QPair<QString, QString>>{
                                    {"No models found. Click 'Get More Models' below.", ""}}));
        QSignalSpy saved(tab.get(), &SettingsTab::settingsSaved);
        tab->onSaveClicked();
        QCOMPARE(saved.first().at(9).toString(), QString());
    }

    void downloadOffer_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("url");
        QTest::newRow("Qwen") << "Download Qwen 2.5 3B" << "Qwen2.5-3B-Instruct-Q4_K_M.gguf"
                              << "https://huggingface.co/bartowski/Qwen2.5-3B-Instruct-GGUF/resolve/main/Qwen2.5-3B-Instruct-Q4_K_M.gguf";
        QTest::newRow("Llama") << "Download Llama 3.1 8B" << "Meta-Llama-3.1-8B-Instruct-Q4_K_M.gguf"
                               << "https://huggingface.co/bartowski/Meta-Llama-3.1-8B-Instruct-GGUF/resolve/main/Meta-Llama-3.1-8B-Instruct-Q4_K_M.gguf";
        QTest::newRow("Cancel") << "" << "" << "";
    }

    void downloadOffer()
    {
        QFETCH(QString, button);
        QFETCH(QString, file);
        QFETCH(QString, url);
        FakeSystemProbe probe(8);
        auto tab = makeTab();
        PromptAnswerer answers;
        if (button.isEmpty())
            answers.cancel();
        else
            answers.text(button);
        QSignalSpy download(tab.get(), &SettingsTab::requestModelDownload);
        tab->getModelsButton()->click();

        QCOMPARE(answers.requests.size(), 1);
        const PromptRequest& offer = answers.requests.first();
        QCOMPARE(offer.kind, PromptRequest::Choice);
        QCOMPARE(offer.title, QString("Model Library"));
        QCOMPARE(offer.text,
                 QString("<h3>Download AI Models</h3><p>Your system has <b>8GB RAM</b>. We recommend:</p><ul>"
                         "<li><b>Qwen 2.5 3B</b> (2.2 GB) - <span style='color: #4caf50;'>Fast & Smart</span></li>"
                         "<li><b>Llama 3.1 8B</b> (4.9 GB) - <span style='color: #ff9800;'>Standard Depth</span></li>"
                         "</ul><p>Select a model to download directly into your AI folder:</p>"));
        QCOMPARE(offer.items, QStringList({"Download Qwen 2.5 3B", "Download Llama 3.1 8B"}));
        QCOMPARE(offer.initial, QString("Cancel"));
        if (file.isEmpty()) {
            QCOMPARE(download.size(), 0);
            return;
        }
        QCOMPARE(download.size(), 1);
        QCOMPARE(download.first().size(), 3);
        QCOMPARE(download.first().at(0).toString(), file);
        QCOMPARE(download.first().at(1).toString(), url);
        // The offers pin nothing yet: no digest or exact size is known here.
        const auto expected = download.first().at(2).value<ModelExpectation>();
        QCOMPARE(expected.bytes, qint64(0));
        QVERIFY(expected.sha256.isEmpty());
    }

    // The offer's coloured words read on the box: Light takes the deeper
    // kin of the shared hues.
    void offerColoursFollowTheTheme_data()
    {
        QTest::addColumn<int>("theme");
        QTest::addColumn<QString>("fast");
        QTest::addColumn<QString>("standard");
        QTest::newRow("Dark") << 1 << "#4caf50" << "#ff9800";
        QTest::newRow("Light") << 2 << "#2b792f" << "#a65400";
    }

    void offerColoursFollowTheTheme()
    {
        QFETCH(int, theme);
        QFETCH(QString, fast);
        QFETCH(QString, standard);
        FakeSystemProbe probe(8);
        auto tab = makeTab();
        tab->applyTheme(theme);
        PromptAnswerer answers;
        answers.cancel();
        tab->getModelsButton()->click();
        QCOMPARE(answers.requests.size(), 1);
        const QString text = answers.requests.first().text;
        QVERIFY2(text.contains("<span style='color: " + fast + ";'>Fast & Smart</span>"),
                 qPrintable(text));
        QVERIFY2(text.contains("<span style='color: " + standard + ";'>Standard Depth</span>"),
                 qPrintable(text));
    }
};

QTEST_MAIN(TestModelAdvice)
#include "tst_modeladvice.moc"
