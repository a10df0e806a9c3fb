#include "testenv.h"

#include "core/apppaths.h"
#include "core/preferences.h"

#include <QSettings>
#include <QtTest>

// Which file each preference goes to is decided in one place: the secret API
// key and this computer's model file never reach the synced settings.
class TestPreferences : public QObject
{
    Q_OBJECT
private slots:
    void init() { TestEnv::prepare(); }

    void routing_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("local");
        for (const char* key : {"fontSize", "aiFontSize", "aiMaxTokens", "aiMode", "onlineProvider",
                                "onlineModel", "fontFamily", "checkUpdateStartup", "betaChannel",
                                "theme"})
            QTest::newRow(key) << QString(key) << false;
        QTest::newRow("apiKey") << QString("apiKey") << true;
        QTest::newRow("localModel") << QString("localModel") << true;
    }

    void routing()
    {
        QFETCH(QString, key);
        QFETCH(bool, local);
        Preferences p;
        p.apiKey = "sk-secret";
        p.localModel = "model.gguf";
        p.save();

        QSettings synced(AppPaths::settingsFile(), QSettings::IniFormat);
        QSettings here(AppPaths::localSettingsFile(), QSettings::IniFormat);
        QCOMPARE(synced.contains("Workspace/" + key), !local);
        QCOMPARE(here.contains("Workspace/" + key), local);
        QCOMPARE(Preferences::localKeys().contains(key), local);
        QCOMPARE(Preferences::syncedKeys().contains(key), !local);
        QCOMPARE(AppPaths::isLocalOnlyKey("Workspace/" + key), local);
    }

    void secretsNeverInTheSyncedFile()
    {
        Preferences p;
        p.apiKey = "sk-secret-value";
        p.localModel = "private-model.gguf";
        p.save();
        const QByteArray synced = TestEnv::readFile(AppPaths::settingsFile());
        QVERIFY(!synced.contains("sk-secret-value"));
        QVERIFY(!synced.contains("private-model"));
        QVERIFY(TestEnv::readFile(AppPaths::localSettingsFile()).contains("sk-secret-value"));
    }

    void roundTripAndDefaults()
    {
        QCOMPARE(Preferences::load(), Preferences());

        Preferences p;
        p.fontFamily = "DejaVu Serif";
        p.fontSize = 22;
        p.aiFontSize = 12;
        p.aiMaxTokens = 4096;
        p.aiMode = 1;
        p.apiKey = "k";
        p.onlineProvider = "openai";
        p.onlineModel = "gpt-x";
        p.localModel = "m.gguf";
        p.checkUpdateStartup = false;
        p.betaChannel = true;
        p.theme = 7;   // kept as stored
        p.save();
        QCOMPARE(Preferences::load(), p);
    }

    void modelWithoutItsProviderFallsBack()
    {
        QSettings s(AppPaths::settingsFile(), QSettings::IniFormat);
        s.setValue("Workspace/onlineModel", "claude-x");
        s.sync();
        const Preferences p = Preferences::load();
        QCOMPARE(p.onlineProvider, QString("gemini"));
        QCOMPARE(p.onlineModel, QString("gemini-3.1-pro-preview"));
    }
};

QTEST_GUILESS_MAIN(TestPreferences)
#include "tst_preferences.moc"
