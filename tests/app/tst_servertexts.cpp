// Text a sync server or an AI provider sends, however long, reaches the
// window bounded: every label, tooltip, row, box and chat header shown
// starts with the server's text and stops at its bound. Servers are real,
// on 127.0.0.1.

#include "fakesystemprobe.h"
#include "loopbackhttpserver.h"
#include "managertestsupport.h"
#include "modalanswerer.h"
#include "showntexts.h"
#include "synctestsupport.h"
#include "testenv.h"
#include "testsyncserver.h"

#include "ai/chathtml.h"
#include "ai/replyparser.h"
#include "app/onlinemodels.h"
#include "app/settingstab.h"
#include "core/apppaths.h"
#include "core/viewbound.h"
#include "sync/synccrypto.h"
#include "sync/syncmanager.h"
#include "sync/syncsettingswidget.h"
#include "sync/syncstatuswidget.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QNetworkProxy>
#include <QPushButton>
#include <QSettings>
#include <QtTest>

#include <memory>

using namespace ManagerTest;
using Fault = TestSyncServer::Fault;
using FaultKind = TestSyncServer::FaultKind;

namespace {

// 100,000 characters and no blank: one run, as Qt's line breaking likes
// least.
const QString kLong = QStringLiteral("ServerSaid-").repeated(9091).left(100000);
const QString kHead = kLong.left(40);

QByteArray messageBody(const QString& message)
{
    return QJsonDocument(QJsonObject{{"error", "server_error"}, {"message", message}}).toJson();
}

// The most any one shown text may hold: a line or a tooltip's characters,
// the breaks put into its runs, the "…" and the words around it.
constexpr int kMostShown =
    ViewBound::kErrorChars + ViewBound::kErrorChars / ViewBound::kRunChars + 200;

// Every text under `root` is bounded; those holding the server's text start
// with it.
void checkBounded(QWidget* root)
{
    for (const ShownTexts::Shown& shown : ShownTexts::of(root)) {
        QVERIFY2(shown.text.size() <= kMostShown,
                 qPrintable(shown.where + ": " + QString::number(shown.text.size())));
        QVERIFY2(ShownTexts::lineCount(shown.text) <= ViewBound::kErrorLines + 2,
                 qPrintable(shown.where));
    }
}

bool shows(QWidget* root, const QString& text)
{
    for (const ShownTexts::Shown& shown : ShownTexts::of(root))
        if (shown.text.contains(text))
            return true;
    return false;
}

void pointProvidersAt(const QUrl& base)
{
    QSettings local(AppPaths::localSettingsFile(), QSettings::IniFormat);
    for (const char* key : {"AI/anthropicUrl", "AI/geminiUrl", "AI/openaiUrl"})
        local.setValue(key, base.toString());
}

std::unique_ptr<SettingsTab> makeTab(const QString& provider, const QString& key)
{
    return std::make_unique<SettingsTab>("DejaVu Sans", 18, 14, 1024, false, 1, key, provider,
                                         "typed-model", "", true, false, 1, "4.0.2-beta");
}

} // namespace

class TestServerTexts : public QObject
{
    Q_OBJECT

private:
    TestSyncServer m_sync;
    LoopbackHttpServer m_provider;
    int m_accounts = 0;

    QString newEmail() { return QStringLiteral("texts%1@example.org").arg(++m_accounts); }

private slots:
    void initTestCase()
    {
        TestEnv::prepare();
        QVERIFY(SyncCrypto::init());
        SyncTest::bypassProxies();
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        QVERIFY(m_sync.start());
        QVERIFY(m_provider.listen());
        pointProvidersAt(m_provider.baseUrl());
    }

    void init()
    {
        m_sync.clearFaults();
        m_provider.clearResponses();
    }

    // The sign-in's answer: its message shown on the form, cut.
    void signInMessage()
    {
        Computer pc = newComputer();
        SyncSettingsWidget page(nullptr, pc.manager.get());
        page.findChild<QLineEdit*>("serverEdit")->setText(m_sync.baseUrl());
        page.findChild<QLineEdit*>("emailEdit")->setText("pastor@example.org");
        page.findChild<QLineEdit*>("passwordEdit")->setText("whatever it is");
        m_sync.addFault(
            Fault::on(FaultKind::Status, "POST", "^/api/v1/prelogin", 500, messageBody(kLong)));
        page.findChild<QPushButton*>("submitButton")->click();
        auto* message = page.findChild<QLabel*>("messageLabel");
        QTRY_VERIFY_WITH_TIMEOUT(message->text().startsWith(kHead), 20000);
        QVERIFY(message->text().endsWith(QChar(0x2026)));
        checkBounded(&page);

        // A short message is shown whole.
        m_sync.addFault(Fault::on(FaultKind::Status, "POST", "^/api/v1/prelogin", 500,
                                  messageBody("Closed for repairs.")));
        QVERIFY(waitIdle(*pc.manager));
        page.findChild<QPushButton*>("submitButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(message->text(), QString("Closed for repairs."), 20000);
    }

    // A run's error: kept at its head, shown cut in the page's status line
    // and the status bar's label and tooltip.
    void runMessage()
    {
        const QString email = newEmail();
        m_sync.createAccount(email);
        Computer pc =
            signedInComputer(m_sync, email, SyncCrypto::randomBytes(SyncCrypto::KeyBytes));
        SyncSettingsWidget page(nullptr, pc.manager.get());
        SyncStatusWidget bar(nullptr, pc.manager.get());
        QVERIFY(waitIdle(*pc.manager));
        m_sync.addFault(
            Fault::on(FaultKind::Status, "GET", "^/api/v1/changes", 500, messageBody(kLong)));
        pc->syncNow();
        QVERIFY(waitIdle(*pc.manager));
        const QString error = pc->lastSyncError();
        QVERIFY(error.contains(kHead));
        QVERIFY2(error.size() <= ViewBound::kErrorChars + 100,
                 qPrintable(QString::number(error.size())));
        QTRY_VERIFY(shows(&page, kHead));
        QVERIFY(bar.toolTip().contains(kHead));
        checkBounded(&page);
        checkBounded(&bar);
    }

    // A computer's name: its row and the "Sign Out Computer" question, the
    // real box, cut.
    void computerName()
    {
        const QString email = newEmail();
        m_sync.createAccount(email);
        m_sync.addSession(email, kLong);
        Computer pc =
            signedInComputer(m_sync, email, SyncCrypto::randomBytes(SyncCrypto::KeyBytes));
        SyncSettingsWidget page(nullptr, pc.manager.get());
        QVERIFY(waitIdle(*pc.manager));
        auto* list = page.findChild<QListWidget*>("devicesList");
        QListWidgetItem* named = nullptr;
        QTRY_VERIFY((named = [&]() -> QListWidgetItem* {
            for (int i = 0; i < list->count(); ++i)
                if (list->item(i)->text().startsWith(kHead))
                    return list->item(i);
            return nullptr;
        }()));
        QVERIFY(named->text().size() <= ViewBound::kItemChars + 50);
        QVERIFY(!named->text().contains('\n'));
        checkBounded(&page);

        list->setCurrentItem(named);
        ModalAnswerer modal;
        QString question;
        bool bounded = false;
        modal.then([&](QWidget* widget) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box)
                return;
            question = box->text();
            bounded = true;
            for (const ShownTexts::Shown& shown : ShownTexts::of(box))
                bounded = bounded && shown.text.size() <= kMostShown;
            box->button(QMessageBox::No)->click();
        });
        page.findChild<QPushButton*>("signOutSelectedButton")->click();
        QCOMPARE(modal.unexpected, 0);
        QVERIFY2(question.startsWith("Sign out \"" + kHead), qPrintable(question.left(80)));
        QVERIFY(question.size() < ViewBound::kItemChars + 200);
        QVERIFY(bounded);
        QVERIFY(pc->isSignedIn());
    }

    // A provider's error answer to "Fetch Available Models": the hint, cut.
    void providerError()
    {
        FakeSystemProbe probe(16);
        m_provider.setResponse(
            "/v1/models",
            LoopbackHttpServer::Response::json(
                401,
                QJsonDocument(QJsonObject{{"error", QJsonObject{{"message", kLong}}}}).toJson()));
        auto tab = makeTab("openai", "k");
        tab->onFetchModelsClicked();
        QTRY_VERIFY(tab->fetchButton()->isEnabled());
        QVERIFY(tab->hintLabel()->text().startsWith("Could not fetch models: " + kHead));
        checkBounded(tab.get());
    }

    // A model list of 150,000 names and one of 100,000 characters: that one
    // is left out, the first 1,000 of the rest listed.
    void modelList()
    {
        FakeSystemProbe probe(16);
        QJsonArray data;
        data.append(QJsonObject{{"id", kLong}});
        for (int i = 0; i < 150000; ++i)
            data.append(QJsonObject{{"id", QString("m%1").arg(i)}});
        m_provider.setResponse(
            "/v1/models",
            LoopbackHttpServer::Response::json(
                200, QJsonDocument(QJsonObject{{"data", data}}).toJson(QJsonDocument::Compact)));
        auto tab = makeTab("claude", "k");
        tab->onFetchModelsClicked();
        QTRY_VERIFY_WITH_TIMEOUT(tab->fetchButton()->isEnabled(), 20000);
        QCOMPARE(tab->modelBox()->count(), OnlineModels::kMaxModels);
        QCOMPARE(tab->hintLabel()->text(),
                 QString("Loaded the first 1,000 of 150,000 available models."));
        QVERIFY(tab->modelBox()->findText("m0") >= 0);
        QVERIFY(tab->modelBox()->findText("m999") >= 0);
        QCOMPARE(tab->modelBox()->findText("m1000"), -1);
        checkBounded(tab.get());
    }

    // A reply naming a model of 100,000 characters: the chat header shows
    // one bounded line of it; a short name whole.
    void replyModel()
    {
        const QByteArray body = QJsonDocument(QJsonObject{{"model", "vendor/" + kLong}}).toJson();
        const QString label =
            ReplyParser::modelLabel(ReplyParser::answerModel(body), true, "chosen", "local");
        QVERIFY(label.startsWith(kHead));
        QVERIFY(label.size() <= ViewBound::kItemChars + 2);
        const QString header = ChatHtml::reply("Online AI", label, "<p>hi</p>");
        QVERIFY(header.contains(kHead));
        QVERIFY(header.size() < ViewBound::kItemChars + 1000);
        // Both labels are cut before they are escaped.
        const QString engine = ChatHtml::reply(QString("<&>").repeated(1000), "m", "<p>hi</p>");
        QVERIFY(engine.size() < ViewBound::kItemChars * 5 + 1000);

        const QString whole = ReplyParser::modelLabel(
            ReplyParser::answerModel(R"({"model":"models/gemini-2.5-pro"})"), true, "", "");
        QCOMPARE(whole, QString("gemini-2.5-pro"));
        QVERIFY(ChatHtml::reply("Online AI", whole, "<p>hi</p>")
                    .contains("Online AI \u2014 gemini-2.5-pro"));
    }
};

QTEST_MAIN(TestServerTexts)
#include "tst_servertexts.moc"
