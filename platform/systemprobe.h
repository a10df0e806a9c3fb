#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// What this computer has, for the local AI's advice and memory checks: its
// physical memory, read from /proc/meminfo, and the names of its graphics
// cards, the VGA, 3D and display controllers that lspci lists. The real probe
// runs lspci at most once per run and keeps the answer, since the callers
// wait for it on the GUI thread; tests put a probe of their own in its place.
class SystemProbe
{
public:
    // lspci gets this long before it is killed and taken as no answer.
    static constexpr int LspciTimeoutMs = 5000;

    // Physical memory as /proc/meminfo reports it, in kB.
    struct MemoryStatus {
        bool readable = false; // the file could be opened
        qint64 totalKb = 0;
        qint64 availableKb = 0;
    };

    SystemProbe() = default;
    virtual ~SystemProbe() = default;

    // Total physical memory in bytes; 0 when it cannot be read.
    virtual qint64 physicalMemoryBytes();
    // Total and available memory; `readable` is false when the file cannot
    // be opened. Read afresh at each call.
    virtual MemoryStatus memoryStatus();
    // The graphics cards' names without bus addresses or revisions, in the
    // order lspci lists them; empty when there are none, or lspci is missing,
    // fails or takes too long. The first answer is kept for later calls.
    virtual QStringList graphicsCardNames();

    // The probe in use: the real one unless a test put another in place.
    static SystemProbe* instance();
    // Puts a probe in place (nullptr restores the real one); returns the one
    // it replaces, or nullptr when that was the real one. The caller keeps
    // ownership.
    static SystemProbe* setInstance(SystemProbe* probe);

    // The file memory is read from ("/proc/meminfo").
    void setMemInfoPath(const QString& path) { m_memInfoPath = path; }
    // Forgets the kept lspci answer, so the next call asks again.
    void clearCache();

    // "MemTotal:  16318412 kB" in bytes; 0 when the line is missing or
    // unreadable.
    static qint64 parseMemTotal(const QByteArray& meminfo);
    // MemTotal and MemAvailable (keys in any case), the available memory
    // made of MemFree + Buffers + Cached when MemAvailable is missing. A
    // value that is not a whole number counts as missing.
    static MemoryStatus parseMemInfo(const QByteArray& meminfo);
    // The names of the display controllers in lspci's default listing.
    static QStringList parseDisplayControllers(const QByteArray& lspciOutput);

private:
    QString m_memInfoPath = QStringLiteral("/proc/meminfo");
    bool m_cardsKnown = false;
    QStringList m_cards;
};
