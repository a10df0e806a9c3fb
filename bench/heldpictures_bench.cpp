// Memory and time of the pictures a manuscript leaves out for its limits:
//   heldpictures_bench [package]   (default: the photos-lo.odt fixture)
// Opens the word processor's package as the editor does (its packed
// pictures, the text built, every picture measured), then prints the
// pictures held as read, their bytes, whether those bytes are the very
// buffers the package's pictures already take (no second copy), the
// resident memory the open added, and the time and size of one save that
// packs them as read.
#include "benchutil.h"

#include "core/boundedhtml.h"
#include "sermon/heldpictures.h"
#include "sermon/manuscriptedit.h"
#include "sermon/sermonfile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextCursor>

#include <cstdio>

int main(int argc, char** argv)
{
    QTemporaryDir home;
    useHome(home.path());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                  : QStringLiteral(QLY_OUTSIDE_FIXTURES "/photos-lo.odt");

    const qint64 before = procStatusKiB("VmRSS");
    QElapsedTimer timer;
    timer.start();
    const SermonFile::Loaded loaded = SermonFile::load(path);
    if (!loaded.isLoaded()) {
        std::printf("could not open %s: %s\n", qPrintable(path), qPrintable(loaded.error));
        return 1;
    }
    ManuscriptEdit edit;
    edit.setPackagePictures(loaded.pictures, loaded.picturesNotRead);
    const ManuscriptEdit::Arrival arrival =
        edit.prepare(loaded.data.html, true, BoundedHtml::OwnMarkup, QTextCursor(edit.document()),
                     true);
    edit.replaceAll(arrival);
    edit.loadPictures();
    const double openMs = timer.nsecsElapsed() / 1e6;
    const qint64 afterOpen = procStatusKiB("VmRSS");

    qint64 packageBytes = 0;
    for (const QByteArray& bytes : loaded.pictures)
        packageBytes += bytes.size();
    qint64 heldBytes = 0;
    int held = 0;
    int shared = 0;
    if (const HeldPictures* pictures = HeldPictures::find(edit.document())) {
        for (auto it = pictures->all().cbegin(); it != pictures->all().cend(); ++it) {
            ++held;
            heldBytes += it->bytes.size();
            const QByteArray packed = edit.packagePictures().value(it.key());
            if (!it->bytes.isEmpty() && packed.constData() == it->bytes.constData())
                ++shared;
        }
    }

    timer.restart();
    QByteArray written;
    const bool saved = SermonFile::save(home.path() + QStringLiteral("/Saved.odt"),
                                        *edit.document(), SermonData(), nullptr, &written);
    const double saveMs = timer.nsecsElapsed() / 1e6;

    std::printf("package pictures: %d, %lld bytes\n", int(loaded.pictures.size()), packageBytes);
    std::printf("held as read: %d, %lld bytes (%.1f KiB), %d sharing the package's buffers\n",
                held, heldBytes, heldBytes / 1024.0, shared);
    std::printf("resident memory: %lld KiB before the open, %lld KiB after (+%lld KiB)\n", before,
                afterOpen, afterOpen - before);
    std::printf("open %.1f ms; save %s in %.1f ms, %lld bytes\n", openMs, saved ? "done" : "FAILED",
                saveMs, qint64(written.size()));
    return saved ? 0 : 1;
}
