#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGHUP (a `kill`, a logout, a closed terminal) into
// quitRequested on the thread that built the object, so the program can end
// as on a close. The handler only writes a byte to a pipe the event loop
// watches; it first gives both signals back their default action, so a
// second one ends the program at once should the first one's shutdown hang.
// One instance at a time; its destructor gives the signals their default
// action back.
class QuitSignals : public QObject
{
    Q_OBJECT
public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

    // False when the pipe or the handlers could not be set up (logged).
    bool isActive() const { return m_notifier != nullptr; }

signals:
    void quitRequested(int signal);

private:
    void readPipe();

    QSocketNotifier* m_notifier = nullptr;
};
