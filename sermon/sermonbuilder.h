#pragma once

#include "core/boundedhtml.h"
#include "core/tabmenus.h"
#include "core/tabpage.h"
#include "sermon/diskstamp.h"
#include "sermon/sermonprep.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextListFormat>
#include <QWidget>

#include <functional>

class BibleReader;
class ManuscriptEdit;
class QAction;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QFont;
class QFontComboBox;
class QLineEdit;
class QMenu;
class QSpinBox;
class QSplitter;
class QTabWidget;
class QTextCharFormat;
class QToolBar;
class SlideBuilder;
struct SermonData;

// The sermon editor: one sermon at a time, with a title and five metadata
// fields, a formatted manuscript, a Bible pane beside it, and inner tabs for
// the slides and the preparation sheets. Its file operations answer through
// the window's menu bar.
//
// The source is split by duty: sermonbuilder.cpp (construction, edit
// tracking, scripture auto-insert, menus), sermonbuilder_format.cpp
// (formatting, icons, theme), sermonbuilder_pane.cpp (Bible pane and inner
// tabs) and sermonbuilder_files.cpp (file operations).
class SermonBuilder : public QWidget, public TabMenus, public TabPage
{
    Q_OBJECT
public:
    // The manuscript is never less than this many lines of its own font high:
    // a smaller window scrolls instead.
    static constexpr int kManuscriptLeastLines = 5;

    explicit SermonBuilder(QWidget* parent = nullptr);

    // Appends the text to the manuscript as a new paragraph of plain body
    // format (never continuing a heading); text that looks like HTML goes in
    // as rich text. Text that would take the manuscript over its budget is
    // refused ("Text Too Large") and nothing changes: false then.
    bool insertText(const QString& text);
    // As insertText, for a reply from outside the program (the AI's): its
    // colours are made readable on the manuscript's page.
    bool insertReply(const QString& text);
    // "MANUSCRIPT:\n<manuscript as plain text>\n\nPREP SHEET:\n<sheet summary>".
    QString currentText() const;
    bool isModified() const { return m_modified; }
    // Counts every edit; never goes back.
    int editRevision() const { return m_editRevision; }
    // Names this editor's crash-recovery file; fixed for the editor's life.
    QString recoveryId() const { return m_recoveryId; }
    // Unmodified, never saved or opened, no title and an empty manuscript.
    bool isBlank() const;
    QString currentFile() const { return m_currentFile; }

    // The editor's own expository sheet and its slide builder; never null.
    // The expository sheet, built on first use.
    SermonPrep* sermonPrep();
    SlideBuilder* slideBuilder() const { return m_slideEditor; }
    void showPrepSheet();

    // The Bible pane's place, answered by the window on bibleContextRequested.
    // Ignored for an empty translation or a book or chapter below 1.
    void setBibleContext(const QString& translation, int book, int chapter);
    void navigateBiblePane(const QString& translation, int book, int chapter);

    // 2 light, anything else dark; passed on to the sheets, the slides (their
    // own reading) and the pane's reader.
    void applyTheme(int code) override;
    int themeCode() const { return m_themeCode; }
    void updateToolbarIcons();

    // File operations.
    // Opens a sermon (.odt, .html, anything else as plain text). Unsaved
    // changes are asked about first ("Unsaved Changes": Save, Discard,
    // Cancel); a file that cannot be read changes nothing.
    void loadSermon(const QString& path);
    // "Save Sermon": true only once the sermon is written. A sermon never
    // saved, or opened from .html or .txt, is saved through Save As.
    bool saveSermon();
    bool saveAsOdt();
    // Writes the package, then makes it the newest recent sermon and records
    // it in the sermon library. A failed write says "Save Failed" and leaves
    // the editor modified.
    bool saveToFile(const QString& path);
    // Before a save outside the data folder while signed in to sync: save
    // there anyway, save into the Sermons folder instead (rewriting `path`),
    // or cancel (false).
    bool confirmSaveLocation(QString& path);
    void exportToPdf();

    // Crash recovery: the editor's unsaved state, and the editor filled from
    // such a snapshot (modified, so it is written again). A snapshot the
    // sermon's budget refuses changes nothing: a warning says why, ending
    // "It stays in the recovery list.", and the answer is false.
    // A snapshot records the file and its slides as this editor last read
    // or wrote them, and whether Save acts as Save As. Restored under the
    // file's name, the editor takes that record when the snapshot names it
    // (else the files as found now) and the file's packed pictures; under
    // any other name (a copy beside the file) it takes neither.
    QJsonObject recoverySnapshot() const;
    bool restoreFromSnapshot(const QJsonObject& sermon);
    // Save acts as Save As for the current file: its text is damaged after
    // the part shown, or some of its pictures no save keeps as they are.
    bool saveAsksName() const;
    // Sync brought in files: reload, keep or copy the open sermon when the
    // batch names its file or its slide side file; reports in syncNotice.
    void onFilesSynced(const QStringList& paths);

    // The window's answer to an open of `path`: true when a Sermon Builder
    // tab already holds that file and was brought forward, and then nothing
    // opens here.
    void setOpenElsewhere(std::function<bool(const QString& path)> hook);

    // Test seams: the time that names "Keep Mine as a Copy" copies, and
    // whether the user is signed in to sync (null: ask SyncManager).
    void setClock(std::function<QDateTime()> clock);
    void setSignedInProbe(std::function<bool()> probe);

    // Templates menu and inner tabs.
    void openExpositoryPrep();
    void openTopicalPrep();
    void openTextualPrep();
    // Selects the tab of that title, or opens a new sheet under it.
    SermonPrep* openPrepTab(SermonPrep::PrepType type, const QString& title);
    void hideManuscriptCloseButton();

    // TabMenus: the same objects on every call.
    QList<QAction*> fileActions() override;
    QList<QAction*> viewActions() override;
    QList<QMenu*> menus() override;

    // Tab page: "S" in the workspace; unsaved while modified; closing or
    // quitting asks Save, Discard or Cancel.
    QString workspaceEntry() const override { return QStringLiteral("S"); }
    RailButton railButton() const override { return RailButton::Sermon; }
    bool hasUnsavedChanges() const override { return isModified(); }
    bool confirmLeave(Leave leave, int tabNumber) override;

signals:
    void titleChanged(const QString& title);
    void newSermonRequested();
    void requestAiSlideGeneration(const QString& text);
    void bibleContextRequested();
    void openPreachingCalendarRequested();
    void syncNotice(const QString& message);
    // After each successful saveToFile, with the path written.
    void saved(const QString& path);

public slots:
    void handlePrepManuscriptSend(const QString& html);

private slots:
    void onLoadClicked();
    void onBold();
    void onItalic();
    void onUnderline();
    void onFontChanged(const QFont& font);
    void onFontSizeChanged(double size);
    void onBullets();
    void updateCharFormat(const QTextCharFormat& format);
    void updateRecentFiles();
    void openRecentFile();
    void onStrikethrough();
    void onTextColor();
    void onBgColor();
    void onAlignLeft();
    void onAlignCenter();
    void onAlignRight();
    void onAlignJustify();
    void onNumberedList();
    void updateAlignmentButtons();
    void onToggleBiblePane(bool checked);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // insertText and insertReply: the text appended as a new paragraph.
    bool insertAtEnd(const QString& text, const BoundedHtml::Origin& origin);
    // Signed in to sync, or what the test seam says.
    bool signedInToSync() const;
    void buildFileActions();
    QWidget* buildManuscriptPage();
    void buildToolBar();
    // The toolbar never hides an action: groups that do not fit the width
    // go, in order, to a second row.
    // Lays the format toolbar's rows out for the manuscript page's width.
    void wrapToolBar();
    // Styles the toolbar's rows in theme `code`: two rows join into one bar.
    void styleToolBarRows(int code);
    // The Manuscript page's Tab chain in reading order: font, size, title,
    // the fields, the manuscript, then the Bible pane.
    void orderManuscriptFocus();
    void buildFormatMenu();
    QWidget* buildMetadataCard();
    void buildBiblePane();
    void connectBiblePane();
    void connectEditTracking();

    void markEdited();
    void onTitleTextChanged(const QString& text);
    void autoInsertScripture();
    // Format actions, each one edit block measured as a save counts it.
    void mergeFormat(const QTextCharFormat& format);
    void alignMeasured(Qt::Alignment alignment);
    void listMeasured(QTextListFormat::Style style);

    void onInnerTabCloseRequested(int index);
    void onInnerTabChanged(int index);
    void removeInnerTab(int index);
    SermonPrep* newPrepSheet(SermonPrep::PrepType type);
    void browseSermonLibrary();
    // Reads the file into the editor without asking; false when it could
    // not be read, and then nothing changed. Why is said in a warning, or
    // put into `failure` instead when it is given. A package last saved by
    // another program opens as text only, and says so once. A sync reload
    // (`fromSync`) never asks about its slides' pictures.
    bool openFile(const QString& path, QString* failure = nullptr, bool fromSync = false);
    // "Load Their Version" after the user's edits went to `copy`: their
    // file is opened, or, when it cannot be, the editor goes on with the
    // copy and says so.
    void loadTheirVersion(const QString& copy);
    // Why the slides must not be saved with the sermon (they would not open
    // again); empty when they may.
    QString slidesRefusal() const;
    // Asks about unsaved changes before another sermon replaces this one.
    bool confirmReplace();
    // A name typed without the suffix gets it; replacing a file of that name
    // is asked about, since the save dialog only saw the name as typed.
    bool addSuffix(QString& path, const QString& suffix, const QString& caption);
    // The metadata fields; html left empty.
    SermonData metadata() const;
    void applyMetadata(const SermonData& data);
    // What the sheets hold, by kind: the primary sheet and the open topical
    // and textual tabs.
    QMap<QString, QMap<QString, QString>> prepData() const;
    // The sheets of another sermon: the primary sheet cleared and filled,
    // topical and textual tabs closed, those with values opened again.
    void applyPrep(const QMap<QString, QMap<QString, QString>>& prep);
    // The local state written to a "(my edits ...)" copy beside the current
    // file, which stays current; false after "Save Failed".
    bool saveLocalCopy(QString* copyPath);
    // Whether a save to `path` would write over what another writer put
    // there since this editor read or wrote it (the file or its slides).
    bool changedOnDisk(const QString& path) const;
    // "Sermon Changed on Disk": the editor's text goes to a copy, which it
    // goes on editing or after which the file on disk is loaded. True when
    // the editor's text is on disk.
    bool saveBesideChangedFile();
    // What the file and its slides hold now, as this editor knows them.
    void stampFiles(const DiskStamp& file);
    // The package pictures of `path` as an open reads them, for a restore
    // under the file's name; none when it holds none or cannot be read.
    void readFilePictures(const QString& path);

    QLineEdit* m_titleEdit = nullptr;
    QLineEdit* m_subjectEdit = nullptr;
    QLineEdit* m_passageEdit = nullptr;
    QDateEdit* m_dateEdit = nullptr;
    QLineEdit* m_seriesEdit = nullptr;
    QSpinBox* m_partSpin = nullptr;
    ManuscriptEdit* m_manuscriptEdit = nullptr;
    static constexpr int kMaxFontBoxWidth = 180;
    QToolBar* m_formatToolBar = nullptr;
    QToolBar* m_formatToolBarRow2 = nullptr;
    // The action groups after the font boxes, each led by its separator, and
    // how many of them the first row holds.
    QList<QList<QAction*>> m_toolBarGroups;
    int m_toolBarSplit = 5;
    bool m_toolBarRowsJoined = false; // the rows are styled as one bar
    bool m_shownOnce = false; // the first show lays the toolbar rows out again
    QWidget* m_manuscriptPage = nullptr;
    QMenu* m_recentMenu = nullptr;
    QMenu* m_formatMenu = nullptr;
    QMenu* m_templatesMenu = nullptr;
    QList<QAction*> m_fileActionList;
    QFontComboBox* m_fontCombo = nullptr;
    QDoubleSpinBox* m_fontSizeSpin = nullptr;
    QAction* m_boldAction = nullptr;
    QAction* m_italicAction = nullptr;
    QAction* m_underlineAction = nullptr;
    QAction* m_strikeAction = nullptr;
    QAction* m_textColorAction = nullptr;
    QAction* m_highlightAction = nullptr;
    QAction* m_alignLeftAction = nullptr;
    QAction* m_alignCenterAction = nullptr;
    QAction* m_alignRightAction = nullptr;
    QAction* m_justifyAction = nullptr;
    QAction* m_bulletListAction = nullptr;
    QAction* m_numberedListAction = nullptr;
    QAction* m_biblePaneAction = nullptr;
    QSplitter* m_contentSplitter = nullptr;
    QWidget* m_biblePane = nullptr;
    BibleReader* m_paneReader = nullptr;
    QComboBox* m_paneTranslationCombo = nullptr;
    QComboBox* m_paneBookCombo = nullptr;
    QComboBox* m_paneChapterCombo = nullptr;
    QTabWidget* m_innerTabs = nullptr;
    SermonPrep* m_primaryPrep = nullptr;
    SlideBuilder* m_slideEditor = nullptr;
    bool m_modified = false;
    int m_editRevision = 0;
    QString m_recoveryId;
    QString m_currentFile;
    QWidget* m_metadataCard = nullptr;
    int m_themeCode = 1;
    bool m_themeApplied = false;
    // True while a load or restore fills the editor: no scripture auto-insert.
    bool m_filling = false;
    // The text-only file whose notice was shown: a reload does not repeat it.
    QString m_textOnlyNoticed;
    // The file and its slides as last read or written here.
    DiskStamp m_fileStamp;
    DiskStamp m_slidesStamp;
    // A file whose text is damaged after the part shown, or some of whose
    // pictures no save keeps as they are: saving asks for a new name, so
    // that file stays as it is.
    QString m_damagedFile;
    std::function<bool(const QString&)> m_openElsewhere;
    // The file whose "Opened as UTF-8" notice was shown last.
    QString m_utf8Noticed;
    // Names "Keep Mine as a Copy" copies; tests replace it.
    std::function<QDateTime()> m_clock;
    std::function<bool()> m_signedInProbe;
};
