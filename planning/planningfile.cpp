/*
 * Reads and writes one JSON planning file whose top level must be an array or an object, and
 * reports each problem with it once. PlanningFile reads through StoreBudget and sorts the bytes
 * into empty, broken or usable. A broken file is copied aside before it can be overwritten; if the
 * copy fails, writes are blocked until prepareWrite manages one. PlanningFileIo connects it to
 * StoreFile::Io, using callbacks that turn documents into records and back. PlanningFileNotifier
 * is one shared instance: set-aside reports reach it through StoreFile::post, and its sets of what
 * it has already said keep repeats quiet.
 */
#include "planningfile.h"

#include "core/corruptfiles.h"
#include "core/storebudget.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonParseError>

PlanningFileNotifier* PlanningFileNotifier::instance()
{
    // Created on first use and kept for the rest of the run.
    static PlanningFileNotifier notifier;
    return &notifier;
}

void PlanningFileNotifier::report(const QString& file, const QString& copy, bool madeNew,
                                  SetAsideReason reason)
{
    // An empty copy name is ignored. A copy already reported is reported again only when setting
    // it aside made a new one.
    if (copy.isEmpty() || (!madeNew && m_told.contains(copy)))
        return;
    m_told.insert(copy);
    emit fileSetAside(file, copy, reason);
}

void PlanningFileNotifier::reportRefusedSave(const QString& file)
{
    // Refused and failed saves are recorded in separate sets, so a file can be reported once for
    // each.
    if (m_refused.contains(file))
        return;
    m_refused.insert(file);
    emit saveRefused(file);
}

void PlanningFileNotifier::reportFailedSave(const QString& file, const QString& reason)
{
    if (m_failed.contains(file))
        return;
    m_failed.insert(file);
    emit saveFailed(file, reason);
}

PlanningFile::PlanningFile(const QString& path, TopLevel topLevel)
    : m_path(path), m_topLevel(topLevel)
{
}

QJsonDocument PlanningFile::emptyDocument() const
{
    return m_topLevel == TopLevel::Array ? QJsonDocument(QJsonArray())
                                         : QJsonDocument(QJsonObject());
}

PlanningFile::State PlanningFile::classify(const QByteArray& bytes, TopLevel topLevel,
                                           QJsonDocument* document, QString* reason)
{
    // Zero bytes count as Empty rather than Broken, so an empty file is not set aside.
    if (bytes.isEmpty())
        return State::Empty;
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        if (reason)
            *reason = QStringLiteral("%1 at offset %2").arg(error.errorString()).arg(error.offset);
        return State::Broken;
    }
    // Valid JSON of the wrong kind, such as an object in a file that should hold an array, is
    // Broken as well.
    const bool expected = topLevel == TopLevel::Array ? parsed.isArray() : parsed.isObject();
    if (!expected) {
        if (reason)
            *reason = topLevel == TopLevel::Array ? QStringLiteral("expected a JSON array")
                                                  : QStringLiteral("expected a JSON object");
        return State::Broken;
    }
    // The document is handed out only when it is usable.
    if (document)
        *document = parsed;
    return State::Usable;
}

void PlanningFile::setAside(SetAsideReason reason)
{
    QString copy;
    bool madeNew = false;
    // If no copy could be made, the reason is kept so prepareWrite can report it once it does copy
    // the file.
    if (setAsideCorruptFile(m_path, &copy, &madeNew)) {
        tellSetAside(copy, madeNew, reason);
    } else {
        m_unsavedBrokenFile = true;
        m_brokenReason = reason;
        qWarning() << "Planning file" << m_path
                   << "will not be overwritten until a copy of it has been set aside";
    }
}

void PlanningFile::tellSetAside(const QString& copy, bool madeNew, SetAsideReason reason) const
{
    // Read and written on the store's writer thread; the window hears on its
    // own.
    StoreFile::post([file = m_path, copy, madeNew, reason] {
        PlanningFileNotifier::instance()->report(file, copy, madeNew, reason);
    });
}

QJsonDocument PlanningFile::read(std::optional<QByteArray>* usableBytes)
{
    // Each read clears the pending broken-file block; a setAside during this read may set it
    // again.
    m_unsavedBrokenFile = false;
    if (usableBytes)
        usableBytes->reset();

    const StoreBudget::LogNames names{"Planning file", "starting with no records"};
    // readStore may call back with a reason to set the file aside. Having no bytes gives an empty
    // document of the expected kind.
    const std::optional<QByteArray> bytes = StoreBudget::readStore(
        m_path, kMaxPlanningFileBytes, names, [this](SetAsideReason reason) { setAside(reason); });
    if (!bytes)
        return emptyDocument();

    qInfo().noquote()
        << QStringLiteral("Reading planning file %1 (%2 bytes)").arg(m_path).arg(bytes->size());
    QJsonDocument document;
    QString problem;
    const State state = classify(*bytes, m_topLevel, &document, &problem);
    // Both Empty and Usable hand their bytes to the caller. Empty returns the empty document
    // instead of what was parsed.
    if (state != State::Broken) {
        if (usableBytes)
            *usableBytes = *bytes;
        return state == State::Usable ? document : emptyDocument();
    }
    StoreBudget::logUnreadable(names, m_path, problem);
    setAside(SetAsideReason::Unreadable);
    return emptyDocument();
}

bool PlanningFile::serialise(const QJsonDocument& document, QByteArray* bytes, QString* error,
                             bool* refused) const
{
    // What is written must read back: a document over the budget would be
    // refused at the next start and lost with everything in it.
    *bytes = document.toJson(QJsonDocument::Indented);
    // A refused document sets *refused, which tells it apart from other failures; nothing is
    // written.
    if (bytes->size() > kMaxPlanningFileBytes) {
        qWarning().noquote() << QStringLiteral("Planning file %1 not saved: the document would be "
                                               "%2 bytes, over %3")
                                    .arg(m_path)
                                    .arg(bytes->size())
                                    .arg(StoreBudget::sizeText(kMaxPlanningFileBytes));
        *error = QStringLiteral("the document would pass %1")
                     .arg(StoreBudget::sizeText(kMaxPlanningFileBytes));
        *refused = true;
        return false;
    }
    return true;
}

bool PlanningFile::prepareWrite(QString* error)
{
    // Writes go ahead unless a broken file is still in place with no copy of it.
    if (!m_unsavedBrokenFile)
        return true;
    // Try again each time: the way to Cache/corrupt may have cleared.
    QString copy;
    bool madeNew = false;
    if (!setAsideCorruptFile(m_path, &copy, &madeNew)) {
        qWarning() << "Planning file" << m_path
                   << "not saved: the unreadable file there could not be copied aside";
        *error = QStringLiteral("It could not be read, and Quillory could not keep a copy "
                                "of it in Cache/corrupt before replacing it.");
        return false;
    }
    // The block is cleared only after the copy exists, and the copy is reported with the reason
    // kept from the read.
    m_unsavedBrokenFile = false;
    tellSetAside(copy, madeNew, m_brokenReason);
    return true;
}

PlanningFileIo::PlanningFileIo(const QString& path, PlanningFile::TopLevel topLevel,
                               FromDocument fromDocument, ToDocument toDocument)
    : m_file(path, topLevel)
    , m_topLevel(topLevel)
    , m_fromDocument(std::move(fromDocument))
    , m_toDocument(std::move(toDocument))
{
}

StoreFile::Io::Read PlanningFileIo::read()
{
    Read result;
    const QJsonDocument document = m_file.read(&result.bytes);
    // The fromDocument callback turns the document, possibly an empty one, into records.
    result.records = m_fromDocument(document);
    return result;
}

std::any PlanningFileIo::parse(const QByteArray& bytes)
{
    QJsonDocument document;
    // Unlike read, parsing neither sets the file aside nor gives a reason. Anything that is not
    // usable becomes an empty document of the expected kind.
    if (PlanningFile::classify(bytes, m_topLevel, &document) != PlanningFile::State::Usable)
        document = m_topLevel == PlanningFile::TopLevel::Array ? QJsonDocument(QJsonArray())
                                                               : QJsonDocument(QJsonObject());
    return m_fromDocument(document);
}

bool PlanningFileIo::serialise(const std::any& records, QByteArray* bytes, QString* error,
                               bool* refused)
{
    return m_file.serialise(m_toDocument(records), bytes, error, refused);
}

bool PlanningFileIo::prepareWrite(QString* error) { return m_file.prepareWrite(error); }

void reportPlanningSaveFailure(const QString& path, const QString& error, bool refused)
{
    // A refusal from serialise was already logged there, so it is only reported.
    if (refused) {
        PlanningFileNotifier::instance()->reportRefusedSave(path);
        return;
    }
    qWarning() << "Could not save planning file" << path << ":" << error;
    PlanningFileNotifier::instance()->reportFailedSave(path, error);
}
