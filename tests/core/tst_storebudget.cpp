/*
 * Checks StoreBudget against one store.json path per row: a missing file, a regular file exactly
 * at or one byte over a 1 MiB budget, a FIFO, a folder, and symbolic links to /dev/zero, to a
 * fitting file and to nothing. Each row runs check, read and readStore on the same path and
 * expects all three to agree on the result. read holds the bytes and readStore returns them only
 * for Fits, and readStore reports TooLarge through its callback only when the file is over the
 * budget. sizeText is checked on its own for whole mebibytes and kibibytes.
 */
#include "testenv.h"

#include "core/corruptfiles.h"
#include "core/storebudget.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <sys/stat.h>

// The check must answer from the file's type and size alone: a FIFO that
// nothing writes to would hang any open, and a link to /dev/zero never ends.
class TestStoreBudget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestEnv::prepare(); }

    // Results travel as int, a type QTest columns take without registration, and are compared as
    // int in check; each kind string selects how check builds store.json.
    void check_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("expected");
        QTest::newRow("missing") << "missing" << int(StoreBudget::Result::Missing);
        QTest::newRow("at the budget") << "at" << int(StoreBudget::Result::Fits);
        QTest::newRow("a byte over, sparse") << "over" << int(StoreBudget::Result::TooLarge);
        QTest::newRow("FIFO") << "fifo" << int(StoreBudget::Result::NotAFile);
        QTest::newRow("folder") << "folder" << int(StoreBudget::Result::NotAFile);
        QTest::newRow("link to /dev/zero") << "devzero" << int(StoreBudget::Result::NotAFile);
        QTest::newRow("link to a fitting file") << "link" << int(StoreBudget::Result::Fits);
        // A link whose target does not exist counts as Missing, not as NotAFile.
        QTest::newRow("dangling link") << "dangling" << int(StoreBudget::Result::Missing);
    }

    void check()
    {
        QFETCH(QString, kind);
        QFETCH(int, expected);
        // With a 1 MiB budget, "at" makes a 1,048,576-byte file and "over" one of 1,048,577 bytes.
        constexpr qint64 kBudget = 1024 * 1024;
        // Each row gets its own folder under the work directory, so rows never share one
        // store.json.
        const QString dir = TestEnv::workDir() + QStringLiteral("/budget-") + kind;
        QVERIFY(QDir().mkpath(dir));
        const QString path = dir + QStringLiteral("/store.json");
        if (kind == QLatin1String("at") || kind == QLatin1String("over")
            || kind == QLatin1String("link")) {
            // For "link" the bytes go to a separate target and store.json becomes a link to it, so
            // the check has to follow the link to find a size that fits.
            const QString target = kind == QLatin1String("link") ? dir + "/target" : path;
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // resize sets the length directly, so no megabyte is written out; only the size
            // matters to the check.
            QVERIFY(file.resize(kind == QLatin1String("over") ? kBudget + 1 : kBudget));
            file.close();
            if (kind == QLatin1String("link"))
                QVERIFY(QFile::link(target, path));
        } else if (kind == QLatin1String("fifo")) {
            // mkfifo returns 0 on success; the FIFO is only created here, never opened.
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == QLatin1String("devzero")) {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        } else if (kind == QLatin1String("dangling")) {
            QVERIFY(QFile::link(dir + QStringLiteral("/gone"), path));
        }
        QCOMPARE(int(StoreBudget::check(path, kBudget)), expected);

        // Reading opens only what fits, and holds no byte of anything else.
        const StoreBudget::Contents contents = StoreBudget::read(path, kBudget);
        QCOMPARE(int(contents.result), expected);
        // For Fits the bytes are the whole kBudget-byte file; every other result, TooLarge
        // included, leaves the buffer empty.
        QCOMPARE(contents.bytes.size(),
                 expected == int(StoreBudget::Result::Fits) ? kBudget : qint64(0));
        // error stays empty in every row, since these outcomes are all reported through result.
        QVERIFY(contents.error.isEmpty());

        // A store is handed the bytes only when they fit, and told to keep
        // the file only when it is there and over the budget.
        QList<SetAsideReason> kept;
        // The two strings are passed through as given; this test checks only the returned bytes
        // and what the callback collects.
        const std::optional<QByteArray> bytes =
            StoreBudget::readStore(path, kBudget, {"Store file", "starting empty"},
                                   [&kept](SetAsideReason reason) { kept.append(reason); });
        QCOMPARE(bytes.has_value(), expected == int(StoreBudget::Result::Fits));
        // Missing, NotAFile and Fits all leave kept empty; only TooLarge adds exactly one reason.
        QCOMPARE(kept,
                 expected == int(StoreBudget::Result::TooLarge)
                     ? QList<SetAsideReason>{SetAsideReason::TooLarge}
                     : QList<SetAsideReason>());
    }

    void sizeText()
    {
        // Whole mebibytes print as MiB, and 512 KiB, under one mebibyte, as KiB.
        QCOMPARE(StoreBudget::sizeText(32LL * 1024 * 1024), QStringLiteral("32 MiB"));
        QCOMPARE(StoreBudget::sizeText(1024 * 1024), QStringLiteral("1 MiB"));
        QCOMPARE(StoreBudget::sizeText(512 * 1024), QStringLiteral("512 KiB"));
    }
};

QTEST_GUILESS_MAIN(TestStoreBudget)
#include "tst_storebudget.moc"
