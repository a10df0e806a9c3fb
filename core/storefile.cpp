#include "storefile.h"

#include "core/apppaths.h"
#include "core/conflictcopy.h"
#include "core/storebudget.h"
#include "core/wholefile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QSet>
#include <QSysInfo>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace {

// A file as the writer last saw it. Two stamps that match name the same
// bytes: a replacement (sync, another program, this writer's own rename)
// brings a new inode or time.
struct Stamp {
    bool exists = false;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;

    bool operator==(const Stamp& other) const
    {
        return exists == other.exists && inode == other.inode && size == other.size
            && modifiedNs == other.modifiedNs;
    }
    bool operator!=(const Stamp& other) const { return !(*this == other); }
};

std::array<qint64, 4> packed(const Stamp& stamp)
{
    return {stamp.exists ? 1 : 0, qint64(stamp.inode), stamp.size, stamp.modifiedNs};
}

Stamp stampOf(const QString& path)
{
    Stamp stamp;
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return stamp;
    stamp.exists = true;
    stamp.inode = quint64(info.st_ino);
    stamp.size = qint64(info.st_size);
    stamp.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
    return stamp;
}

std::atomic<quint64> g_nextId{1};

quint64 nextId() { return g_nextId.fetch_add(1); }

QMutex g_waitNoteMutex;
StoreFile::WaitNote g_waitNote;
QMutex g_beforeReplaceMutex;
StoreFile::BeforeReplace g_beforeReplace;

void runBeforeReplace(const QString& path)
{
    StoreFile::BeforeReplace hook;
    {
        QMutexLocker lock(&g_beforeReplaceMutex);
        hook = g_beforeReplace;
    }
    if (hook)
        hook(path);
}

} // namespace

// The writer thread's view of one store. Only the writer thread touches it,
// but for `owner`, which the GUI thread clears when the store goes.
struct StoreFile::Shared {
    QString path;
    RecordMerge::Store store = RecordMerge::Store::Notes;
    std::unique_ptr<Io> io;
    std::atomic<StoreFile*> owner{nullptr};

    // The file as last written or read here, and the version that did it.
    Stamp known;
    bool knownValid = false;
    // Versions whose records are those on disk: the one that wrote or read
    // them, and failed changes made from it (their records hold the same
    // file plus changes that never reached it).
    QSet<quint64> onDisk;
    // Per version, the file its records were made from: the base of a merge.
    QHash<quint64, std::optional<QByteArray>> bases;
    QList<quint64> baseOrder;

    // The last read, and what it found with the changes handed over behind
    // it made again on it so far.
    quint64 lastRead = 0;
    std::any readRecords;
    bool readFoundFile = false;

    void keepBase(quint64 version, const std::optional<QByteArray>& bytes)
    {
        bases.insert(version, bytes);
        baseOrder.append(version);
    }
};

namespace {

struct Job {
    std::shared_ptr<StoreFile::Shared> shared;
    bool isRead = false;
    quint64 id = 0;
    // The version the change's records were made from.
    quint64 from = 0;
    std::any records;
    // A change handed over while this read had not arrived (0: none), and
    // how to make it, and the changes it replaced, again on what that read
    // found, in order.
    quint64 overRead = 0;
    QList<std::function<void(std::any&)>> redo;
};

} // namespace

class StoreWriter
{
public:
    static StoreWriter& instance()
    {
        static StoreWriter writer;
        return writer;
    }

    // True when the change replaced one not yet started.
    bool enqueue(Job job)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!job.isRead) {
                for (auto it = m_queue.rbegin(); it != m_queue.rend(); ++it) {
                    if (it->shared != job.shared)
                        continue;
                    // Only the store's last job may be replaced: a read
                    // asked after it keeps its place behind the change.
                    if (!it->isRead) {
                        it->id = job.id;
                        it->records = std::move(job.records);
                        if (job.overRead != 0) {
                            // No change it replaced is dropped when they
                            // are made again on the read's records.
                            it->redo.append(job.redo);
                        } else if (it->overRead != 0) {
                            // Made once the read arrived, on what it found
                            // with the changes before it made again there:
                            // whole, and made from that read.
                            it->from = it->overRead;
                            it->overRead = 0;
                            it->redo.clear();
                        }
                        return true;
                    }
                    break;
                }
            }
            m_queue.push_back(std::move(job));
            ensureThread();
        }
        m_wake.notify_one();
        return false;
    }

    void waitIdle()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_idle.wait(lock, [this] { return m_queue.empty() && !m_busy; });
    }

    void post(std::function<void()> notice)
    {
        bool first = false;
        {
            std::lock_guard<std::mutex> lock(m_noticeMutex);
            first = m_notices.isEmpty();
            m_notices.append(std::move(notice));
        }
        QCoreApplication* app = QCoreApplication::instance();
        if (first && app)
            QMetaObject::invokeMethod(app, [] { StoreWriter::instance().deliver(true); },
                                      Qt::QueuedConnection);
    }

    // On the GUI thread: runs what was posted, or drops it when nobody is
    // left to hear (the application is going).
    void deliver(bool tell)
    {
        for (;;) {
            QList<std::function<void()>> notices;
            {
                std::lock_guard<std::mutex> lock(m_noticeMutex);
                notices.swap(m_notices);
            }
            if (notices.isEmpty())
                return;
            if (!tell)
                continue;
            for (const auto& notice : std::as_const(notices))
                notice();
        }
    }

    ~StoreWriter()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    StoreWriter() = default;

    void ensureThread()
    {
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }

    void run()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
                // Whatever was handed over lands before the thread ends.
                if (m_queue.empty())
                    return;
                job = std::move(m_queue.front());
                m_queue.pop_front();
                m_busy = true;
            }
            if (job.isRead)
                read(job);
            else
                write(job);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_busy = false;
            }
            m_idle.notify_all();
        }
    }

    static void tell(const std::shared_ptr<StoreFile::Shared>& shared,
                     std::function<void(StoreFile*)> notice)
    {
        StoreFile::post([shared, notice = std::move(notice)] {
            if (StoreFile* owner = shared->owner.load())
                notice(owner);
        });
    }

    static void forgetOldBases(StoreFile::Shared& s)
    {
        // The screen's version is always one of the last few handed over or
        // arrived; older bases are never asked for again.
        while (s.baseOrder.size() > 4) {
            const quint64 old = s.baseOrder.takeFirst();
            if (!s.onDisk.contains(old))
                s.bases.remove(old);
        }
    }

    void read(const Job& job)
    {
        StoreFile::Shared& s = *job.shared;
        const Stamp stamp = stampOf(s.path);
        StoreFile::Io::Read result = s.io->read();
        s.known = stamp;
        s.knownValid = true;
        s.onDisk = {job.id};
        s.keepBase(job.id, result.bytes);
        forgetOldBases(s);
        s.lastRead = job.id;
        s.readRecords = result.records;
        s.readFoundFile = stamp.exists;
        tell(job.shared, [id = job.id, records = std::move(result.records),
                          read = packed(stamp)](StoreFile* owner) { owner->arrive(id, records, read); });
    }

    void write(const Job& handed)
    {
        StoreFile::Shared& s = *handed.shared;
        Job job = handed;
        // Handed over before the read it follows arrived, so made on records
        // the read has replaced: the change is made again on what the read
        // found (a missing file too), after the changes handed over before
        // it, as the screen makes it when the read arrives. Then it is
        // merged as any change not made from the file. Over a file the read
        // found gone, a record the change holds stays even where it left it
        // as it was: it was saved again here. Over a file that is there, a
        // record deleted there is not brought back by a save that did not
        // change it.
        const bool madeAgain = job.overRead != 0 && job.overRead == s.lastRead;
        const bool keptStays = madeAgain && !s.readFoundFile;
        if (madeAgain) {
            std::any records = s.readRecords;
            for (const auto& redo : std::as_const(job.redo))
                redo(records);
            s.readRecords = records;
            job.records = std::move(records);
        } else {
            s.readRecords.reset();
        }
        QByteArray bytes;
        QString error;
        bool refused = false;
        if (!s.io->serialise(job.records, &bytes, &error, &refused)) {
            failed(job, error, refused);
            return;
        }
        // What this change's records are, for a later change made from them
        // that meets a merge.
        s.keepBase(job.id, bytes);

        // The folder may have gone since the store was made (removed by
        // hand or by sync).
        QDir().mkpath(QFileInfo(s.path).absolutePath());
        const QFileInfo target(s.path);
        if (target.isDir() && !target.isSymLink()) {
            failed(job, QStringLiteral("%1 is a folder, not a file.")
                            .arg(QDir::toNativeSeparators(s.path)),
                   false);
            return;
        }
        // A link where the file belongs is neither read for a merge nor
        // written through.
        const QString linked = WholeFile::refusal(s.path);
        if (!linked.isEmpty()) {
            failed(job, linked, false);
            return;
        }
        if (!s.io->prepareWrite(&error)) {
            failed(job, error, false);
            return;
        }

        // A file replaced between the look and the rename is looked at
        // again, a few times.
        for (int attempt = 0; attempt < 5; ++attempt) {
            const Stamp now = stampOf(s.path);
            QByteArray out = bytes;
            quint64 version = job.id;
            bool mergedHere = false;
            QString copy;
            QStringList names;
            const bool madeFromFile = s.knownValid && s.onDisk.contains(job.from);
            // A file gone since it was written or read here is written whole;
            // one a read found gone after the change was made is the empty
            // store the change meets.
            const bool gone = !now.exists && (!s.knownValid || s.known.exists || madeFromFile);
            const bool asIs = gone || (madeFromFile && now == s.known);
            if (!asIs) {
                StoreBudget::Contents file;
                if (now.exists)
                    file = StoreBudget::read(s.path, kMergeBudget);
                else
                    file.result = StoreBudget::Result::Fits;
                if (file.result == StoreBudget::Result::Fits && file.error.isEmpty()) {
                    const std::optional<QByteArray> base = s.bases.value(job.from);
                    const RecordMerge::Result merge =
                        RecordMerge::merge(s.store, base, bytes, file.bytes, keptStays);
                    if (merge.ok) {
                        out = merge.merged;
                        names = merge.names;
                        if (!merge.copy.isEmpty()) {
                            copy = StoreFile::copyPathFor(s.path);
                            QString why;
                            if (!WholeFile::write(copy, merge.copy, &why)) {
                                failed(job, why, false);
                                return;
                            }
                        }
                    } else if (!file.bytes.isEmpty()) {
                        // The other side is not the store's, or the merge
                        // would pass its budget: the whole file is kept
                        // beside it before the change goes over it.
                        qWarning().noquote()
                            << QStringLiteral("%1 changed while it was being saved and could not "
                                              "be merged (%2); keeping it whole as a copy")
                                   .arg(s.path, merge.error);
                        copy = StoreFile::copyPathFor(s.path);
                        QString why;
                        if (!WholeFile::write(copy, file.bytes, &why)) {
                            failed(job, why, false);
                            return;
                        }
                    }
                    mergedHere = out != bytes;
                    if (mergedHere)
                        version = nextId();
                }
                // A file that cannot be read as a store at all (over any
                // budget, not a regular file) is the store's own to replace:
                // its reader set it aside when it met it.
            }

            QString why;
            bool changedUnder = false;
            WholeFile::Options options;
            options.beforeReplace = [&](QString* reason) {
                runBeforeReplace(s.path);
                if (stampOf(s.path) == now)
                    return true;
                changedUnder = true;
                *reason = QStringLiteral("the file changed while it was being saved");
                return false;
            };
            if (!WholeFile::write(s.path, out, &why, options)) {
                if (changedUnder)
                    continue;
                failed(job, why, false);
                return;
            }

            s.known = stampOf(s.path);
            s.knownValid = true;
            s.onDisk = {version};
            if (mergedHere)
                s.keepBase(version, out);
            forgetOldBases(s);
            if (mergedHere || !copy.isEmpty()) {
                std::any records = s.io->parse(out);
                const QString path = s.path;
                tell(job.shared, [id = job.id, version, records = std::move(records), copy,
                                  names, path](StoreFile* owner) {
                    owner->arrive(id, records);
                    // The screen now holds the merge: the next change is
                    // made from it.
                    if (owner->m_journal.isEmpty() || owner->m_journal.last().first <= id)
                        owner->m_version = version;
                    if (!copy.isEmpty())
                        emit StoreFile::notices()->copyKept(path, copy, names);
                });
            }
            tell(job.shared, [id = job.id](StoreFile* owner) { owner->done(id, true, {}, false); });
            return;
        }
        failed(job, QStringLiteral("the file kept changing while it was being saved"), false);
    }

    static void failed(const Job& job, const QString& error, bool refused)
    {
        StoreFile::Shared& s = *job.shared;
        // Memory keeps the change, and the next one carries it: made from
        // the same file as this one was.
        if (s.onDisk.contains(job.from))
            s.onDisk.insert(job.id);
        if (s.bases.contains(job.from))
            s.keepBase(job.id, s.bases.value(job.from));
        else
            s.bases.remove(job.id);
        forgetOldBases(s);
        tell(job.shared, [id = job.id, error, refused](StoreFile* owner) {
            owner->done(id, false, error, refused);
        });
    }

    // The most of another writer's file a merge reads: above every store's
    // own budget.
    static constexpr qint64 kMergeBudget = 32LL * 1024 * 1024;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_queue;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_thread;

    std::mutex m_noticeMutex;
    QList<std::function<void()>> m_notices;
};

namespace {

// Changes handed over land when the application object goes, with or
// without an event loop; nobody is left to hear about them then.
void landAtExit() { StoreFile::waitForWrites(false); }

} // namespace

StoreFile::StoreFile() = default;

StoreFile::StoreFile(const QString& path, RecordMerge::Store store, std::unique_ptr<Io> io)
    : m_path(path), m_store(store), m_shared(std::make_shared<Shared>())
{
    m_shared->path = path;
    m_shared->store = store;
    m_shared->io = std::move(io);
    m_shared->owner = this;
    // Built before any store, so gone after them.
    StoreWriter::instance();
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        qAddPostRoutine(landAtExit);
    }
}

StoreFile::~StoreFile()
{
    if (m_shared) {
        waitForWrites(false);
        m_shared->owner = nullptr;
    }
}

StoreFile* StoreFile::notices()
{
    static StoreFile notices;
    return &notices;
}

quint64 StoreFile::change(std::any records, std::function<void(std::any&)> redo)
{
    Job job;
    job.shared = m_shared;
    job.id = nextId();
    job.from = m_version;
    job.records = std::move(records);
    if (m_readsPending > 0) {
        job.overRead = m_lastRead;
        job.redo.append(redo);
    }
    const quint64 id = job.id;
    m_journal.append({id, std::move(redo)});
    if (!StoreWriter::instance().enqueue(std::move(job)))
        ++m_writesPending;
    m_version = id;
    m_lastChange = id;
    return id;
}

quint64 StoreFile::read()
{
    Job job;
    job.shared = m_shared;
    job.isRead = true;
    job.id = nextId();
    const quint64 id = job.id;
    m_lastRead = id;
    ++m_readsPending;
    StoreWriter::instance().enqueue(std::move(job));
    return id;
}

bool StoreFile::changedSinceRead() const
{
    return m_readStamp && *m_readStamp != packed(stampOf(m_path));
}

void StoreFile::arrive(quint64 id, std::any records, const std::array<qint64, 4>& stamp)
{
    bool isRead = true;
    for (const auto& entry : std::as_const(m_journal)) {
        if (entry.first == id)
            isRead = false;
        if (entry.first > id)
            entry.second(records);
    }
    if (isRead && m_readsPending > 0) {
        --m_readsPending;
        for (auto it = m_journal.begin(); it != m_journal.end();)
            it = it->first <= id ? m_journal.erase(it) : it + 1;
        if (m_journal.isEmpty()) {
            m_version = id;
            m_readStamp = stamp;
        }
    } else {
        m_readStamp.reset();
    }
    if (m_handlers.arrived)
        m_handlers.arrived(std::move(records));
}

void StoreFile::done(quint64 id, bool ok, const QString& error, bool refused)
{
    for (auto it = m_journal.begin(); it != m_journal.end();)
        it = it->first <= id ? m_journal.erase(it) : it + 1;
    if (m_writesPending > 0)
        --m_writesPending;
    if (id == m_lastChange) {
        m_lastWriteOk = ok;
        m_lastError = error;
    }
    m_readStamp.reset();
    if (ok) {
        if (m_handlers.written)
            m_handlers.written();
    } else if (m_handlers.failed) {
        m_handlers.failed(error, refused);
    }
}

void StoreFile::waitForRead()
{
    if (m_readsPending == 0)
        return;
    WaitNote note;
    {
        QMutexLocker lock(&g_waitNoteMutex);
        note = g_waitNote;
    }
    const std::shared_ptr<void> shown = note ? note() : nullptr;
    waitForWrites(true);
}

bool StoreFile::waitForChanges(QString* error)
{
    if (m_writesPending > 0)
        waitForWrites(true);
    if (error)
        *error = m_lastError;
    return m_lastWriteOk;
}

void StoreFile::waitForWrites(bool tell)
{
    StoreWriter& writer = StoreWriter::instance();
    writer.waitIdle();
    QCoreApplication* app = QCoreApplication::instance();
    const bool guiThread = !app || QThread::currentThread() == app->thread();
    if (guiThread)
        writer.deliver(tell);
}

void StoreFile::post(std::function<void()> notice)
{
    StoreWriter::instance().post(std::move(notice));
}

void StoreFile::setBeforeReplace(BeforeReplace hook)
{
    QMutexLocker lock(&g_beforeReplaceMutex);
    g_beforeReplace = std::move(hook);
}

void StoreFile::setWaitNote(WaitNote note)
{
    QMutexLocker lock(&g_waitNoteMutex);
    g_waitNote = std::move(note);
}

QString StoreFile::copyPathFor(const QString& path)
{
    // Named as sync names a copy, after this computer.
    const QFileInfo info(path);
    const QString dataRoot = QDir::cleanPath(AppPaths::root());
    const bool inRoot = info.absoluteFilePath().startsWith(dataRoot + QLatin1Char('/'));
    const QString root = inRoot ? dataRoot : info.absolutePath();
    const QString relative = QDir(root).relativeFilePath(info.absoluteFilePath());
    const QString host = QSysInfo::machineHostName();
    const QString label = host.isEmpty() ? QStringLiteral("this computer") : host;
    return root + QLatin1Char('/')
        + conflictCopyPath(root, relative, label, QDateTime::currentDateTime());
}
