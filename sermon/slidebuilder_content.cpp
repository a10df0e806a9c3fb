// The deck as the sermon keeps it (the side file and its text), and slides
// made from verses, the manuscript and the AI.
#include "slidebuilder.h"

#include "core/corruptfiles.h"
#include "core/prompts.h"
#include "scripture/biblemanager.h"
#include "sermon/sliderules.h"
#include "sermon/slidesidefile.h"

#include <QDebug>
#include <QFileInfo>

// ---- The side file ------------------------------------------------------------

QString SlideBuilder::serializeSlides() const { return SlideSideFile::serialize(m_slides); }

void SlideBuilder::loadSlidesFromJson(const QString& text)
{
    replaceDeck(SlideSideFile::parse(text).slides);
}

bool SlideBuilder::hasContent() const { return SlideSideFile::hasContent(m_slides); }

void SlideBuilder::resetToBlank() { replaceDeck({}); }

void SlideBuilder::openSideFile(const QString& sermonPath)
{
    const QString sidePath = SlideSideFile::pathBeside(sermonPath);
    const SlideSideFile::ReadResult result = SlideSideFile::read(sidePath);
    m_unreadableSideFile.clear();
    switch (result.status) {
    case SlideSideFile::ReadResult::Read:
        replaceDeck(result.slides);
        break;
    case SlideSideFile::ReadResult::Unreadable:
        m_unreadableSideFile = QFileInfo(sidePath).absoluteFilePath();
        qWarning() << "The slide file" << sidePath
                   << "cannot be read and is kept as it is:" << result.error;
        resetToBlank();
        break;
    case SlideSideFile::ReadResult::Missing:
        resetToBlank();
        break;
    }
}

bool SlideBuilder::saveSideFile(const QString& sermonPath, QString* error)
{
    const QString sidePath = SlideSideFile::pathBeside(sermonPath);
    // Remembered from the open, or found so now (after a restored snapshot,
    // say, nothing was opened): either way the file is nobody's to delete.
    const bool unreadable = (!m_unreadableSideFile.isEmpty()
                             && QFileInfo(sidePath).absoluteFilePath() == m_unreadableSideFile)
        || SlideSideFile::read(sidePath).status == SlideSideFile::ReadResult::Unreadable;
    if (!hasContent()) {
        if (unreadable) {
            qWarning()
                << "The slide file" << sidePath
                << "cannot be read; it is kept, not deleted, though the sermon has no slides.";
            return true;
        }
        return SlideSideFile::remove(sidePath, error);
    }
    if (unreadable) {
        // The new deck replaces a file nobody could read: keep a copy of it.
        QString copy;
        if (!setAsideCorruptFile(sidePath, &copy)) {
            if (error)
                *error = QStringLiteral("The unreadable slide file could not be copied aside "
                                        "before it was replaced.");
            return false;
        }
    }
    if (!SlideSideFile::write(sidePath, serializeSlides(), error))
        return false;
    if (unreadable)
        m_unreadableSideFile.clear();
    return true;
}

// ---- Slides from the AI and the manuscript ---------------------------------------

void SlideBuilder::populateSlides(const QList<std::pair<QString, QStringList>>& slides)
{
    if (slides.isEmpty())
        return;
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
            return;
    }
    QList<Slide> deck;
    deck.reserve(slides.size());
    for (const auto& pair : slides) {
        Slide slide;
        slide.layout = Slide::BulletList;
        slide.title = pair.first;
        slide.bullets = pair.second;
        deck.append(slide);
    }
    replaceDeck(deck);
    emit slidesChanged();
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
    emit requestAiSlideGeneration(m_sermonText);
    Prompts::information(this, QStringLiteral("Generating Slides"),
                         QStringLiteral("Your sermon text has been sent to the AI assistant. The "
                                        "slides will appear here automatically when the AI "
                                        "finishes generating them.\n\nYou can switch to the AI "
                                        "tab to monitor progress."));
}

void SlideBuilder::setSermonText(const QString& text) { m_sermonText = text; }

// ---- Verse slides ----------------------------------------------------------------

void SlideBuilder::insertVerseSlide()
{
    BibleManager* bibles = BibleManager::instance();
    const QStringList names = bibles->getTranslationNames();
    const int preferred = names.indexOf(BibleManager::defaultTranslation());
    QString translationName;
    QString referenceText;
    if (!Prompts::getBibleVerse(this, names, preferred >= 0 ? preferred : 0, &translationName,
                                &referenceText))
        return;
    referenceText = referenceText.trimmed();
    if (referenceText.isEmpty())
        return;

    const ReferenceComponents reference = bibles->parseReference(referenceText);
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
        const QString shownName = translation ? translation->name : translationName;
        Prompts::warning(this, QStringLiteral("Verse Not Found"),
                         QStringLiteral("Could not find that verse in ") + shownName
                             + QStringLiteral(". Please check the reference."));
        return;
    }

    Slide slide;
    slide.layout = Slide::ScriptureQuote;
    const QString bookName = lookup.bookName.isEmpty()
        ? BibleManager::getBookName(reference.bookNumber)
        : lookup.bookName;
    slide.title = SlideRules::verseTitle(bookName, reference.chapter, reference.verseStart,
                                         reference.verseEnd);
    slide.bullets = QStringList{lookup.text};
    const int at = hasCurrentSlide() ? m_currentIndex + 1 : m_slides.size();
    m_slides.insert(at, slide);
    updateThumbnailList();
    selectRow(at);
    emit slidesChanged();
}
