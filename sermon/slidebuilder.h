#pragma once

#include "sermon/slide.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <utility>

class QAction;
class QComboBox;
class QGraphicsScene;
class QGraphicsView;
class QGridLayout;
class QImage;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScreen;
class QTextEdit;
class QToolBar;
class QToolButton;
class QVBoxLayout;
class QWidget;
class SlidePresenterWindow;

// The "Slides" inner tab of a sermon editor: an ordered deck of slides shown
// as thumbnails, the selected one drawn in a live preview and edited below
// it, with a panel of background pictures on the right. It also presents the
// deck full screen, makes verse slides, asks the AI for slides and exports
// the deck as PDF and OpenDocument presentation.
//
// The source is split by duty: slidebuilder.cpp (widget, list operations,
// editing, backgrounds, theme), slidebuilder_render.cpp (drawing),
// slidebuilder_content.cpp (side file, verse and AI slides),
// slidebuilder_present.cpp (presenting) and slidebuilder_export.cpp (PDF and
// ODP).
class SlideBuilder : public QWidget
{
    Q_OBJECT
public:
    using Slide = ::Slide;

    explicit SlideBuilder(QWidget* parent = nullptr);
    ~SlideBuilder() override;

    // The manuscript as plain text; the sermon editor gives it each time the
    // "Slides" tab becomes current.
    void setSermonText(const QString& text);
    QString sermonText() const { return m_sermonText; }

    // 1 is dark, anything else light.
    void applyTheme(int code);
    int themeCode() const { return m_theme; }

    // The AI's slides, one bullet-list slide per (title, lines) pair. A deck
    // with content is replaced only when the user agrees; an empty list
    // changes nothing. The list is cut where the deck would pass what a
    // side file holds (its slide count or its size), and the user is told.
    // True when the deck was replaced (cut or whole); false when it stayed
    // as it was.
    bool populateSlides(const QList<std::pair<QString, QStringList>>& slides);

    // The side-file text of the deck, and back. Loading never reports an
    // error: what cannot be read leaves one blank slide.
    QString serializeSlides() const;
    void loadSlidesFromJson(const QString& text);
    // Whether the deck differs from a single untouched "New Slide".
    bool hasContent() const;
    // One blank slide, selected.
    void resetToBlank();

    // Opening a sermon: the deck of the side file beside it, or one blank
    // slide when there is none or it cannot be read. A side file that is
    // there but cannot be read (or is over the budget) is kept, remembered
    // so that no later save without slides deletes it, and announced
    // ("Slides Not Loaded"). With `askAboutPictures`, backgrounds named by
    // a path outside the data folder ("Copy Pictures?") are copied in as
    // "QLY:" names when the user says Yes; they stay as written, shown as
    // the placeholder, otherwise (and always on a sync reload).
    void openSideFile(const QString& sermonPath, bool askAboutPictures = true);
    // Saving a sermon: writes the side file beside it when the deck has
    // content, else deletes an old one. A side file that cannot be read
    // (remembered from the open, or found so now) is never deleted, and is
    // copied aside before slides replace it. False, with the reason, when
    // the file could not be written or deleted (a symbolic link stands
    // there, say). A copy made aside is announced ("Old Slides Kept").
    bool saveSideFile(const QString& sermonPath, QString* error = nullptr);
    // A recovery snapshot's slides: its deck, or one blank slide without
    // one. A deck over the side file's budget is left out with a warning
    // naming the sermon ("Slides Not Restored").
    void restoreSnapshotSlides(bool hasSlides, const QString& text, const QString& sermonTitle);
    // The side file that could not be read at the last open; empty when none.
    QString unreadableSideFile() const { return m_unreadableSideFile; }

    QList<Slide> slides() const { return m_slides; }
    // The size of the deck's side-file text, kept as slides change; never
    // more than the side file's budget.
    qint64 deckBytes() const;
    // Set on a thumbnail list entry whose picture is drawn (rows are drawn
    // as they come into view).
    static constexpr int kThumbnailDrawnRole = Qt::UserRole + 1;
    int currentIndex() const { return m_currentIndex; }

    // Drawing: the slide's items in a scene of any size, the slide as a
    // picture, and the size factor of verse text. They read nothing of the
    // builder.
    static void renderSlideToScene(QGraphicsScene* scene, const Slide& slide, double width,
                                   double height);
    // Backgrounds already cut to a slide's size, one pixmap per path and
    // size: drawing many slides (an export) decodes each picture once, and
    // the PDF engine, which knows a pixmap by its cache key, embeds it once.
    using BackgroundCache = QHash<QString, QPixmap>;
    static void renderSlideToScene(QGraphicsScene* scene, const Slide& slide, double width,
                                   double height, BackgroundCache* backgrounds);
    static QPixmap renderSlideThumbnail(const Slide& slide, int width, int height);
    static double scriptureFontScale(const QString& text);
    // The picture file scaled to cover width by height, its shape kept (the
    // caller cuts what lies outside), read at a reduced size where the format
    // allows; null when it cannot be read.
    static QImage coverPicture(const QString& path, int width, int height);

    // The presentation's XML members for the current deck and the picture
    // list they refer to (one name per slide, empty for a slide without a
    // packed picture).
    QString generateOdpContentXml(const QStringList& pictureNames) const;
    QString generateOdpStylesXml(const QStringList& pictureNames) const;
    QString generateOdpManifestXml(const QStringList& pictureNames) const;

    // The PDF of a deck: one A4 landscape page per slide, painted into a
    // temporary file beside the target, which it replaces only when whole.
    // The slide is centred in the largest 16:9 rectangle of the page, on
    // black.
    static bool writePdf(const QList<Slide>& slides, const QString& path, QString* error = nullptr);
    // That rectangle for a page of the given size.
    static QRectF centredSlideRect(const QSizeF& page);

    // Presenting.
    SlidePresenterWindow* presenterWindow() const { return m_presenter; }
    QAction* presentAction() const { return m_presentAction; }

signals:
    void requestAiSlideGeneration(const QString& sermonText);
    // Every change of the deck made by the user or the AI; never while a
    // deck is loaded.
    void slidesChanged();

public slots:
    void addSlide();
    void deleteSlide();
    void duplicateSlide();
    void moveSlideUp();
    void moveSlideDown();
    void insertVerseSlide();
    void generateFromSermon();
    void exportPdf();
    void exportOdp();
    void togglePresent();
    void presentNext();
    void presentPrev();
    void onSlideSelected(int row);
    void onBackgroundSelected();
    void onAddCustomBackground();
    void onTitleChanged();
    void onBulletsChanged();
    void onLayoutChanged(int index);
    void updatePreview();
    void updateThumbnailList();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildToolBar(QVBoxLayout* outer);
    // Moves whole groups of actions between the two tool rows so that the
    // first row fits the builder's width beside "Present"; the second row
    // shows only when it holds something.
    void wrapToolBar();
    // The duplicate button in whichever row holds it: the face with the
    // sign, or the drawn sign beside the word.
    void styleDuplicateButton();
    // Puts every tool button in the Tab chain, in reading order.
    void orderToolFocus();
    QWidget* buildSlideColumn();
    QWidget* buildEditColumn();
    QWidget* buildBackgroundColumn();
    void loadBackgroundImages();
    // A background button: the picture's stored form as its "bgPath", its
    // file name as its tooltip.
    QPushButton* pictureButton(const QString& stored, const QString& fileName, QWidget* parent);
    void updateFieldLabelsForLayout();
    void drawVisibleThumbnails();
    // The duplicate sign as an icon in the theme's ink, where no font has it.
    void drawDuplicateSign();

    // Replaces the deck without announcing a change, then shows its first
    // slide (or one blank slide for an empty deck).
    void replaceDeck(const QList<Slide>& slides);
    // The question of openSideFile(), and the copies when the answer is Yes.
    void adoptOutsideBackgrounds();
    void selectRow(int row);
    // Whether the deck still fits a side file with `moreSlides` slides and
    // `moreBytes` bytes of slides more; says so when not. Shrinking always
    // fits.
    bool roomFor(int moreSlides, qint64 moreBytes);
    // Puts `changed` in place of the current slide when the deck still fits
    // a side file; false, having said so, when it does not.
    bool replaceCurrentSlide(const Slide& changed);
    bool hasCurrentSlide() const;
    void onPresenterClosed();
    QScreen* chooseScreen(bool* cancelled);

    QList<Slide> m_slides;
    // SlideSideFile::slideBytes of every slide, summed; each change adds or
    // takes away the slide it touched.
    qint64 m_slidesBytes = 0;
    int m_currentIndex = -1;
    // One per row: the picture drawn and the slide it shows.
    struct Thumbnail {
        Slide slide;
        QIcon icon;
    };
    QList<Thumbnail> m_thumbnails;
    QIcon m_placeholderIcon;
    QString m_sermonText;
    QString m_unreadableSideFile;
    int m_theme = 1;

    QAction* m_presentAction = nullptr;
    QToolButton* m_presentButton = nullptr;
    QToolBar* m_toolBar = nullptr;
    QToolBar* m_toolBarRow2 = nullptr;
    // The actions that always lead the first row, the groups after them in
    // toolbar order (each led by its separator), and how many of the groups
    // the first row holds.
    QList<QAction*> m_toolBarLead;
    QList<QList<QAction*>> m_toolBarGroups;
    int m_toolBarSplit = 0;
    QAction* m_duplicateAction = nullptr;
    QString m_duplicateFont; // the face that has the sign, when the UI font lacks it
    bool m_duplicateDrawn = false;
    SlidePresenterWindow* m_presenter = nullptr;
    QListWidget* m_thumbnailList = nullptr;
    QGraphicsScene* m_scene = nullptr;
    QGraphicsView* m_preview = nullptr;
    QComboBox* m_layoutCombo = nullptr;
    QLineEdit* m_titleEdit = nullptr;
    QLabel* m_linesLabel = nullptr;
    QTextEdit* m_linesEdit = nullptr;
    QWidget* m_backgroundPanel = nullptr;
    QVBoxLayout* m_backgroundLayout = nullptr;
    QGridLayout* m_customGrid = nullptr;
};
