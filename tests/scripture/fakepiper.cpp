// A stand-in for the piper speech program, for the read-aloud tests. It takes
// piper's command line, reads the text from standard input, prints piper's
// progress markers on standard error and writes a small WAV file to the path
// after "-f" (or "-w", as espeak-ng is asked).
//
// Environment:
//   FAKE_PIPER_RECORD   folder where it records args.txt (one per line),
//                       stdin.txt, env.txt (library paths and working
//                       folder) and pid.txt; each run appends "run" to runs.txt
//   FAKE_PIPER_MODE     ok (default), exit1 (fails after writing), nofile
//                       (succeeds without a file), crash (aborts), slow
//                       (waits a minute before writing)
//   FAKE_PIPER_MARKERS  how many progress markers to print (default 1)
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

std::string env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

void put32(std::ofstream& out, std::uint32_t v)
{
    const char bytes[4] = {char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff),
                           char((v >> 24) & 0xff)};
    out.write(bytes, 4);
}

void put16(std::ofstream& out, std::uint16_t v)
{
    const char bytes[2] = {char(v & 0xff), char((v >> 8) & 0xff)};
    out.write(bytes, 2);
}

// 0.1 s of a quiet square wave, 16-bit mono at 22050 Hz.
void writeWav(const std::string& path)
{
    const std::uint32_t samples = 2205;
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    put32(out, 36 + samples * 2);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1);
    put16(out, 1);
    put32(out, 22050);
    put32(out, 44100);
    put16(out, 2);
    put16(out, 16);
    out.write("data", 4);
    put32(out, samples * 2);
    for (std::uint32_t i = 0; i < samples; ++i)
        put16(out, (i / 50) % 2 ? 2000 : std::uint16_t(-2000));
}

} // namespace

int main(int argc, char** argv)
{
    const std::string record = env("FAKE_PIPER_RECORD");
    const std::string mode = env("FAKE_PIPER_MODE").empty() ? "ok" : env("FAKE_PIPER_MODE");
    const int markers = env("FAKE_PIPER_MARKERS").empty() ? 1 : std::atoi(env("FAKE_PIPER_MARKERS").c_str());

    std::string output;
    for (int i = 1; i + 1 < argc; ++i)
        if (!std::strcmp(argv[i], "-f") || !std::strcmp(argv[i], "-w"))
            output = argv[i + 1];

    if (!record.empty()) {
        std::ofstream(record + "/runs.txt", std::ios::app) << "run\n";
        std::ofstream args(record + "/args.txt");
        for (int i = 1; i < argc; ++i)
            args << argv[i] << "\n";
        char cwd[4096] = {};
        if (!getcwd(cwd, sizeof cwd))
            cwd[0] = 0;
        std::ofstream(record + "/env.txt")
            << "LD_LIBRARY_PATH=" << env("LD_LIBRARY_PATH") << "\n"
            << "DYLD_LIBRARY_PATH=" << env("DYLD_LIBRARY_PATH") << "\n"
            << "PWD=" << cwd << "\n";
        std::ofstream(record + "/pid.txt") << getpid();
    }

    const std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    if (!record.empty())
        std::ofstream(record + "/stdin.txt", std::ios::binary) << input;

    for (int i = 0; i < markers; ++i) {
        std::cerr << "[piper] [debug] Synthesized " << (i + 1) * 0.5 << " second(s) of audio\n" << std::flush;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    if (mode == "crash")
        std::abort();
    if (mode == "slow")
        std::this_thread::sleep_for(std::chrono::seconds(60));
    if (mode != "nofile" && !output.empty())
        writeWav(output);
    return mode == "exit1" ? 1 : 0;
}
