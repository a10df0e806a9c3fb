#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

class SermonBuilder;

// Crash recovery of unsaved sermons: snapshots of the open editors while the
// program runs, offered back after a crash.
class RecoveryManager : public QObject
{
    Q_OBJECT
public:
    using EditorList = std::function<QList<SermonBuilder*>()>;

    RecoveryManager(EditorList editors, QObject* parent = nullptr);

    void start();
    // Snapshots left behind by an earlier session that did not end in order.
    QStringList leftoverItems() const { return {}; }

private:
    EditorList m_editors;
};
