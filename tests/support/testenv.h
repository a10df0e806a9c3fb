#pragma once

#include <QString>

// The sandbox every test executable runs in. CTest points HOME, the XDG
// folders, TMPDIR and the working folder into build/testenv/<test>; a test
// started by hand makes a temporary sandbox of its own before Qt starts.
// prepare() refuses to go on anywhere else and empties the sandbox so each
// run starts from a fresh profile. From then on a prompt that the test does
// not answer is turned down unopened (unansweredprompts.h).
namespace TestEnv {

// Empties the sandbox and makes workDir() the current folder; aborts the
// test program when it is not running in one.
void prepare();

QString sandbox();
QString home();
QString workDir();
QString dataRoot();          // HOME/Documents/QLY
QString appDataDir(const QString& appName);  // XDG_DATA_HOME/<appName>

// Whether text is laid out with the tests' own fonts (tests/support/fonts.conf);
// false under QLY_TEST_FONTS=machine, where only rules that hold with any
// font are checked, never exact pixels.
bool ownFonts();

// Writes bytes to a file, creating its folder; returns false on failure.
bool writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

} // namespace TestEnv
