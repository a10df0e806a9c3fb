#pragma once

#include <cstdint>
#include <csignal>
#include <string>

// Crash report for a faulting process: POSIX signal handlers on an alternate
// stack write one report line to the log file and to stderr, then let the
// signal take its default course. Everything the handler reads is prepared
// here in advance; the handler itself only formats into static buffers and
// calls write().

// Kernel thread id of the thread that entered qMain; tells "main" from
// "background" in the report.
extern std::uint32_t g_mainThreadId;

// Kernel id of the calling thread.
std::uint32_t currentThreadId();

// Installs the handler for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT.
void installCrashHandler();

// The handler itself (installed by installCrashHandler, not called directly).
void crashHandler(int signalNumber, siginfo_t* info, void* context);

// "name+0xoffset" for the loaded module that holds the address, with the
// module's file name only; empty when no module holds it.
std::string moduleOffset(std::uintptr_t address);

// Windows-style exception code that stands for a signal in the report.
std::uint32_t crashExceptionCode(int signalNumber, int signalCode);

namespace CrashReport {
// Where the report line goes besides stderr (empty: stderr only).
void setLogPath(const std::string& path);
// Mirror of the current milestone, as UTF-8.
void setMilestone(const std::string& utf8);
// Re-reads the local time zone offset used for the report line's time stamp.
void refreshTimeZone();
} // namespace CrashReport
