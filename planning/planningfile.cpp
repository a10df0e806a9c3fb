#include "planningfile.h"

#include "core/corruptfiles.h"
#include "core/storebudget.h"
#include "core/wholefile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonParseError>

PlanningFileNotifier* PlanningFileNotifier::instance()
{
    static PlanningFileNotifier notifier;
    return &notifier;
}

void PlanningFileNotifier::report(const QString& file, const QString& copy, bool madeNew,
                                  SetAsideReason reason)
{
    if (copy.isEmpty() || (!madeNew && m_told.contains(copy)))
        return;
    m_told.insert(copy);
    emit fileSetAside(file, copy, reason);
}

void PlanningFileNotifier::reportRefusedSave(const QString& file)
{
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
    if (bytes.isEmpty())
        return State::Empty;
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        if (reason)
            *reason = QStringLiteral("%1 at offset %2").arg(error.errorString()).arg(error.offset);
        return State::Broken;
    }
    const bool expected = topLevel == TopLevel::Array ? parsed.isArray() : parsed.isObject();
    if (!expected) {
        if (reason)
            *reason = topLevel == TopLevel::Array ? QStringLiteral("expected a JSON array")
                                                  : QStringLiteral("expected a JSON object");
        return State::Broken;
    }
    if (document)
        *document = parsed;
    return State::Usable;
}

void PlanningFile::setAside(SetAsideReason reason)
{
    QString copy;
    bool madeNew = false;
    if (setAsideCorruptFile(m_path, &copy, &madeNew)) {
        PlanningFileNotifier::instance()->report(m_path, copy, madeNew, reason);
    } else {
        m_unsavedBrokenFile = true;
        m_brokenReason = reason;
        qWarning() << "Planning file" << m_path
                   << "will not be overwritten until a copy of it has been set aside";
    }
}

QJsonDocument PlanningFile::read()
{
    m_unsavedBrokenFile = false;

    const StoreBudget::LogNames names{"Planning file", "starting with no records"};
    const std::optional<QByteArray> bytes = StoreBudget::readStore(
        m_path, kMaxPlanningFileBytes, names, [this](SetAsideReason reason) { setAside(reason); });
    if (!bytes)
        return emptyDocument();

    qInfo().noquote()
        << QStringLiteral("Reading planning file %1 (%2 bytes)").arg(m_path).arg(bytes->size());
    QJsonDocument document;
    QString problem;
    const State state = classify(*bytes, m_topLevel, &document, &problem);
    if (state != State::Broken)
        return state == State::Usable ? document : emptyDocument();
    StoreBudget::logUnreadable(names, m_path, problem);
    setAside(SetAsideReason::Unreadable);
    return emptyDocument();
}

bool PlanningFile::write(const QJsonDocument& document)
{
    // What is written must read back: a document over the budget would be
    // refused at the next start and lost with everything in it.
    const QByteArray bytes = document.toJson(QJsonDocument::Indented);
    if (bytes.size() > kMaxPlanningFileBytes) {
        qWarning().noquote() << QStringLiteral("Planning file %1 not saved: the document would be "
                                               "%2 bytes, over %3")
                                    .arg(m_path)
                                    .arg(bytes.size())
                                    .arg(StoreBudget::sizeText(kMaxPlanningFileBytes));
        PlanningFileNotifier::instance()->reportRefusedSave(m_path);
        return false;
    }

    if (m_unsavedBrokenFile) {
        // Try again each time: the way to Cache/corrupt may have cleared.
        QString copy;
        bool madeNew = false;
        if (!setAsideCorruptFile(m_path, &copy, &madeNew)) {
            qWarning() << "Planning file" << m_path
                       << "not saved: the unreadable file there could not be copied aside";
            PlanningFileNotifier::instance()->reportFailedSave(
                m_path,
                QStringLiteral("It could not be read, and Quillory could not keep a copy "
                               "of it in Cache/corrupt before replacing it."));
            return false;
        }
        m_unsavedBrokenFile = false;
        PlanningFileNotifier::instance()->report(m_path, copy, madeNew, m_brokenReason);
    }

    // The folder may have gone since the store was made (removed by hand or
    // by sync).
    QDir().mkpath(QFileInfo(m_path).absolutePath());

    QString error;
    const QFileInfo target(m_path);
    if (target.isDir() && !target.isSymLink())
        error = QStringLiteral("%1 is a folder, not a file.").arg(QDir::toNativeSeparators(m_path));
    if (!error.isEmpty() || !WholeFile::write(m_path, bytes, &error)) {
        qWarning() << "Could not save planning file" << m_path << ":" << error;
        PlanningFileNotifier::instance()->reportFailedSave(m_path, error);
        return false;
    }
    return true;
}
