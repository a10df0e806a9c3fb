#pragma once

// The time a program takes from its start until it says it enters its event
// loop, for the benchmarks that start the program itself.

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

struct Timing {
    double wallMs = -1; // process start until the line
    double cpuMs = -1;  // user + system time of the process, which stops right after the line
};

// Starts the program, waits for "Entering Event Loop..." on its output, then
// kills it and reads its CPU time. The CPU time is steadier than wall time
// on a busy machine.
inline Timing timeUntilEventLoop(const QString& program, const QStringList& args,
                          const QProcessEnvironment& env, const QString& workDir)
{
    Timing timing;
    int out[2];
    if (pipe(out) != 0)
        return timing;
    QList<QByteArray> storage{QFile::encodeName(program)};
    for (const QString& a : args)
        storage.append(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    QList<QByteArray> envStorage;
    for (const QString& e : env.toStringList())
        envStorage.append(e.toLocal8Bit());
    std::vector<char*> envp;
    for (QByteArray& e : envStorage)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const QByteArray dir = QFile::encodeName(workDir);

    QElapsedTimer clock;
    clock.start();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(out[0]);
        close(out[1]);
        if (chdir(dir.constData()) != 0)
            _exit(127);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(out[1]);
    QByteArray seen;
    char buffer[4096];
    while (clock.elapsed() < 60000) {
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        seen.append(buffer, n);
        if (seen.contains("Entering Event Loop...")) {
            timing.wallMs = clock.nsecsElapsed() / 1e6;
            break;
        }
    }
    kill(pid, SIGKILL);
    close(out[0]);
    int status = 0;
    struct rusage usage {
    };
    wait4(pid, &status, 0, &usage);
    if (timing.wallMs >= 0)
        timing.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
            + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    return timing;
}
