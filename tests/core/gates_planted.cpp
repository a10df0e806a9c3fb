// Calls past every gate, spelled as the source guards do not read them. This
// library is linked into nothing: the link rule must name each gate over it.
#include "gates_planted.hpp"

#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QSettings>
#include <QTextEdit>

#include <memory>

#include "gates_planted.inc"

// A request sent again, in braces at the call, and one built there.
QNetworkReply* plantedGet(QNetworkAccessManager& manager, const QNetworkReply& earlier)
{
    const auto url = earlier.request();
    return manager.get({url});
}

QNetworkReply* plantedPost(QNetworkAccessManager& manager, const QByteArray& body)
{
    return manager.post({}, body);
}

// A process started by a name of its own.
void plantedStart(const QString& program)
{
    QProcess tool;
    tool.start(program, {});
    tool.waitForFinished();
}

// A settings object under another name.
using Ini = QSettings;
QVariant plantedSetting(const QString& path)
{
    Ini settings(path, Ini::IniFormat);
    return settings.value(QStringLiteral("key"));
}

int plantedBox(QWidget* parent)
{
    auto box = std::make_unique<QMessageBox>(parent);
    return box->exec();
}

QWidget* plantedEditor(const QString& html, QWidget* parent) { return new QTextEdit(html, parent); }

void plantedPage(QTextBrowser* browser, const QUrl& address, QPrinter* printer)
{
    plantedShowSource(browser, address);
    plantedPrintDialog(printer, browser);
}
