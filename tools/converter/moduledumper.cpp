/*
 * Runs the exporter program once per module, with all processes running at the same time under one
 * local event loop, and sorts each module's result into either a dump or an error message keyed by
 * module name. Each module gets its own temporary home folder. When a module's effective driver
 * differs from the one in its .conf, a one-module library with the corrected driver is built in
 * that folder, and the exporter is pointed at it through SWORD_PATH. A shared count of running
 * jobs ends the loop when it reaches zero, and a single timer ends it after the time limit.
 * Results are read only after the loop returns, so jobs still unfinished at that point are killed
 * and reported as timed out.
 */
#include "moduledumper.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace {

// Two minutes for the whole batch, not per module: one single-shot timer covers every process
// started together.
constexpr int kDumpTimeoutMs = 120000;

// One module's run. finishOne sets done once, when the process finished or failed to start; a job
// still false after the loop is one that ran out of time. The temporary home lives as long as the
// job, so a corrected library inside it exists until the process is read.
struct Job {
    SwordModule module;
    std::unique_ptr<QTemporaryDir> home;   // the tools also read ~/.sword: keep them off the user's
    std::unique_ptr<QProcess> process;
    bool done = false;
};

// A library of one module beside the real one: its .conf with the driver
// that reads the data, its data reached through a link into the real library.
bool writeCorrectedLibrary(const SwordModule& module, const QString& dir, QString* error)
{
    // The real .conf is read; only its ModDrv lines are rewritten, and every other line is copied
    // unchanged.
    QFile conf(module.confPath());
    if (!conf.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(module.confPath());
        return false;
    }
    QStringList lines = QString::fromUtf8(conf.readAll()).split(u'\n');
    for (QString& line : lines) {
        // trimmed() lets an indented ModDrv= line match too; the whole line is replaced.
        if (line.trimmed().startsWith(QLatin1String("ModDrv=")))
            line = QStringLiteral("ModDrv=") + module.effectiveDriver();
    }
    const QDir root(dir);
    if (!root.mkpath(QStringLiteral("mods.d"))) {
        *error = QStringLiteral("cannot create %1/mods.d").arg(dir);
        return false;
    }
    // The copy keeps the original .conf file name inside the new mods.d.
    QFile out(root.filePath(QStringLiteral("mods.d/") + QFileInfo(module.confPath()).fileName()));
    if (!out.open(QIODevice::WriteOnly) || out.write(lines.join(u'\n').toUtf8()) < 0) {
        *error = QStringLiteral("cannot write %1").arg(out.fileName());
        return false;
    }
    out.close();
    // DataPath is relative to the library root ("./modules/comments/..."):
    // link its first folder.
    const QString relative = QDir(module.libraryRoot()).relativeFilePath(module.dataPath());
    // For example, a root of /usr/share/sword and data in
    // /usr/share/sword/modules/comments/zcom/mhcc give the relative path
    // modules/comments/zcom/mhcc and the top folder modules, so dir/modules becomes a link to the
    // real modules folder. An empty top or ".." means the data does not lie under the root, and no
    // link is made.
    const QString top = relative.section(u'/', 0, 0);
    if (top.isEmpty() || top == QLatin1String("..")
        || !QFile::link(QDir(module.libraryRoot()).filePath(top), root.filePath(top))) {
        *error = QStringLiteral("cannot link the module data into %1").arg(dir);
        return false;
    }
    return true;
}

} // namespace

QString ModuleDumper::defaultProgram()
{
    return QStringLiteral("/usr/bin/mod2imp");
}

ModuleDumper::ModuleDumper(const QString& program)
    : m_program(program)
{
}

bool ModuleDumper::dumpAll(const QList<SwordModule>& modules)
{
    // Pointers to elements are taken only after every push_back is done, so they stay valid for
    // the rest of the call.
    std::vector<Job> jobs;
    jobs.reserve(static_cast<size_t>(modules.size()));
    QEventLoop loop;
    int running = 0;

    // Guarded by done, so each job counts running down once even if both of its signals arrive.
    auto finishOne = [&](Job& job) {
        if (job.done)
            return;
        job.done = true;
        if (--running == 0)
            loop.quit();
    };

    for (const SwordModule& module : modules) {
        Job job;
        job.module = module;
        job.home = std::make_unique<QTemporaryDir>();
        // A module whose folder cannot be made is recorded as an error and gets no job, so the
        // result loop never sees it.
        if (!job.home->isValid()) {
            m_errors.insert(module.name(), QStringLiteral("cannot create a temporary folder"));
            continue;
        }
        QString library = module.libraryRoot();
        // The private library is built only when the drivers differ; otherwise the exporter reads
        // the real library root.
        if (module.effectiveDriver() != module.driver()) {
            library = job.home->filePath(QStringLiteral("library"));
            QString error;
            if (!writeCorrectedLibrary(module, library, &error)) {
                m_errors.insert(module.name(), error);
                continue;
            }
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SWORD_PATH"), library);
        // HOME points at the empty temporary folder, so the tools find none of the user's own
        // ~/.sword settings.
        env.insert(QStringLiteral("HOME"), job.home->path());
        job.process = std::make_unique<QProcess>();
        job.process->setProcessEnvironment(env);
        job.process->setProgram(m_program);
        job.process->setArguments({module.name()});
        jobs.push_back(std::move(job));
    }

    for (Job& job : jobs) {
        Job* j = &job;
        QObject::connect(j->process.get(), &QProcess::finished, &loop, [&finishOne, j] { finishOne(*j); });
        // Only FailedToStart ends a job here; other errors are left to the finished signal.
        QObject::connect(j->process.get(), &QProcess::errorOccurred, &loop, [&finishOne, j](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart)
                finishOne(*j);
        });
        // Counted before start(), so any signal that start() triggers finds the job already
        // included in running.
        ++running;
        j->process->start();
    }

    // With no jobs, the loop would never quit, so it is not entered.
    if (running > 0) {
        QTimer::singleShot(kDumpTimeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }

    // Starts false when setup already failed for some module.
    bool ok = m_errors.isEmpty();
    for (Job& job : jobs) {
        const QString name = job.module.name();
        QProcess& p = *job.process;
        if (!job.done) {
            // The killed process is given up to five seconds to end before its QProcess is
            // destroyed.
            p.kill();
            p.waitForFinished(5000);
            m_errors.insert(name, QStringLiteral("%1 did not finish in time").arg(m_program));
            ok = false;
            continue;
        }
        if (p.error() == QProcess::FailedToStart) {
            m_errors.insert(name, QStringLiteral("cannot run %1: %2").arg(m_program, p.errorString()));
            ok = false;
            continue;
        }
        const QByteArray out = p.readAllStandardOutput();
        const QString err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        // The checks run in order: a crash or non-zero exit first, then the word Error on stderr
        // despite a clean exit, then empty output. Only a module that passes all three keeps a
        // dump. Each message quotes only the first line of stderr.
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            m_errors.insert(name, QStringLiteral("%1 %2 failed: %3").arg(m_program, name, err.section(u'\n', 0, 0)));
            ok = false;
        } else if (err.contains(QLatin1String("Error"))) {
            // The tools go on after a read error and print whatever they got.
            m_errors.insert(name, QStringLiteral("%1 could not read %2: %3").arg(m_program, name, err.section(u'\n', 0, 0)));
            ok = false;
        } else if (out.isEmpty()) {
            m_errors.insert(name, QStringLiteral("%1 printed nothing for %2").arg(m_program, name));
            ok = false;
        } else {
            m_dumps.insert(name, out);
        }
    }
    return ok;
}
