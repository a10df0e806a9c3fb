#pragma once

#include <QThread>

#include <functional>

// A short-lived thread that runs one function (a password key derivation) and
// deletes itself once it has finished. The function runs with the thread's
// own signal stack in place.
class FunctionThread : public QThread
{
    Q_OBJECT
public:
    explicit FunctionThread(std::function<void()> work, QObject* parent = nullptr);

protected:
    void run() override;

private:
    std::function<void()> m_work;
};
