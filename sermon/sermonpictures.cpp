/*
 * Turns a picture the user picks into a stored form a sermon can keep, and turns a stored form
 * back into a file of this computer. adopt() tries a built-in name, then a "QLY:" path for a file
 * sync already carries, and otherwise checks the picture and copies its bytes into the pictures
 * folder under copyName(). resolve() is the reverse path: it reads built-in and "QLY:" names
 * against the folders of this computer, and reads absolute paths only inside the data or
 * backgrounds folder. outsidePath() and copyQuestion() serve the step that asks the user to copy
 * in files that resolve() refuses.
 */
#include "sermonpictures.h"

#include "core/apppaths.h"
#include "core/viewbound.h"
#include "core/wholefile.h"
#include "sermon/manuscriptedit.h"
#include "sermon/slidebackgrounds.h"
#include "sermon/slidepicture.h"
#include "sync/syncpathrules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace SermonPictures {

namespace {

// Both prefixes are matched without regard to case in resolve().
const QLatin1String kBuiltinPrefix("builtin:");
const QLatin1String kStoredPrefix("QLY:");

constexpr int kMaxNameChars = 100;
// A hundred characters of a script that takes four bytes each would pass
// what a file system allows in one name (255 bytes), with no room left for
// the " 2" of a second copy or the name of a sync conflict copy.
constexpr int kMaxNameBytes = 200;
// Copies of one name: far more than anyone picks.
constexpr int kMaxCopies = 10000;

// `rest` is "<category>/<file>" of a known category, and nothing more.
bool isBuiltinRest(const QString& rest)
{
    // Splitting on every "/" means a deeper path like "Nature/sub/a.jpg" gives three parts and is
    // refused, as is an unknown category.
    const QStringList parts = rest.split(QLatin1Char('/'));
    return parts.size() == 2 && SlideBackgrounds::categories().contains(parts.at(0))
        && !parts.at(1).isEmpty() && parts.at(1) != QLatin1String(".")
        && parts.at(1) != QLatin1String("..");
}

QString builtinPath(const QString& rest)
{
    if (!isBuiltinRest(rest))
        return QString();
    // An empty result when no backgrounds folder is found makes every "builtin:" name resolve to
    // nothing.
    const QString folder = SlideBackgrounds::findFolder();
    if (folder.isEmpty())
        return QString();
    return folder + QLatin1Char('/') + rest;
}

// A missing absolute path written by an earlier version, on a computer
// where the program lived elsewhere: the built-in it names by its last two
// parts, when there is one.
QString movedBuiltin(const QString& path)
{
    // Example: "C:\Old\Backgrounds\Nature\lake.jpg" gives the last two parts "Nature" and
    // "lake.jpg", which are looked up as "Nature/lake.jpg" in the current backgrounds folder.
    const QStringList parts = QDir::fromNativeSeparators(path).split(QLatin1Char('/'));
    if (parts.size() < 2)
        return QString();
    const QString found = builtinPath(parts.at(parts.size() - 2) + QLatin1Char('/') + parts.last());
    return !found.isEmpty() && QFileInfo(found).isFile() ? found : QString();
}

// The suffix a copy gets: the picture's own when it names an image format,
// else the usual one of its format.
QString copySuffix(const QString& path, const QByteArray& format, SermonPictures::Use use)
{
    // Slide backgrounds take their suffix from SlidePicture; only manuscript pictures use the list
    // below.
    if (use == Use::SlideBackground)
        return SlidePicture::suffixFor(path, format);
    const QString suffix = QFileInfo(path).suffix();
    static const QStringList known = {QStringLiteral("png"), QStringLiteral("jpg"),
                                      QStringLiteral("jpeg"), QStringLiteral("gif"),
                                      QStringLiteral("bmp"), QStringLiteral("webp"),
                                      QStringLiteral("svg")};
    // The picture's own suffix is kept with its case: "Photo.JPG" keeps "JPG".
    if (known.contains(suffix.toLower()))
        return suffix;
    if (format == "jpeg")
        return QStringLiteral("jpg");
    QString fromFormat;
    // Only lower-case letters and digits of the format name are kept, so a format with other
    // characters is shortened; one with none falls back to "png".
    for (const char c : format) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            fromFormat += QLatin1Char(c);
    }
    return fromFormat.isEmpty() ? QStringLiteral("png") : fromFormat;
}

bool sameBytes(const QString& path, const QByteArray& bytes)
{
    const QFileInfo info(path);
    // A symbolic link or a file of another size is never a match, which lets the size test skip
    // reading.
    if (info.isSymLink() || !info.isFile() || info.size() != bytes.size())
        return false;
    QFile file(path);
    // Reading one byte more than expected catches a file that grew after its size was taken.
    return file.open(QIODevice::ReadOnly) && file.read(bytes.size() + 1) == bytes;
}

} // namespace

QString folderName()
{
    return QStringLiteral("Sermons/Pictures");
}

QString copyName(const QString& fileName, const QString& suffix)
{
    // Normalizing first makes a name typed with combining accents give the same copy name as its
    // composed form.
    const QString base = QFileInfo(fileName).completeBaseName().normalized(QString::NormalizationForm_C);
    const QList<uint> points = base.toUcs4();
    QString name;
    int chars = 0;
    // Code points, not UTF-16 units, are counted, so a character outside the basic plane counts
    // once toward the hundred.
    for (const uint point : points) {
        if (chars == kMaxNameChars)
            break;
        const char32_t c = point;
        const bool kept = QChar::isLetter(c) || QChar::isDigit(c) || c == U' ' || c == U'-'
            || c == U'_' || c == U'(' || c == U')';
        const QString piece = kept ? QString::fromUcs4(&c, 1) : QStringLiteral("_");
        // Example: with 196 bytes kept, a character that takes four bytes still fits (200), but a
        // fifth byte would not, so the name stops there.
        if (name.toUtf8().size() + piece.toUtf8().size() > kMaxNameBytes)
            break;
        name += piece;
        ++chars;
    }
    // A name that was empty or only blanks becomes "Picture", so "  .png" gives "Picture.png".
    if (name.trimmed().isEmpty())
        name = QStringLiteral("Picture");
    QString full = name + QLatin1Char('.') + suffix;
    // A device name ("CON.jpg") is no file on some systems, and sync leaves
    // it out.
    if (!isPortableName(full))
        full = name + QStringLiteral("_.") + suffix;
    return full;
}

bool travels(const QString& path)
{
    const QString root = AppPaths::root();
    const QString clean = AppPaths::normalized(path);
    // Requiring the root plus "/" keeps a sibling folder whose name starts with the root's name
    // from counting as inside it.
    if (!clean.startsWith(root + QLatin1Char('/')))
        return false;
    const QString relative = clean.mid(root.size() + 1);
    if (!isSafeRelativePath(relative) || isExcludedSyncPath(relative)
        || !isPortableName(relative))
        return false;
    // Sync walks neither hidden folders nor symbolic links.
    QString walked = root;
    // Each part is tested as the walk goes, so a link in any folder above the file is caught, not
    // just the file itself.
    for (const QString& part : relative.split(QLatin1Char('/'))) {
        if (part.startsWith(QLatin1Char('.')))
            return false;
        walked += QLatin1Char('/') + part;
        if (QFileInfo(walked).isSymLink())
            return false;
    }
    // A folder or a missing path never travels, even when its path passes every name rule.
    return QFileInfo(clean).isFile();
}

QString builtinName(const QString& path, const QString& backgrounds)
{
    if (backgrounds.isEmpty() || path.isEmpty())
        return QString();
    const QString clean = AppPaths::normalized(path);
    // The prefix is cleaned and ends in "/", so the backgrounds folder itself, or a folder beside
    // it with a longer name, never matches.
    const QString prefix = QDir::cleanPath(backgrounds) + QLatin1Char('/');
    if (!clean.startsWith(prefix))
        return QString();
    const QString rest = clean.mid(prefix.size());
    return isBuiltinRest(rest) ? kBuiltinPrefix + rest : QString();
}

QString displayName(const QString& pathOrStored)
{
    // When there is no "/", lastIndexOf gives -1 and the whole text is returned;
    // "builtin:Nature/lake.jpg" gives "lake.jpg".
    return pathOrStored.mid(pathOrStored.lastIndexOf(QLatin1Char('/')) + 1);
}

QString resolve(const QString& stored)
{
    if (stored.isEmpty())
        return QString();
    if (stored.startsWith(kBuiltinPrefix, Qt::CaseInsensitive))
        return builtinPath(stored.mid(kBuiltinPrefix.size()));
    if (stored.startsWith(kStoredPrefix, Qt::CaseInsensitive)) {
        // A name that climbs out of the data folder names nothing.
        const QString root = AppPaths::root();
        // Cleaning before the prefix test folds any ".." steps, so a name that climbs above the
        // root no longer starts with it.
        const QString path = QDir::cleanPath(AppPaths::fromStored(stored, Qt::CaseInsensitive));
        return path.startsWith(root + QLatin1Char('/')) ? path : QString();
    }
    if (!QDir::isAbsolutePath(stored))
        return QString();
    const QString backgrounds = SlideBackgrounds::findFolder();
    // A path into the backgrounds folder is rebuilt from the folder found now, which also refuses
    // a file in an unknown category.
    if (!builtinName(stored, backgrounds).isEmpty())
        return builtinPath(builtinName(stored, backgrounds).mid(kBuiltinPrefix.size()));
    // Only a missing file is looked up as a moved built-in; an existing file outside the data
    // folder is never swapped for one.
    if (!QFileInfo::exists(stored)) {
        const QString builtin = movedBuiltin(stored);
        if (!builtin.isEmpty())
            return builtin;
    }
    return inDataFolder(stored) ? stored : QString();
}

bool inDataFolder(const QString& path)
{
    // canonicalFilePath is empty for a path that does not exist, so a missing file, or a missing
    // root, is never in the data folder.
    const QString root = QFileInfo(AppPaths::root()).canonicalFilePath();
    const QString real = QFileInfo(path).canonicalFilePath();
    return !root.isEmpty() && !real.isEmpty() && real.startsWith(root + QLatin1Char('/'));
}

QString outsidePath(const QString& stored)
{
    // A path that resolve() reads is not outside, so only files it refuses can be offered for
    // copying.
    if (stored.isEmpty() || !QDir::isAbsolutePath(stored) || !resolve(stored).isEmpty())
        return QString();
    const QFileInfo info(stored);
    return info.isFile() ? info.absoluteFilePath() : QString();
}

QString copyQuestionTitle() { return QStringLiteral("Copy Pictures?"); }

QString copyQuestion(const QString& opening, const QStringList& paths)
{
    constexpr int kListed = 10;
    QStringList listed;
    // Example: thirteen paths list the first ten, then one row from moreRows(3).
    for (int i = 0; i < paths.size() && i < kListed; ++i)
        listed.append(ViewBound::line(QDir::toNativeSeparators(paths.at(i))));
    if (paths.size() > kListed)
        listed.append(ViewBound::moreRows(paths.size() - kListed));
    return QStringLiteral("%1 pictures from this computer:\n%2\n\nCopy them into your data "
                          "folder, where they travel with the sermon?")
        .arg(opening, listed.join(QLatin1Char('\n')));
}

Adopted adopt(const QString& path, Use use)
{
    Adopted result;
    // A built-in is stored by name without being checked or copied.
    if (use == Use::SlideBackground) {
        const QString builtin = builtinName(path, SlideBackgrounds::findFolder());
        if (!builtin.isEmpty()) {
            result.ok = true;
            result.stored = builtin;
            return result;
        }
    }
    const SlidePicture::Check checked = use == Use::SlideBackground
        ? SlidePicture::check(path)
        : SlidePicture::checkAnyFormat(path, ManuscriptEdit::kMaxImageBytes);
    if (!checked.ok) {
        result.error = checked.error;
        return result;
    }
    // A file sync already carries is referred to where it lies, with no copy.
    if (travels(path)) {
        result.ok = true;
        result.stored = AppPaths::toStored(path);
        return result;
    }

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    const qint64 most =
        use == Use::SlideBackground ? SlidePicture::kMaxBytes : ManuscriptEdit::kMaxImageBytes;
    // Reading one byte past the limit tells a file that grew past it after its check from one that
    // fits exactly.
    const QByteArray bytes = file.read(most + 1);
    // An empty read means the file shrank to nothing after the check passed.
    if (file.error() != QFileDevice::NoError || bytes.isEmpty() || bytes.size() > most) {
        result.error = file.error() != QFileDevice::NoError
            ? file.errorString()
            : QStringLiteral("It changed while it was read.");
        return result;
    }
    file.close();

    const QString folder = AppPaths::dir(folderName());
    // The folder must exist as a directory once AppPaths::dir returns; no copy is tried otherwise.
    if (!QFileInfo(folder).isDir()) {
        result.error = QStringLiteral("The folder %1 could not be made.").arg(folderName());
        return result;
    }
    const QString name = copyName(QFileInfo(path).fileName(), copySuffix(path, checked.format, use));
    // copyName always puts a dot before the suffix, so the split is safe: "Picture.png" gives
    // "Picture" and ".png".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = name.left(dot);
    const QString suffix = name.mid(dot);
    for (int n = 1; n <= kMaxCopies; ++n) {
        const QString candidate =
            n == 1 ? name : base + QLatin1Char(' ') + QString::number(n) + suffix;
        const QString target = folder + QLatin1Char('/') + candidate;
        const QFileInfo info(target);
        // A dangling link counts as taken, so a copy is never written through it.
        if (info.exists() || info.isSymLink()) {
            // A name that already holds the same bytes is reused, so picking one picture twice
            // leaves a single copy.
            if (sameBytes(target, bytes)) {
                result.ok = true;
                result.stored = AppPaths::toStored(target);
                return result;
            }
            continue;
        }
        QString error;
        if (!WholeFile::write(target, bytes, &error)) {
            result.error = error;
            return result;
        }
        result.ok = true;
        result.stored = AppPaths::toStored(target);
        return result;
    }
    // Reached only when every name from the first to kMaxCopies holds other bytes.
    result.error = QStringLiteral("Every name for its copy is taken.");
    return result;
}

} // namespace SermonPictures
