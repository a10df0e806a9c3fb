#pragma once

#include "core/boundedhtml.h"
#include "sermon/heldpictures.h"
#include "sermon/sermondata.h"
#include "sermon/sermonfile.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextFormat>

#include <functional>

// The sermon manuscript's text edit. Rich text pasted from outside keeps its
// formatting, but the document loads nothing from outside the program except
// pictures of a sensible size kept in the data folder, or packed in the
// sermon's own package: no network, no style sheets, no other local files.
// Compiled-in (qrc:) and inline (data:) resources load as usual. A picture
// not drawn shows as a box naming it (PicturePlaceholder); one left out for
// the limits keeps what it was read as (HeldPictures), for every save.
class ManuscriptEdit : public QTextEdit
{
    Q_OBJECT
public:
    // Largest local image file the manuscript shows.
    static constexpr qint64 kMaxImageBytes = 20 * 1024 * 1024;
    // Pictures are read by their header first: one wider or taller than
    // this, or one that would take the pictures shown past kMaxPixels
    // together, shows as the placeholder; its reference stays in the text.
    static constexpr int kMaxImageSide = 16384;
    static constexpr qint64 kMaxPixels = qint64(40) * 1000 * 1000;

    explicit ManuscriptEdit(QWidget* parent = nullptr);

    QVariant loadResource(int type, const QUrl& name) override;

    // The pictures packed in the package the manuscript came from, by the
    // address the text names them by: a picture the data folder does not
    // hold is shown from here. Replaced by every open (empty for text that
    // came without a package); set before the text is prepared.
    // `unread`: addresses whose member the package holds but that were not
    // read (past a picture limit); no save may drop them unsaid.
    void setPackagePictures(const QHash<QString, QByteArray>& pictures,
                            const QStringList& unread = QStringList());
    const QHash<QString, QByteArray>& packagePictures() const { return m_packagePictures; }
    QStringList unreadPackagePictures() const { return m_unreadPackagePictures.values(); }
    // Asks the document for every picture it names, in text order, so each
    // is measured now (shown, or left out and held) rather than when the
    // layout first reaches it.
    void loadPictures();
    // The theme whose muted text colour the placeholder takes.
    void setPictureTheme(int theme) { m_pictureTheme = theme; }

    // The fields the manuscript is saved with (title, sheets, ...), counted
    // with it by every measure; none unless set.
    void setFieldsSource(std::function<SermonData()> fields);

    // Text on its way into the manuscript: plain text counted as Qt splits
    // it before anything is built; HTML after the linear pass, built once
    // as a fragment. `refusal` says why it must not go in, empty when it
    // may.
    struct Arrival {
        bool isHtml = false;
        QString plainText;
        QTextDocumentFragment fragment;
        // The format of the fragment's first paragraph (BoundedHtml::fragment).
        QTextBlockFormat firstBlock;
        // Text this program wrote (Count::Written), measured and not yet
        // built: `html` is built where it goes in, once.
        bool written = false;
        QString html;
        BoundedHtml::Origin origin = BoundedHtml::OwnMarkup;
        QString refusal;
        // The manuscript's counts once it is in: never less than a save
        // would count.
        SermonFile::DocumentSize expected;
        bool fits() const { return refusal.isEmpty(); }
    };
    // How the text is counted, by where it comes from.
    enum class Count {
        // Another program's text (a .txt, an .html, an .odt without the
        // data member, a paste, a drop): measured after Qt built it, with
        // the save's count of what was built.
        Arriving,
        // What this program wrote (a package's data member, a snapshot):
        // measured before anything is built by the very count its save
        // made, and built once, in the manuscript's own document, when it
        // goes in. It replaces the whole manuscript.
        Written,
    };
    // Builds and measures `text` (HTML or plain) as it would go in at `at`
    // (any text it replaces counted as staying), or in place of the whole
    // manuscript with `replacesAll`. HTML from outside the program says so
    // by the surface it lands on (surface()). With `fields`, those are the
    // fields the sermon will have (an open); else the fields source's.
    Arrival prepare(const QString& text, bool isHtml, const BoundedHtml::Origin& origin,
                    const QTextCursor& at, bool replacesAll = false,
                    const SermonData* fields = nullptr, Count count = Count::Arriving) const;
    // A sermon this program wrote, its manuscript `sermon.html`, to replace
    // the whole manuscript (Count::Written).
    Arrival prepareWritten(const SermonData& sermon) const;
    // Puts a fitting arrival in at the cursor.
    static void insert(QTextCursor& cursor, const Arrival& arrival);
    // Replaces the whole manuscript with a fitting arrival, as setHtml or
    // setPlainText would: no undo step, the cursor at the start.
    void replaceAll(const Arrival& arrival);

    // "Text Too Large": an insert that would not fit was refused, and why.
    void warnTooLarge(const QString& reason);

    // The page and ink of the manuscript in the theme in use, where text
    // from outside is made readable.
    void setSurface(const Surface& surface) { m_surface = surface; }
    const Surface& surface() const { return m_surface; }

    // Marks the program's own copies, so a paste of them keeps its colours.
    static QString ownCopyFormat() { return QStringLiteral("application/x-qly-manuscript"); }

    // A format action (bold, a font, an alignment, a list, ...): `change`
    // runs in one edit block, and when it took the manuscript past what a
    // save writes (the save's own count), the block is undone and "Text Too
    // Large" says why. True when the change stays.
    bool applyFormat(const std::function<void()>& change);
    // The one measured edit: `change` runs in one edit block; when it took
    // the manuscript past what a save writes, the block is undone, leaves
    // nothing on the redo stack, and `refuse` is told why. True when the
    // change stays.
    bool measuredEdit(const std::function<void()>& change,
                      const std::function<void(const QString&)>& refuse);

    // What the manuscript costs, as last counted exactly (an open, a save, a
    // paste, a format, a key near the budget) and raised by every change
    // since by what it added: a character each, four elements each (a table
    // cell's row, cell, paragraph and run), two more per change. It never
    // counts less than a save would.
    void setExactCount(const SermonFile::DocumentSize& size);
    qint64 estimatedChars() const { return m_estimatedChars; }
    qint64 estimatedElements() const { return m_estimatedElements; }
    // How near either budget a typed key is counted exactly.
    static constexpr qint64 kExactMargin = 1000;

protected:
    // A key or an input method's text that could take the manuscript past
    // its budget is counted exactly, and refused ("Text Too Large") when it
    // would; elsewhere typing costs only the estimate's sum.
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    // A paste or drop that would take the sermon over the budget is refused
    // ("Paste Too Large") and nothing changes; a word processor's
    // vertical-tab line break is kept as a line break.
    void insertFromMimeData(const QMimeData* source) override;
    // The paste itself, within the budget.
    void insertWithinBudget(const QMimeData* source);
    // Whose text a paste or drop brings: HTML from elsewhere lands on the
    // manuscript's surface.
    BoundedHtml::Origin pasteOrigin(const QMimeData* source) const;
    // Pictures between the two positions that name local files sync does
    // not carry are copied into the data folder ("Sermons/Pictures") and
    // named by their stored form, as part of the edit that brought them;
    // ones from outside the data folder only when the user says so ("Copy
    // Pictures?", No by default: they stay as written and show as the
    // placeholder). A picture that cannot be copied stays as it was
    // ("Picture Not Copied").
    void adoptPictures(int from, int to);

public:
    // The local file an image reference names, when it names one the
    // manuscript may show: a picture kept in the data folder ("QLY:", any
    // case), or an absolute path or file: URL of a file inside the data
    // folder (links followed), of a regular file no larger than
    // kMaxImageBytes. Empty otherwise: text from elsewhere never reads the
    // user's other files.
    static QString allowedImagePath(const QUrl& name);
    // The local path a file: URL or bare absolute path names, wherever it
    // is; empty for any other address.
    static QString localPicturePath(const QUrl& name);

private:
    // The picture, or the placeholder when it is none or its header passes
    // the limits. `held` says where the bytes came from: a picture left out
    // for a limit keeps them (HeldPictures), and so does a package member
    // that shows as no picture.
    QVariant picture(const QUrl& name, const QByteArray& bytes, const HeldPictures::Held& held);
    QImage placeholder(const QUrl& name) const;
    // Forgets the pictures no longer in the document.
    void forgetRemovedPictures();
    void raiseEstimate(int added);
    // Whether `chars` more typed characters could reach a budget; counts
    // exactly first when the estimate says they might.
    bool typingNearBudget(qint64 chars);
    // The key or input method's text through the measured edit.
    void typeMeasured(const std::function<void()>& type);

    std::function<SermonData()> m_fields;
    // The dark theme's manuscript until the builder sets the one in use.
    Surface m_surface{QColor(0x1e, 0x1e, 0x1e), QColor(0xd4, 0xd4, 0xd4)};
    // Pixels of each picture shown, by name.
    QHash<QString, qint64> m_pixels;
    qint64 m_pixelTotal = 0;
    // By QUrl(address).toString(), as the document asks for them.
    QHash<QString, QByteArray> m_packagePictures;
    QSet<QString> m_unreadPackagePictures;
    int m_pictureTheme = 1;
    qint64 m_estimatedChars = 0;
    qint64 m_estimatedElements = 0;
    // Nothing changed since the last exact count.
    bool m_countIsExact = false;
};
