// Stands in for lspci in tests, put first on the test's PATH under that
// name. With FAKE_LSPCI_OUTPUT it prints that file; with FAKE_LSPCI_SLEEP it
// writes its process id to FAKE_LSPCI_PIDFILE and sleeps 60 s, never
// answering in time.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <thread>
#include <unistd.h>

int main()
{
    if (const char* pidFile = std::getenv("FAKE_LSPCI_PIDFILE")) {
        std::ofstream out(pidFile);
        out << getpid() << '\n';
    }
    if (std::getenv("FAKE_LSPCI_SLEEP")) {
        std::this_thread::sleep_for(std::chrono::seconds(60));
        return 0;
    }
    const char* outputFile = std::getenv("FAKE_LSPCI_OUTPUT");
    if (!outputFile)
        return 1;
    std::ifstream in(outputFile, std::ios::binary);
    if (!in)
        return 1;
    std::cout << in.rdbuf();
    return 0;
}
