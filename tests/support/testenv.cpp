#include "testenv.h"

#include "unansweredprompts.h"
#include "core/storefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// A test started by hand, outside CTest, makes a sandbox of its own: a
// temporary folder holding HOME, the XDG folders, TMPDIR and the working
// folder, set up before Qt starts and removed when the program ends. CTest
// names the sandbox itself, and then nothing happens here.
class OwnSandbox
{
public:
    OwnSandbox()
    {
        if (std::getenv("QLY_TEST_SANDBOX"))
            return;
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qly-test-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            return; // prepare() refuses to run without a sandbox
        m_path = pattern;
        const std::string home = m_path + "/home";
        const struct {
            const char* variable;
            std::string value;
        } folders[] = {
            {"HOME", home},
            {"XDG_CONFIG_HOME", home + "/.config"},
            {"XDG_DATA_HOME", home + "/.local/share"},
            {"XDG_CACHE_HOME", home + "/.cache"},
            {"XDG_STATE_HOME", home + "/.local/state"},
            {"TMPDIR", m_path + "/tmp"},
        };
        std::error_code ignored;
        for (const auto& folder : folders) {
            std::filesystem::create_directories(folder.value, ignored);
            ::setenv(folder.variable, folder.value.c_str(), 1);
        }
        std::filesystem::create_directories(m_path + "/work", ignored);
        ::setenv("QLY_TEST_SANDBOX", m_path.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    }
    ~OwnSandbox()
    {
        if (m_path.empty())
            return;
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }

private:
    std::string m_path;
};

const OwnSandbox ownSandbox;

// Tests that show dates and numbers expect the locale CTest gives them; a
// test started on its own gets the same one, before Qt reads it. A locale
// pinned by the caller stays.
const bool localePinned = [] {
    if (!std::getenv("LC_ALL"))
        ::setenv("LC_ALL", "en_US.UTF-8", 1);
    return true;
}();

// Tests lay text out with the fonts the set-up installs and no others
// (fonts.conf beside this file), so a desktop with more fonts gives the same
// pixels. A caller's own FONTCONFIG_FILE stays, and QLY_TEST_FONTS=machine
// keeps the machine's fonts for the tests that state their rules for any.
const bool fontsPinned = [] {
    if (std::getenv("FONTCONFIG_FILE"))
        return false;
    const char* fonts = std::getenv("QLY_TEST_FONTS");
    if (fonts && std::string(fonts) == "machine")
        return false;
    ::setenv("FONTCONFIG_FILE", QLY_TEST_SUPPORT_DIR "/fonts.conf", 1);
    return true;
}();

} // namespace

namespace TestEnv {

bool ownFonts()
{
    return QDir::cleanPath(qEnvironmentVariable("FONTCONFIG_FILE"))
           == QDir::cleanPath(QStringLiteral(QLY_TEST_SUPPORT_DIR "/fonts.conf"));
}


QString sandbox()
{
    return QDir::cleanPath(qEnvironmentVariable("QLY_TEST_SANDBOX"));
}

QString home() { return sandbox() + "/home"; }
QString workDir() { return sandbox() + "/work"; }
QString dataRoot() { return home() + "/Documents/QLY"; }

QString appDataDir(const QString& appName)
{
    return qEnvironmentVariable("XDG_DATA_HOME") + "/" + appName;
}

static void emptyFolder(const QString& path)
{
    QDir dir(path);
    if (dir.exists()) {
        const auto entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                               | QDir::NoDotAndDotDot);
        for (const QFileInfo& fi : entries) {
            if (fi.isDir() && !fi.isSymLink())
                QDir(fi.absoluteFilePath()).removeRecursively();
            else
                QFile::remove(fi.absoluteFilePath());
        }
    }
    QDir().mkpath(path);
}

void prepare()
{
    const QString box = sandbox();
    const QString h = QDir::cleanPath(qEnvironmentVariable("HOME"));
    if (box.isEmpty() || box == "." || !h.startsWith(box + "/"))
        qFatal("Test refused to run outside its sandbox (QLY_TEST_SANDBOX=%s, HOME=%s)",
               qPrintable(box), qPrintable(h));
    // Every store write of the test before lands before its folder goes.
    StoreFile::waitForWrites();
    emptyFolder(home());
    emptyFolder(workDir());
    emptyFolder(box + "/tmp");
    // A test may be started from anywhere (its CTest entry says where);
    // relative paths in the test resolve against the sandbox all the same.
    QDir::setCurrent(workDir());
    UnansweredPrompts::install();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace TestEnv
