#include "threadsignalstack.h"

#include <csignal>
#include <cstdlib>

namespace {

// Large enough for the report formatting in the handler, which keeps its big
// buffers in static storage.
constexpr std::size_t kAltStackSize = 64 * 1024;

class ThreadSignalStack
{
public:
    ThreadSignalStack()
    {
        stack_t current{};
        // A thread that has one already (the main thread) keeps it.
        if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
            return;
        m_memory = std::malloc(kAltStackSize);
        if (!m_memory)
            return;
        stack_t ss{};
        ss.ss_sp = m_memory;
        ss.ss_size = kAltStackSize;
        ss.ss_flags = 0;
        if (sigaltstack(&ss, nullptr) != 0) {
            std::free(m_memory);
            m_memory = nullptr;
        }
    }

    ~ThreadSignalStack()
    {
        if (!m_memory)
            return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        std::free(m_memory);
    }

    ThreadSignalStack(const ThreadSignalStack&) = delete;
    ThreadSignalStack& operator=(const ThreadSignalStack&) = delete;

private:
    void* m_memory = nullptr;
};

} // namespace

void prepareThreadSignalStack()
{
    thread_local ThreadSignalStack stack;
    (void)stack;
}
