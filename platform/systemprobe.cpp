/*
 * Answers what memory and graphics cards the machine has, through a probe that tests can swap out.
 * instance() returns the probe set by setInstance, or else a real one built on first use. The real
 * probe reads /proc/meminfo afresh for memory and runs lspci for the cards, keeping that answer
 * until clearCache. The parsers are static, so tests can feed them text directly.
 */
#include "systemprobe.h"

#include "platform/childprocess.h"

#include <QDebug>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <limits>

namespace {

// Not owned; setInstance's caller keeps the probe alive while it is in place.
SystemProbe* g_override = nullptr;

SystemProbe& realProbe()
{
    // Built on first use, so nothing is read or run until a caller asks.
    static SystemProbe probe;
    return probe;
}

// Device classes that drive a display, as lspci names them.
bool isDisplayClass(const QString& deviceClass)
{
    // A case-insensitive prefix match, so a class followed by extra text still counts.
    return deviceClass.startsWith(QLatin1String("VGA compatible controller"), Qt::CaseInsensitive)
        || deviceClass.startsWith(QLatin1String("3D controller"), Qt::CaseInsensitive)
        || deviceClass.startsWith(QLatin1String("Display controller"), Qt::CaseInsensitive);
}

} // namespace

SystemProbe* SystemProbe::instance() { return g_override ? g_override : &realProbe(); }

SystemProbe* SystemProbe::setInstance(SystemProbe* probe)
{
    SystemProbe* previous = g_override;
    g_override = probe;
    return previous;
}

void SystemProbe::clearCache()
{
    m_cardsKnown = false;
    m_cards.clear();
}

qint64 SystemProbe::physicalMemoryBytes()
{
    QFile file(m_memInfoPath);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "Could not read the memory size from" << m_memInfoPath << ":"
                   << file.errorString();
        return 0;
    }
    // /proc files report a size of 0: read until the end.
    return parseMemTotal(file.readAll());
}

SystemProbe::MemoryStatus SystemProbe::memoryStatus()
{
    QFile file(m_memInfoPath);
    // An unreadable file gives readable false, with both sizes 0.
    if (!file.open(QIODevice::ReadOnly))
        return MemoryStatus();
    MemoryStatus status = parseMemInfo(file.readAll());
    status.readable = true;
    return status;
}

QStringList SystemProbe::graphicsCardNames()
{
    if (m_cardsKnown)
        return m_cards;
    // Whatever happens, the answer stands for the rest of the run: a missing
    // or hanging lspci must not make every caller wait again.
    m_cardsKnown = true;
    m_cards.clear();

    const QString lspci = QStandardPaths::findExecutable(QStringLiteral("lspci"));
    if (lspci.isEmpty()) {
        qInfo() << "lspci not found; no graphics card detected";
        return m_cards;
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // The limit below is kept here, as this waits without an event loop.
    ChildProcess::start(process, lspci, QStringList(), LspciTimeoutMs);
    // Each wait has its own limit; a failed start leaves the empty list kept.
    if (!process.waitForStarted(LspciTimeoutMs)) {
        qWarning() << "lspci could not be started:" << process.errorString();
        return m_cards;
    }
    if (!process.waitForFinished(LspciTimeoutMs)) {
        qWarning() << "lspci did not answer within" << LspciTimeoutMs << "ms; killed";
        // Killed and waited for briefly, so lspci does not outlive the probe's answer.
        process.kill();
        process.waitForFinished(1000);
        return m_cards;
    }
    // A crash or a nonzero exit code counts as no answer, so partial output is never parsed.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning() << "lspci failed with exit code" << process.exitCode();
        return m_cards;
    }
    m_cards = parseDisplayControllers(process.readAllStandardOutput());
    return m_cards;
}

qint64 SystemProbe::parseMemTotal(const QByteArray& meminfo)
{
    static const QRegularExpression line(QStringLiteral("^MemTotal:\\s*(\\d+)\\s*kB\\s*$"),
                                         QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = line.match(QString::fromLatin1(meminfo));
    if (!m.hasMatch())
        return 0;
    bool ok = false;
    const qint64 kilobytes = m.captured(1).toLongLong(&ok);
    // A value above qint64 max / 1024 would overflow when multiplied, so it counts as unreadable.
    // For example, "MemTotal:  16318412 kB" gives 16318412 × 1024 = 16710053888 bytes.
    if (!ok || kilobytes <= 0 || kilobytes > std::numeric_limits<qint64>::max() / 1024)
        return 0;
    return kilobytes * 1024;
}

SystemProbe::MemoryStatus SystemProbe::parseMemInfo(const QByteArray& meminfo)
{
    // available starts at -1 so that a missing MemAvailable can be told apart from one that
    // reports 0; all values stay in kB.
    qint64 total = 0, available = -1, free = 0, buffers = 0, cached = 0;
    const QList<QByteArray> lines = meminfo.split('\n');
    for (const QByteArray& line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray key = line.left(colon).trimmed().toLower();
        const QList<QByteArray> words = line.mid(colon + 1).simplified().split(' ');
        bool ok = false;
        // "8000 kB" gives the words "8000" and "kB". A later line with the same key overwrites an
        // earlier one.
        const qint64 value = words.value(0).toLongLong(&ok);
        if (!ok)
            continue;
        if (key == "memtotal")
            total = value;
        else if (key == "memavailable")
            available = value;
        else if (key == "memfree")
            free = value;
        else if (key == "buffers")
            buffers = value;
        else if (key == "cached")
            cached = value;
    }
    MemoryStatus status;
    status.totalKb = total;
    // When MemAvailable is missing, MemFree 1000, Buffers 200 and Cached 3000 give 4200 kB.
    status.availableKb = available >= 0 ? available : free + buffers + cached;
    return status;
}

QStringList SystemProbe::parseDisplayControllers(const QByteArray& lspciOutput)
{
    // "01:00.0 VGA compatible controller: NVIDIA Corporation TU106 [GeForce RTX 2060] (rev a1)"
    static const QRegularExpression revision(QStringLiteral("\\s*\\(rev [0-9A-Fa-f]+\\)\\s*$"));
    QStringList names;
    const QStringList lines = QString::fromUtf8(lspciOutput).split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString entry = raw.trimmed();
        const qsizetype space = entry.indexOf(QLatin1Char(' '));
        // The first word is the bus address; a line without a space, including the empty last
        // line, is skipped.
        if (space <= 0)
            continue;
        const QString rest = entry.mid(space + 1);
        const qsizetype colon = rest.indexOf(QLatin1String(": "));
        if (colon <= 0 || !isDisplayClass(rest.left(colon)))
            continue;
        // "01:00.0 3D controller: Card X (rev 02)" gives rest "3D controller: Card X (rev 02)" and
        // then the name "Card X". Only the first ": " splits the line.
        QString name = rest.mid(colon + 2);
        name.remove(revision);
        name = name.trimmed();
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}
