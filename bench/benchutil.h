#pragma once

// Small helpers the benchmark programs share: the median of timed runs,
// the process's resident memory as Linux reports it, and a home folder of
// its own.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <algorithm>

// The median of the values (the mean of the middle two for an even count).
template <typename Values>
double median(Values values)
{
    std::sort(values.begin(), values.end());
    const auto n = values.size();
    return n % 2 ? double(values[n / 2]) : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// A figure of /proc/self/status in KiB ("VmRSS", "VmHWM"); -1 when unreadable.
inline qint64 procStatusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray name = QByteArray(field) + ':';
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Sets the peak resident size (VmHWM) back to the current one (Linux 4.0
// and later), so a peak measured next is that run's own; false when the
// kernel does not allow it.
inline bool resetPeakRss()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// Points HOME and the XDG config and data folders into `home`, so a bench
// never reads or writes the user's own settings and data. Call it before the
// application object exists.
inline void useHome(const QString& home)
{
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
}
