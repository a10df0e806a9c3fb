// The deck as the sermon keeps it (the side file and its text), and slides
// made from verses, the manuscript and the AI.
#include "slidebuilder.h"

#include "core/apppaths.h"
#include "core/prompts.h"
#include "scripture/biblemanager.h"
#include "sermon/sermonpictures.h"
#include "sermon/sliderules.h"
#include "sermon/slidesidefile.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

// ---- The side file ------------------------------------------------------------

QString SlideBuilder::serializeSlides() const { return SlideSideFile::serialize(m_slides); }

// Only the parsed slides are used and the parse's error is dropped. replaceDeck emits no
// slidesChanged, so a load is never reported as a change of the deck.
void SlideBuilder::loadSlidesFromJson(const QString& text)
{
    replaceDeck(SlideSideFile::parse(text).slides);
}

bool SlideBuilder::hasContent() const { return SlideSideFile::hasContent(m_slides); }

// An empty list is how replaceDeck is asked for its single blank slide.
void SlideBuilder::resetToBlank() { replaceDeck({}); }

void SlideBuilder::openSideFile(const QString& sermonPath, bool askAboutPictures)
{
    const QString sidePath = SlideSideFile::pathBeside(sermonPath);
    const SlideSideFile::ReadResult result = SlideSideFile::read(sidePath);
    // Cleared before the switch so that a Read or Missing result forgets an unreadable file
    // remembered from an earlier open. Only the Unreadable case sets it again.
    m_unreadableSideFile.clear();
    switch (result.status) {
    case SlideSideFile::ReadResult::Read:
        replaceDeck(result.slides);
        // This runs after replaceDeck, because adoptOutsideBackgrounds scans m_slides and so must
        // see the deck just read.
        if (askAboutPictures)
            adoptOutsideBackgrounds();
        break;
    case SlideSideFile::ReadResult::Unreadable:
        // Kept absolute because saveSideFile compares it with the absolute path of the side file
        // it is about to write; a relative form would never match.
        m_unreadableSideFile = QFileInfo(sidePath).absoluteFilePath();
        qWarning() << "The slide file" << sidePath
                   << "cannot be read and is kept as it is:" << result.error;
        // Only the deck is reset. The file itself is untouched, and the remembered path keeps a
        // later save from deleting it.
        resetToBlank();
        Prompts::warning(this, QStringLiteral("Slides Not Loaded"),
                         QStringLiteral("The slides of this sermon (%1) could not be read; the "
                                        "file is kept as it is.\n\n%2")
                             .arg(QDir::toNativeSeparators(sidePath), result.error));
        break;
    case SlideSideFile::ReadResult::Missing:
        resetToBlank();
        break;
    }
}

void SlideBuilder::adoptOutsideBackgrounds()
{
    // Each outside path is listed once, in order of first use: three slides naming the same
    // picture give one entry in the question.
    QStringList outside;
    for (const Slide& slide : std::as_const(m_slides)) {
        const QString path = SermonPictures::outsidePath(slide.background);
        if (!path.isEmpty() && !outside.contains(path))
            outside.append(path);
    }
    if (outside.isEmpty())
        return;
    // A deck from elsewhere may name any file of this computer: none is
    // read, shown or packed unless the user says so.
    if (Prompts::question(this, SermonPictures::copyQuestionTitle(),
                          SermonPictures::copyQuestion(QStringLiteral("These slides use"), outside),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // Only successful copies enter the map, so a slide whose picture failed to copy keeps its
    // outside path.
    QHash<QString, QString> stored; // by the path copied
    // Holds the first failure only; any later failures are not reported separately.
    QString failure;
    for (const QString& path : std::as_const(outside)) {
        const SermonPictures::Adopted adopted =
            SermonPictures::adopt(path, SermonPictures::Use::SlideBackground);
        if (adopted.ok)
            stored.insert(path, adopted.stored);
        else if (failure.isEmpty())
            failure = QStringLiteral("\"%1\" could not be copied into your data folder: %2")
                          .arg(QFileInfo(path).fileName(), adopted.error);
    }
    bool changed = false;
    for (Slide& slide : m_slides) {
        // A slide whose background is not among the copied paths finds no value and is skipped.
        const QString copy = stored.value(SermonPictures::outsidePath(slide.background));
        if (copy.isEmpty())
            continue;
        // The stored name may differ in length from the path, so the slide's old size is taken
        // away and its new size added, keeping m_slidesBytes equal to the sum over the deck.
        m_slidesBytes -= SlideSideFile::slideBytes(slide);
        slide.background = copy;
        m_slidesBytes += SlideSideFile::slideBytes(slide);
        changed = true;
    }
    // Redraws happen and the change is announced only when at least one background was replaced,
    // since only then does the deck differ from the file read.
    if (changed) {
        updateThumbnailList();
        updatePreview();
        emit slidesChanged();
    }
    // The warning comes after the changes, so copies that succeeded are kept even when another
    // failed.
    if (!failure.isEmpty())
        Prompts::warning(this, QStringLiteral("Picture Not Copied"), failure);
}

bool SlideBuilder::saveSideFile(const QString& sermonPath, QString* error)
{
    const QString sidePath = SlideSideFile::pathBeside(sermonPath);
    // Remembered from the open; the side file also checks it again (after a
    // restored snapshot, say, nothing was opened).
    const bool knownUnreadable = !m_unreadableSideFile.isEmpty()
        && QFileInfo(sidePath).absoluteFilePath() == m_unreadableSideFile;
    const SlideSideFile::SaveResult saved =
        SlideSideFile::save(sidePath, m_slides, knownUnreadable);
    if (!saved.ok) {
        if (error)
            *error = saved.error;
        return false;
    }
    // Forgotten only once new slides were written over the file. A save that wrote nothing keeps
    // the memory, so a later save without slides still leaves the file alone.
    if (saved.written && knownUnreadable)
        m_unreadableSideFile.clear();
    // The kept copy is shown relative to the data folder.
    if (!saved.keptCopy.isEmpty()) {
        Prompts::information(
            this, QStringLiteral("Old Slides Kept"),
            QStringLiteral("The slide file %1 could not be read. A copy of it was kept at %2 "
                           "before the new slides were saved.")
                .arg(QDir::toNativeSeparators(sidePath),
                     QDir::toNativeSeparators(
                         QDir(AppPaths::root()).relativeFilePath(saved.keptCopy))));
    }
    return true;
}

void SlideBuilder::restoreSnapshotSlides(bool hasSlides, const QString& text,
                                         const QString& sermonTitle)
{
    if (!hasSlides) {
        resetToBlank();
        return;
    }
    const SlideSideFile::Parsed parsed = SlideSideFile::parse(text);
    // The parse's slides replace the deck even when it was not well formed; the warning then
    // explains what was left out.
    replaceDeck(parsed.slides);
    if (!parsed.wellFormed) {
        // A blank or whitespace-only title is shown as "Untitled Sermon".
        const QString title = sermonTitle.trimmed().isEmpty() ? QStringLiteral("Untitled Sermon")
                                                              : sermonTitle.trimmed();
        Prompts::warning(this, QStringLiteral("Slides Not Restored"),
                         QStringLiteral("The slides of the recovered sermon \"%1\" were left "
                                        "out: %2")
                             .arg(title, parsed.error));
    }
}

bool SlideBuilder::roomFor(int moreSlides, qint64 moreBytes)
{
    // Only growth is checked. A change that keeps or lowers both the count and the bytes passes
    // silently, but, for example, zero more slides with 40 more bytes is checked.
    if (moreSlides <= 0 && moreBytes <= 0)
        return true;
    // The count is tested before the size, so a deck at the slide limit gets only the count
    // message.
    if (m_slides.size() + moreSlides > SlideSideFile::kMaxSlides) {
        Prompts::information(this, QStringLiteral("Too Many Slides"),
                             QStringLiteral("A sermon holds at most 5,000 slides."));
        return false;
    }
    // The projected file size comes from the summed slide sizes and the slide count together, as
    // SlideSideFile computes it.
    const qint64 after =
        SlideSideFile::deckBytes(m_slidesBytes + moreBytes, m_slides.size() + moreSlides);
    if (after <= SlideSideFile::kMaxFileBytes)
        return true;
    Prompts::warning(this, QStringLiteral("Slides Too Large"), SlideSideFile::tooLargeReason());
    return false;
}

// ---- Slides from the AI and the manuscript ---------------------------------------

bool SlideBuilder::populateSlides(const QList<std::pair<QString, QStringList>>& slides)
{
    // Returns before any question, so an empty answer from the AI never touches the deck.
    if (slides.isEmpty())
        return false;
    // A deck that is only one untouched "New Slide" is replaced without asking.
    if (hasContent()) {
        // The slides may come from another editor's request: ask before
        // replacing a deck someone built.
        const QMessageBox::StandardButton answer = Prompts::question(
            this, QStringLiteral("Replace Slides"),
            QStringLiteral("Replace the %1 existing slide(s) with the %2 slides from the AI "
                           "assistant?")
                .arg(m_slides.size())
                .arg(slides.size()),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return false;
    }
    // The AI's answer is outside text: the deck stays within what a side
    // file may hold, so that it opens again after saving. It is cut at the
    // first slide that would pass the file's size.
    const int most = std::min<int>(slides.size(), SlideSideFile::kMaxSlides);
    QList<Slide> deck;
    qint64 bytes = 0;
    bool tooLarge = false;
    for (int i = 0; i < most; ++i) {
        Slide slide;
        slide.layout = Slide::BulletList;
        // The title and each line are cut to the side file's character limits, so a single
        // overlong line cannot keep a slide out of the file.
        slide.title = slides.at(i).first.left(SlideSideFile::kMaxTitleChars);
        for (const QString& line : slides.at(i).second)
            slide.bullets.append(line.left(SlideSideFile::kMaxLineChars));
        const qint64 slideBytes = SlideSideFile::slideBytes(slide);
        // The test includes the slide about to be added. The first slide that would pass the
        // budget ends the loop; later, smaller slides are not tried, so the deck stays a leading
        // run of the AI's order.
        if (SlideSideFile::deckBytes(bytes + slideBytes, deck.size() + 1)
            > SlideSideFile::kMaxFileBytes) {
            tooLarge = true;
            break;
        }
        bytes += slideBytes;
        deck.append(slide);
    }
    if (tooLarge) {
        const QString reason = SlideSideFile::tooLargeReason();
        // An empty deck here means the first slide alone would pass the budget.
        if (deck.isEmpty()) {
            // Not even the first slide fits: the deck stays as it was.
            Prompts::warning(
                this, QStringLiteral("Slides Too Large"),
                QStringLiteral("The AI assistant's slides were not added. %1").arg(reason));
            return false;
        }
        // replaceDeck announces nothing, so slidesChanged is emitted by hand here and below.
        replaceDeck(deck);
        emit slidesChanged();
        Prompts::warning(this, QStringLiteral("Slides Too Large"),
                         QStringLiteral("The AI assistant sent %1 slides; only the first %2 "
                                        "were added. %3")
                             .arg(slides.size())
                             .arg(deck.size())
                             .arg(reason));
        return true;
    }
    replaceDeck(deck);
    emit slidesChanged();
    // Without a size cut, fewer slides can only come from the count clamp: 6,000 sent gives most =
    // kMaxSlides and this message.
    if (slides.size() > deck.size()) {
        Prompts::information(this, QStringLiteral("Too Many Slides"),
                             QStringLiteral("The AI assistant sent %1 slides; a sermon holds at "
                                            "most 5,000 slides, so only the first 5,000 were "
                                            "added.")
                                 .arg(slides.size()));
    }
    return true;
}

void SlideBuilder::generateFromSermon()
{
    if (m_sermonText.trimmed().isEmpty()) {
        Prompts::information(this, QStringLiteral("No Sermon Text"),
                             QStringLiteral("Please write or load a sermon in the Manuscript tab "
                                            "first, then use this button to generate slides from "
                                            "it."));
        return;
    }
    // Nothing here waits for the answer: the signal is emitted and the user is told at once.
    emit requestAiSlideGeneration(m_sermonText);
    Prompts::information(this, QStringLiteral("Generating Slides"),
                         QStringLiteral("Your sermon text has been sent to the AI assistant. The "
                                        "slides will appear here automatically when the AI "
                                        "finishes generating them.\n\nYou can switch to the AI "
                                        "tab to monitor progress."));
}

// Kept for generateFromSermon, which refuses to send text that is blank after trimming.
void SlideBuilder::setSermonText(const QString& text) { m_sermonText = text; }

// ---- Verse slides ----------------------------------------------------------------

void SlideBuilder::insertVerseSlide()
{
    // The count first, before anything is asked; the size once the slide
    // is made.
    if (!roomFor(1, 0))
        return;
    BibleManager* bibles = BibleManager::instance();
    const QStringList names = bibles->getTranslationNames();
    // indexOf gives -1 when the default translation is not among the names; the dialog then starts
    // on the first name.
    const int preferred = names.indexOf(BibleManager::defaultTranslation());
    QString translationName;
    QString referenceText;
    if (!Prompts::getBibleVerse(this, names, preferred >= 0 ? preferred : 0, &translationName,
                                &referenceText))
        return;
    referenceText = referenceText.trimmed();
    // An empty reference ends the command silently, as a cancel does.
    if (referenceText.isEmpty())
        return;

    const ReferenceComponents reference = bibles->parseReference(referenceText);
    // A reference without a verse, such as "John 3", is rejected here.
    if (!reference.valid || reference.verseStart <= 0) {
        Prompts::warning(this, QStringLiteral("Invalid Reference"),
                         QStringLiteral("Please enter a specific verse reference, e.g. \"John "
                                        "3:16\" or \"Romans 8:28-30\"."));
        return;
    }

    const BibleTranslation* translation = bibles->getTranslation(translationName);
    SlideRules::VerseLookup lookup;
    if (translation)
        lookup = SlideRules::lookUpVerses(*translation, reference);
    if (!lookup.found) {
        // When no translation has the chosen name, the message falls back to that name as the user
        // chose it.
        const QString shownName = translation ? translation->name : translationName;
        Prompts::warning(this, QStringLiteral("Verse Not Found"),
                         QStringLiteral("Could not find that verse in ") + shownName
                             + QStringLiteral(". Please check the reference."));
        return;
    }

    Slide slide;
    slide.layout = Slide::ScriptureQuote;
    // The book name found by the lookup is preferred; when it is empty, the manager's name for the
    // book number is used.
    const QString bookName = lookup.bookName.isEmpty()
        ? BibleManager::getBookName(reference.bookNumber)
        : lookup.bookName;
    slide.title = SlideRules::verseTitle(bookName, reference.chapter, reference.verseStart,
                                         reference.verseEnd);
    // A chapter is far under the line limit; the cut only guards the file.
    slide.bullets = QStringList{lookup.text.left(SlideSideFile::kMaxLineChars)};
    const qint64 bytes = SlideSideFile::slideBytes(slide);
    // The second check uses the slide's real size. It tests the count again too, since roomFor
    // counts the new slide whenever moreSlides is positive.
    if (!roomFor(1, bytes))
        return;
    // The slide goes after the current one, or at the end without one: with slide 2 current it
    // lands at 3.
    const int at = hasCurrentSlide() ? m_currentIndex + 1 : m_slides.size();
    m_slides.insert(at, slide);
    m_slidesBytes += bytes;
    updateThumbnailList();
    // Selected only after the thumbnail list is rebuilt, so that the new row exists.
    selectRow(at);
    emit slidesChanged();
}
