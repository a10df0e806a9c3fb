/*
 * Writes a crash report when the process gets a fatal signal. The CrashReport functions and
 * installCrashHandler set up everything beforehand: the log path, the refusal notices, the
 * milestone text, the UTC offset and the static buffers. crashHandler then only reads those
 * globals, formats with Buffer and calls write(). It builds the report text, wraps it with a time
 * stamp into one quoted log line, appends that line to the log when one is set, sends it to stderr
 * and raises the signal again.
 */
#include "crashhandler.h"

#include "platform/appendfile.h"

#include <QByteArray>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

// Compared with the crashing thread's kernel id; kernel thread ids are never 0, so while this is
// still 0 every thread reads as background.
std::uint32_t g_mainThreadId = 0;

namespace {

constexpr int kMaxFrames = 12;
constexpr std::size_t kPathMax = 4096;
constexpr std::size_t kMilestoneMax = 1024;

// Empty means the handler writes to stderr only.
char g_logPath[kPathMax] = {};
// Said on stderr when a link, or anything but a regular file, stands at the
// log's path.
constexpr std::size_t kNoticeMax = kPathMax + 128;
char g_linkNotice[kNoticeMax] = {};
char g_notRegularNotice[kNoticeMax] = {};

// Two milestone slots so that a crash during an update still reads a whole text.
char g_milestones[2][kMilestoneMax] = {{"Application Initialized"}, {}};
// Index of the slot the handler reads; setMilestone fills the other slot and then switches this
// index.
std::atomic<int> g_milestoneSlot{0};

// The handler only loads this value; it is refreshed outside the handler, because localtime_r is
// not async-signal-safe.
std::atomic<long> g_utcOffsetSeconds{0};

// Alternate signal stack for the thread that installed the handler, so that a
// stack overflow can still be reported.
alignas(16) char g_altStack[64 * 1024];

// Report assembly buffers, static so the handler never allocates.
char g_report[16 * 1024];
// Larger than the report because quoting lengthens it: each newline becomes two characters and
// each other control character six. Text beyond the buffer is dropped.
char g_line[40 * 1024];

struct Buffer {
    char* data;
    std::size_t cap;
    std::size_t len = 0;

    void put(char c)
    {
        // Keeps one byte free for the terminating NUL and drops everything past that, so a long
        // report is cut short instead of overflowing.
        if (len + 1 < cap)
            data[len++] = c;
    }
    void put(const char* s)
    {
        while (*s)
            put(*s++);
    }
    void put(const char* s, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i)
            put(s[i]);
    }
    // Digits are made lowest first into tmp and put out in reverse; width pads with leading zeros
    // up to 16 digits, so hex(0x1f, 4) gives "001f".
    void hex(std::uint64_t v, int width)
    {
        char tmp[17];
        int n = 0;
        do {
            tmp[n++] = "0123456789abcdef"[v & 0xf];
            v >>= 4;
        } while (v && n < 16);
        while (n < width && n < 16)
            tmp[n++] = '0';
        while (n)
            put(tmp[--n]);
    }
    // The same scheme in base ten, up to 20 digits, the longest 64-bit value; dec(7, 2) gives
    // "07".
    void dec(std::uint64_t v, int width)
    {
        char tmp[21];
        int n = 0;
        do {
            tmp[n++] = char('0' + v % 10);
            v /= 10;
        } while (v && n < 20);
        while (n < width && n < 20)
            tmp[n++] = '0';
        while (n)
            put(tmp[--n]);
    }
    // A text value as the log writes it: in double quotes, with quotes,
    // backslashes and control characters escaped.
    void quoted(const char* s)
    {
        put('"');
        for (; *s; ++s) {
            const unsigned char c = static_cast<unsigned char>(*s);
            switch (c) {
            case '"': put("\\\""); break;
            case '\\': put("\\\\"); break;
            case '\n': put("\\n"); break;
            case '\r': put("\\r"); break;
            case '\t': put("\\t"); break;
            case '\b': put("\\b"); break;
            case '\f': put("\\f"); break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    put("\\u");
                    hex(c, 4);
                } else {
                    put(static_cast<char>(c));
                }
            }
        }
        put('"');
    }
    // put() never lets len reach cap, so the NUL lands right after the text.
    void terminate() { data[len < cap ? len : cap - 1] = '\0'; }
};

// Continues after partial writes and gives up at the first call that returns zero or an error, so
// the handler cannot loop forever on a broken descriptor.
void writeAll(int fd, const char* data, std::size_t len)
{
    while (len > 0) {
        const ssize_t n = ::write(fd, data, len);
        if (n <= 0)
            return;
        data += n;
        len -= static_cast<std::size_t>(n);
    }
}

// Civil date from days since 1970-01-01 (proleptic Gregorian).
void civilFromDays(long long z, int& y, unsigned& m, unsigned& d)
{
    // Counts from 1 March of year 0, which makes the leap day the last day of each shifted year;
    // an era is 400 years, or 146097 days. Traced for day 0: z 719468, era 4, doe 135080, yoe 369,
    // doy 306, mp 10, giving day 1, month 1 and year 1969 + 1 = 1970.
    z += 719468;
    // Floor division, so negative counts fall into the era below instead of rounding toward zero.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int>(yy + (m <= 2));
}

void putTimestamp(Buffer& b)
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    const long long local = static_cast<long long>(ts.tv_sec) + g_utcOffsetSeconds.load();
    long long days = local / 86400;
    long long secs = local % 86400;
    // % truncates toward zero, so a negative time is moved back into the previous day: local -1
    // gives days -1 and secs 86399, which is 1969-12-31 23:59:59.
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    int y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    b.dec(static_cast<std::uint64_t>(y), 4);
    b.put('-');
    b.dec(m, 2);
    b.put('-');
    b.dec(d, 2);
    b.put(' ');
    b.dec(static_cast<std::uint64_t>(secs / 3600), 2);
    b.put(':');
    b.dec(static_cast<std::uint64_t>(secs / 60 % 60), 2);
    b.put(':');
    b.dec(static_cast<std::uint64_t>(secs % 60), 2);
    b.put('.');
    b.dec(static_cast<std::uint64_t>(ts.tv_nsec / 1000000), 3);
}

// Writes "name+0xoffset" into b; false when no module holds the address.
bool putModuleOffset(Buffer& b, std::uintptr_t address)
{
    Dl_info info{};
    if (address == 0 || dladdr(reinterpret_cast<void*>(address), &info) == 0 || !info.dli_fname
        || !info.dli_fbase)
        return false;
    const char* name = info.dli_fname;
    // Only the part after the last slash is kept; "/usr/lib/libx.so" gives "libx.so".
    if (const char* slash = std::strrchr(name, '/'))
        name = slash + 1;
    if (!*name)
        return false;
    b.put(name);
    b.put("+0x");
    b.hex(address - reinterpret_cast<std::uintptr_t>(info.dli_fbase), 1);
    return true;
}

void contextRegisters(void* context, std::uintptr_t& pc)
{
    pc = 0;
    if (!context)
        return;
    auto* uc = static_cast<ucontext_t*>(context);
#if defined(__x86_64__)
    pc = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
    pc = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
    pc = static_cast<std::uintptr_t>(uc->uc_mcontext.pc);
#else
    (void)uc;
#endif
}

} // namespace

std::uint32_t currentThreadId()
{
    return static_cast<std::uint32_t>(::syscall(SYS_gettid));
}

std::string moduleOffset(std::uintptr_t address)
{
    char text[kPathMax + 32];
    Buffer b{text, sizeof text};
    if (!putModuleOffset(b, address))
        return {};
    return std::string(text, b.len);
}

std::uint32_t crashExceptionCode(int signalNumber, int signalCode)
{
    switch (signalNumber) {
    case SIGSEGV: return 0xc0000005u; // access violation
    case SIGBUS: return 0xc0000006u;  // in-page error
    case SIGILL: return 0xc000001du;  // illegal instruction
    case SIGFPE:
        switch (signalCode) {
        case FPE_INTOVF: return 0xc0000095u;
        case FPE_FLTDIV: return 0xc000008eu;
        case FPE_FLTOVF: return 0xc0000091u;
        case FPE_FLTUND: return 0xc0000093u;
        case FPE_FLTRES: return 0xc000008fu;
        case FPE_FLTINV: return 0xc0000090u;
        default: return 0xc0000094u; // integer divide by zero
        }
    case SIGABRT: return 0xc0000409u; // fail-fast
    default: return 0xc0000001u;
    }
}

namespace CrashReport {

void setLogPath(const std::string& path)
{
    // A path of kPathMax - 1 bytes or more is not cut short but dropped entirely, which leaves the
    // log path empty and sends reports to stderr only.
    const std::size_t n = path.size() < kPathMax - 1 ? path.size() : 0;
    std::memcpy(g_logPath, path.data(), n);
    g_logPath[n] = '\0';
    // The handler cannot format text: why the line does not reach the log
    // is made ready here.
    const QString shown = QString::fromLocal8Bit(g_logPath);
    const auto prepare = [&](char* notice, AppendFile::Outcome outcome) {
        const QByteArray text = AppendFile::refusal(outcome, shown).toUtf8() + '\n';
        const std::size_t size = std::size_t(text.size()) < kNoticeMax - 1 ? text.size() : 0;
        std::memcpy(notice, text.constData(), size);
        notice[size] = '\0';
    };
    prepare(g_linkNotice, AppendFile::Outcome::Link);
    prepare(g_notRegularNotice, AppendFile::Outcome::NotRegular);
}

void setMilestone(const std::string& utf8)
{
    const int next = 1 - g_milestoneSlot.load();
    // The text is cut to kMilestoneMax - 1 bytes, then stepped back past UTF-8 continuation bytes
    // (10xxxxxx) so that a split character is left out whole. A text that fits is not shortened.
    std::size_t n = utf8.size() < kMilestoneMax - 1 ? utf8.size() : kMilestoneMax - 1;
    // Never cut a UTF-8 sequence in half.
    while (n > 0 && n < utf8.size() && (static_cast<unsigned char>(utf8[n]) & 0xc0) == 0x80)
        --n;
    std::memcpy(g_milestones[next], utf8.data(), n);
    g_milestones[next][n] = '\0';
    // Stored only after the text and its NUL are in place; storing it first would let a crash read
    // a half-written slot.
    g_milestoneSlot.store(next);
}

void refreshTimeZone()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local))
        g_utcOffsetSeconds.store(local.tm_gmtoff);
}

} // namespace CrashReport

void crashHandler(int signalNumber, siginfo_t* info, void* context)
{
    // Saved because the calls below can change errno, and put back before the signal is raised
    // again.
    const int savedErrno = errno;
    std::uintptr_t pc = 0;
    contextRegisters(context, pc);
    // Without a context pc, SIGILL and SIGFPE still give the faulting instruction's address in
    // si_addr.
    if (pc == 0 && info && (signalNumber == SIGILL || signalNumber == SIGFPE))
        pc = reinterpret_cast<std::uintptr_t>(info->si_addr);

    // Frames: return addresses of the callers of the faulting function, each
    // inside a loaded module. The frames of this handler and of the signal
    // trampoline are skipped by starting after the faulting instruction.
    void* raw[64];
    const int count = backtrace(raw, 64);
    int start = -1;
    for (int i = 0; i < count; ++i) {
        if (reinterpret_cast<std::uintptr_t>(raw[i]) == pc) {
            start = i + 1;
            break;
        }
    }
    // When the faulting address is not among the frames, the first two frames are skipped instead.
    if (start < 0)
        start = count > 2 ? 2 : count;

    Buffer report{g_report, sizeof g_report};
    report.put("Quillory has encountered a critical error and must close.\n\nLast Milestone: ");
    report.put(g_milestones[g_milestoneSlot.load()]);
    report.put("\nException Code: 0x");
    report.hex(crashExceptionCode(signalNumber, info ? info->si_code : 0), 8);
    report.put("\nAddress: 0x");
    report.hex(pc, 16);
    report.put("\nLocation: ");
    if (!putModuleOffset(report, pc))
        report.put("unknown");
    report.put("\nThread: ");
    report.put(currentThreadId() == g_mainThreadId ? "main" : "background");
    report.put("\nCalled from: ");
    int frames = 0;
    for (int i = start; i < count && frames < kMaxFrames; ++i) {
        char one[kPathMax + 32];
        Buffer f{one, sizeof one};
        if (!putModuleOffset(f, reinterpret_cast<std::uintptr_t>(raw[i])))
            continue;
        if (frames > 0)
            report.put("\n  ");
        report.put(one, f.len);
        ++frames;
    }
    if (frames == 0)
        report.put("-");
    report.put("\n\nPlease report this to the developer (a photo of this message is perfect).");
    report.terminate();

    Buffer line{g_line, sizeof g_line};
    line.put('[');
    putTimestamp(line);
    line.put("] [CRIT ] CRASH DETECTED! ");
    // The whole report, newlines included, becomes one quoted field, so the entry stays on one log
    // line.
    line.quoted(g_report);
    line.put(" (unknown:0)\n");

    if (g_logPath[0]) {
        // Opened again on each crash with mode 0644, so an existing file is appended to and a
        // missing one is created.
        const AppendFile::Opened log = AppendFile::open(g_logPath, 0644);
        if (log.outcome == AppendFile::Outcome::Opened) {
            writeAll(log.fd, g_line, line.len);
            ::close(log.fd);
        } else if (log.outcome != AppendFile::Outcome::Failed) {
            // Link and NotRegular outcomes print their prepared notice. A Failed open only loses
            // the log copy; the stderr line below still goes out.
            const char* notice =
                log.outcome == AppendFile::Outcome::Link ? g_linkNotice : g_notRegularNotice;
            writeAll(STDERR_FILENO, notice, std::strlen(notice));
        }
    }
    writeAll(STDERR_FILENO, g_line, line.len);

    // The handler was installed with SA_RESETHAND: the default action is back
    // in place, and the signal raised again ends the process by that signal.
    errno = savedErrno;
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

void installCrashHandler()
{
    // backtrace() loads the unwinder on first use; do that now, outside any
    // signal handler.
    void* warm[4];
    backtrace(warm, 4);
    CrashReport::refreshTimeZone();

    stack_t ss{};
    ss.ss_sp = g_altStack;
    ss.ss_size = sizeof g_altStack;
    ss.ss_flags = 0;
    sigaltstack(&ss, nullptr);

    struct sigaction sa{};
    sa.sa_sigaction = crashHandler;
    sigemptyset(&sa.sa_mask);
    // SA_ONSTACK runs the handler on the alternate stack. SA_RESETHAND makes a fault inside the
    // handler end the process by the default action instead of entering the handler again.
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
        sigaction(sig, &sa, nullptr);
}
