// The floor the program's start-up is measured against: a bare application
// with the Fusion style that parses the same translation file whole, then
// shows one chapter in a text browser and starts its event loop. It prints
// "Entering Event Loop..." when it gets there, like the program's log.
//   startup_floor <translation file>
#include <QApplication>
#include <QFile>
#include <QStyleFactory>
#include <QTextBrowser>
#include <QTimer>
#include <QXmlStreamReader>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    if (argc < 2)
        return 2;

    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return 1;
    QXmlStreamReader xml(&file);
    QStringList chapterOne;
    int book = 0;
    int chapter = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("book")) {
            book = xml.attributes().value(QLatin1String("number")).toInt();
        } else if (xml.name() == QLatin1String("chapter")) {
            chapter = xml.attributes().value(QLatin1String("number")).toInt();
        } else if (xml.name() == QLatin1String("verse")) {
            const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            if (book == 1 && chapter == 1)
                chapterOne.append(text);
        }
    }

    QTextBrowser browser;
    browser.resize(1280, 800);
    browser.setHtml(QStringLiteral("<h1>Genesis 1</h1><p>") + chapterOne.join(QLatin1Char(' '))
                    + QStringLiteral("</p>"));
    browser.show();
    std::printf("Entering Event Loop...\n");
    std::fflush(stdout);
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}
