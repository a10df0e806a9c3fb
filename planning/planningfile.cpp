#include "planningfile.h"

#include "core/corruptfiles.h"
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

void PlanningFileNotifier::report(const QString& file, const QString& copy, bool madeNew)
{
    if (copy.isEmpty() || (!madeNew && m_told.contains(copy)))
        return;
    m_told.insert(copy);
    emit fileSetAside(file, copy);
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
                                           QJsonDocument* document)
{
    if (bytes.isEmpty())
        return State::Empty;
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return State::Broken;
    const bool expected = topLevel == TopLevel::Array ? parsed.isArray() : parsed.isObject();
    if (!expected)
        return State::Broken;
    if (document)
        *document = parsed;
    return State::Usable;
}

QString PlanningFile::brokenReason(const QByteArray& bytes) const
{
    QJsonParseError error;
    QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return QStringLiteral("%1 at offset %2").arg(error.errorString()).arg(error.offset);
    return m_topLevel == TopLevel::Array ? QStringLiteral("expected a JSON array")
                                         : QStringLiteral("expected a JSON object");
}

QJsonDocument PlanningFile::read()
{
    m_unsavedBrokenFile = false;

    const QFileInfo info(m_path);
    if (!info.exists() || (info.isFile() && info.size() == 0))
        return emptyDocument();

    QFile file(m_path);
    QString problem;
    QJsonDocument document;
    State state = State::Broken;
    if (!file.open(QIODevice::ReadOnly)) {
        problem = file.errorString();
    } else {
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            problem = file.errorString();
        } else {
            state = classify(bytes, m_topLevel, &document);
            if (state == State::Broken)
                problem = brokenReason(bytes);
        }
    }

    if (state != State::Broken)
        return state == State::Usable ? document : emptyDocument();

    qWarning().noquote() << QStringLiteral("Planning file %1 could not be read: %2 - starting "
                                           "with no records")
                                .arg(m_path, problem);
    QString copy;
    bool madeNew = false;
    if (setAsideCorruptFile(m_path, &copy, &madeNew)) {
        PlanningFileNotifier::instance()->report(m_path, copy, madeNew);
    } else {
        m_unsavedBrokenFile = true;
        qWarning() << "Planning file" << m_path
                   << "will not be overwritten until a copy of it has been set aside";
    }
    return emptyDocument();
}

bool PlanningFile::write(const QJsonDocument& document)
{
    if (m_unsavedBrokenFile) {
        // Try again each time: the way to Cache/corrupt may have cleared.
        QString copy;
        bool madeNew = false;
        if (!setAsideCorruptFile(m_path, &copy, &madeNew)) {
            qWarning() << "Planning file" << m_path
                       << "not saved: the unreadable file there could not be copied aside";
            return false;
        }
        m_unsavedBrokenFile = false;
        PlanningFileNotifier::instance()->report(m_path, copy, madeNew);
    }

    // The folder may have gone since the store was made (removed by hand or
    // by sync).
    QDir().mkpath(QFileInfo(m_path).absolutePath());

    QString error;
    if (!WholeFile::write(m_path, document.toJson(QJsonDocument::Indented), &error)) {
        qWarning() << "Could not save planning file" << m_path << ":" << error;
        return false;
    }
    return true;
}
