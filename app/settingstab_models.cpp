// "Fetch Available Models": the chosen provider's list of the models the
// typed key may use, offered in the model box.
#include "settingstab.h"

#include "app/onlinemodels.h"
#include "core/prompts.h"
#include "core/storebudget.h"
#include "core/viewtext.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTimer>

namespace {

// Error texts come from the provider or the network layer; a key they echo
// is never shown.
QString withoutKey(QString text, const QString& key)
{
    if (!key.isEmpty())
        text.replace(key, QStringLiteral("[API key]"));
    return text;
}

} // namespace

void SettingsTab::onFetchModelsClicked()
{
    if (m_modelReply)
        return;
    const QString provider = m_providerBox->currentData().toString();
    const QString key = m_apiKeyEdit->text().trimmed();
    if (key.isEmpty()) {
        Prompts::information(
            this, QStringLiteral("API Key Required"),
            QStringLiteral("Enter your API key first, then click \"Fetch Available Models\"."));
        return;
    }
    m_hintLabel->setText(QStringLiteral("Fetching available models..."));
    m_fetchButton->setEnabled(false);

    QNetworkReply* reply =
        RequestGate::send(*m_network, OnlineModels::request(provider, key, m_modelListTimeoutMs));
    m_modelReply = reply;
    // The provider as it was asked: a change of the box meanwhile does not
    // change how the answer is read.
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, provider, key] { onModelListFinished(reply, provider, key); });
}

void SettingsTab::onModelListFinished(QNetworkReply* reply, const QString& provider,
                                      const QString& key)
{
    reply->deleteLater();
    if (m_modelReply == reply)
        m_modelReply = nullptr;
    m_fetchButton->setEnabled(true);

    const QByteArray body = reply->readAll();
    if (reply->error() != QNetworkReply::NoError) {
        QString reason;
        if (RequestGate::outcome(reply) == RequestGate::Outcome::TooLarge) {
            reason = QStringLiteral("the answer was larger than %1 and was refused.")
                         .arg(StoreBudget::sizeText(OnlineModels::MaxReplyBytes));
        } else if (RequestGate::outcome(reply) == RequestGate::Outcome::RedirectRefused) {
            reason = QStringLiteral("the provider redirected the request to %1; requests that "
                                    "carry your API key are not sent on.")
                         .arg(RequestGate::refusedTarget(reply));
        } else if (reply->error() == QNetworkReply::OperationCanceledError
                   || reply->error() == QNetworkReply::TimeoutError) {
            // The time-out and the deadline are the only other aborts.
            reason = QStringLiteral("the provider did not answer in time.");
        } else {
            reason = OnlineModels::errorMessage(body);
            if (reason.isEmpty())
                reason = reply->errorString();
        }
        ViewText::setLine(m_hintLabel,
                          QStringLiteral("Could not fetch models: ") + withoutKey(reason, key));
        return;
    }

    qsizetype usable = 0;
    QStringList models = OnlineModels::parse(provider, body, &usable);
    if (models.isEmpty()) {
        m_hintLabel->setText(QStringLiteral("No usable models found for this key."));
        return;
    }
    models.sort(Qt::CaseSensitive);
    const QString typed = m_modelBox->currentText();
    m_modelBox->clear();
    m_modelBox->addItems(models);
    const int keep = static_cast<int>(models.indexOf(typed));
    m_modelBox->setCurrentIndex(keep >= 0 ? keep : 0);
    ViewText::setLine(m_hintLabel, OnlineModels::loadedText(models.size(), usable));
}
