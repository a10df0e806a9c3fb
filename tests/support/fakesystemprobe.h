#pragma once

#include "platform/systemprobe.h"

#include <QStringList>

// A computer of the test's choosing: put in place while it lives, the real
// probe back afterwards.
class FakeSystemProbe : public SystemProbe
{
public:
    explicit FakeSystemProbe(int ramGB = 16, const QStringList& cards = {})
        : m_ramBytes(qint64(ramGB) * 1024 * 1024 * 1024)
        , m_cards(cards)
    {
        m_previous = SystemProbe::setInstance(this);
    }
    ~FakeSystemProbe() override { SystemProbe::setInstance(m_previous); }

    qint64 physicalMemoryBytes() override { return m_ramBytes; }
    QStringList graphicsCardNames() override { return m_cards; }

    void setRamGB(int gb) { m_ramBytes = qint64(gb) * 1024 * 1024 * 1024; }
    void setCards(const QStringList& cards) { m_cards = cards; }

private:
    qint64 m_ramBytes;
    QStringList m_cards;
    SystemProbe* m_previous = nullptr;
};
