// The Bible pane beside the manuscript and the inner tabs (manuscript,
// slides, preparation sheets).
#include "sermonbuilder.h"

#include "core/prompts.h"
#include "scripture/biblemanager.h"
#include "scripture/biblereader.h"
#include "sermon/manuscriptedit.h"
#include "sermon/sermondata.h"
#include "sermon/sermonfile.h"
#include "sermon/slidebuilder.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

// The pane is a row of three choosers above a reader that takes all remaining height. The chapter
// chooser stays empty until navigateBiblePane fills it for a translation and book.
void SermonBuilder::buildBiblePane()
{
    auto* layout = new QVBoxLayout(m_biblePane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* choosers = new QWidget(m_biblePane);
    // applyTheme looks this widget up by this name to style its drop-down lists.
    choosers->setObjectName(QStringLiteral("paneChoosers"));
    auto* row = new QHBoxLayout(choosers);
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(6);
    m_paneTranslationCombo = new QComboBox(choosers);
    m_paneTranslationCombo->setObjectName(QStringLiteral("paneTranslationCombo"));
    m_paneTranslationCombo->setAccessibleName(QStringLiteral("Translation"));
    m_paneTranslationCombo->addItems(BibleManager::instance()->getTranslationNames());
    m_paneBookCombo = new QComboBox(choosers);
    m_paneBookCombo->setObjectName(QStringLiteral("paneBookCombo"));
    m_paneBookCombo->setAccessibleName(QStringLiteral("Book"));
    m_paneBookCombo->addItems(BibleManager::getAllBookNames());
    m_paneChapterCombo = new QComboBox(choosers);
    m_paneChapterCombo->setObjectName(QStringLiteral("paneChapterCombo"));
    m_paneChapterCombo->setAccessibleName(QStringLiteral("Chapter"));
    row->addWidget(m_paneTranslationCombo, 2);
    row->addWidget(m_paneBookCombo, 2);
    // Stretch factors 2, 2 and 1 give translation and book twice the chapter chooser's width.
    row->addWidget(m_paneChapterCombo, 1);
    layout->addWidget(choosers);

    m_paneReader = new BibleReader(m_biblePane);
    m_paneReader->setObjectName(QStringLiteral("paneReader"));
    layout->addWidget(m_paneReader, 1);
}

void SermonBuilder::connectBiblePane()
{
    // A new translation keeps the reader's book and chapter; an empty text, as when the list is
    // cleared, is ignored.
    connect(m_paneTranslationCombo, &QComboBox::currentTextChanged, this,
            [this](const QString& translation) {
                if (!translation.isEmpty())
                    navigateBiblePane(translation, m_paneReader->book(), m_paneReader->chapter());
            });
    // The book list is in book order, so index 0 is book 1. A new book always opens at chapter 1;
    // index -1 (empty list) is ignored.
    connect(m_paneBookCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            navigateBiblePane(m_paneReader->translation(), index + 1, 1);
    });
    // Chapter entries are plain numbers; text that does not parse, such as the empty text while
    // the list is rebuilt, is ignored.
    connect(m_paneChapterCombo, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        bool ok = false;
        const int chapter = text.toInt(&ok);
        if (ok)
            navigateBiblePane(m_paneReader->translation(), m_paneReader->book(), chapter);
    });
    connect(m_paneReader, &BibleReader::navigateRequested, this, [this](int delta) {
        // No move into another book from here.
        const int chapter = m_paneReader->chapter() + delta;
        if (chapter > 0)
            navigateBiblePane(m_paneReader->translation(), m_paneReader->book(), chapter);
    });
    // A verse picked in the reader goes into the manuscript through insertText.
    connect(m_paneReader, &BibleReader::verseSelected, this, &SermonBuilder::insertText);
}

// The reader is moved first, and then the choosers are set to match. Because their signals are
// blocked until this method returns, setting them cannot re-enter navigation.
void SermonBuilder::navigateBiblePane(const QString& translation, int book, int chapter)
{
    m_paneReader->displayChapter(translation, book, chapter, QString());

    // The choosers follow without running their own handlers.
    const QSignalBlocker translationBlocker(m_paneTranslationCombo);
    const QSignalBlocker bookBlocker(m_paneBookCombo);
    const QSignalBlocker chapterBlocker(m_paneChapterCombo);

    // An exact, case-sensitive match only; an unknown translation leaves the chooser where it was.
    const int translationIndex = m_paneTranslationCombo->findText(translation, Qt::MatchExactly
                                                                                   | Qt::MatchCaseSensitive);
    if (translationIndex >= 0)
        m_paneTranslationCombo->setCurrentIndex(translationIndex);
    if (book >= 1 && book <= m_paneBookCombo->count())
        m_paneBookCombo->setCurrentIndex(book - 1);

    // The chapter count comes from the translation's record for that book number. If the
    // translation or the book is not found, it stays 1; a book with no chapters still gives 1.
    int chapterCount = 1;
    if (const BibleTranslation* record = BibleManager::instance()->getTranslation(translation)) {
        for (const Book& candidate : record->books) {
            if (candidate.number == book) {
                chapterCount = qMax(1, int(candidate.chapters.size()));
                break;
            }
        }
    }
    // The list is rebuilt on every move. For a book of 150 chapters and chapter 23, entries 1 to
    // 150 are added and index 22 is selected. A chapter out of range leaves the list on its first
    // entry, which the first addItem selects.
    m_paneChapterCombo->clear();
    for (int n = 1; n <= chapterCount; ++n)
        m_paneChapterCombo->addItem(QString::number(n));
    if (chapter >= 1 && chapter <= chapterCount)
        m_paneChapterCombo->setCurrentIndex(chapter - 1);
}

void SermonBuilder::setBibleContext(const QString& translation, int book, int chapter)
{
    // Empty translations and non-positive book or chapter numbers are dropped before anything
    // moves.
    if (translation.isEmpty() || book <= 0 || chapter <= 0)
        return;
    navigateBiblePane(translation, book, chapter);
}

void SermonBuilder::onToggleBiblePane(bool checked)
{
    m_biblePane->setVisible(checked);
    // Showing the pane asks for a context, so that a listener can call setBibleContext with a
    // passage to display.
    if (checked)
        emit bibleContextRequested();
}

void SermonBuilder::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Sizes taken while the builder was never shown (before its styles
    // applied) can leave a second row the width does not need: once the
    // first layout has settled, the rows are laid out afresh.
    if (!m_shownOnce) {
        m_shownOnce = true;
        // A zero-time single shot runs once control returns to the event loop, after the first
        // layout; m_shownOnce keeps it to the first show.
        QTimer::singleShot(0, this, [this] {
            // -1 discards the earlier split, so the rows are worked out from scratch rather than
            // from the stale one.
            m_toolBarSplit = -1;
            wrapToolBar();
        });
    }
    // Repeated on every show, as after every tab added, so tab 0 never offers a close button.
    hideManuscriptCloseButton();
    if (m_biblePaneAction->isChecked())
        emit bibleContextRequested();
}

void SermonBuilder::hideManuscriptCloseButton()
{
    QTabBar* bar = m_innerTabs->tabBar();
    // Both sides are cleared because the close button may sit on either side of a tab.
    bar->setTabButton(0, QTabBar::LeftSide, nullptr);
    bar->setTabButton(0, QTabBar::RightSide, nullptr);
}

void SermonBuilder::onInnerTabCloseRequested(int index)
{
    // The manuscript never closes.
    if (index <= 0)
        return;
    // A topical or textual sheet dies with its tab, and its values with it:
    // they are part of the sermon, so that is asked and counts as an edit.
    auto* sheet = qobject_cast<SermonPrep*>(m_innerTabs->widget(index));
    // The primary sheet is only hidden when closed, and the slide editor is not a sheet, so
    // neither prompts. An empty topical or textual sheet closes without asking.
    const bool losesValues = sheet && sheet != m_primaryPrep && sheet->hasContent();
    if (losesValues) {
        const auto answer = Prompts::question(
            this, QStringLiteral("Close Preparation Sheet"),
            QStringLiteral("Close this sheet? What you typed in it will be lost."),
            QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
        // Cancel is the default button; anything but Yes keeps the tab.
        if (answer != QMessageBox::Yes)
            return;
    }
    removeInnerTab(index);
    if (losesValues)
        markEdited();
}

void SermonBuilder::removeInnerTab(int index)
{
    // removeTab does not delete the page, so its fate is decided here.
    QWidget* page = m_innerTabs->widget(index);
    m_innerTabs->removeTab(index);
    if (page == m_primaryPrep || page == m_slideEditor) {
        // Both live as long as the editor: the slides are still saved and
        // still receive AI slides, the sheet keeps what was typed.
        page->setParent(this);
        // Reparented to the builder and hidden, the page stays alive but off screen;
        // openExpositoryPrep shows the sheet again when it returns to a tab.
        page->hide();
    } else if (page) {
        // Deleted later rather than at once, so signals already under way from the sheet can
        // finish.
        page->deleteLater();
    }
}

void SermonBuilder::onInnerTabChanged(int index)
{
    // The slides get the manuscript's plain text each time their tab becomes current.
    if (m_innerTabs->widget(index) == m_slideEditor)
        m_slideEditor->setSermonText(m_manuscriptEdit->toPlainText());
}

SermonPrep* SermonBuilder::newPrepSheet(SermonPrep::PrepType type)
{
    // A new sheet is themed at once: applyTheme returns early while the code is unchanged, so it
    // would not reach a sheet made after it ran.
    auto* prep = new SermonPrep(type, this);
    prep->applyTheme(m_themeCode);
    connect(prep, &SermonPrep::sendToManuscriptRequested, this,
            &SermonBuilder::handlePrepManuscriptSend);
    // What the sheets may take in is counted with every field of the sermon.
    prep->setTextInUse([this] {
        SermonData data = metadata();
        data.prep = prepData();
        return SermonFile::measureMember(SermonFile::dataMember(data)).fieldChars;
    });
    // Sheets are saved with the sermon: typing in one is an edit of it.
    connect(prep, &SermonPrep::edited, this, [this] {
        // Edits made while m_filling is set are not counted as edits.
        if (!m_filling)
            markEdited();
    });
    return prep;
}

void SermonBuilder::openExpositoryPrep()
{
    // sermonPrep() hands back the primary sheet. If it is not in a tab, because it was never added
    // or was closed, it is added and shown again, since closing hid it.
    SermonPrep* prep = sermonPrep();
    const int index = m_innerTabs->indexOf(prep);
    if (index >= 0) {
        m_innerTabs->setCurrentIndex(index);
    } else {
        m_innerTabs->addTab(prep, QStringLiteral("Expository Prep"));
        prep->show();
        m_innerTabs->setCurrentWidget(prep);
    }
    hideManuscriptCloseButton();
}

void SermonBuilder::showPrepSheet()
{
    openExpositoryPrep();
}

void SermonBuilder::openTopicalPrep()
{
    openPrepTab(SermonPrep::Topical, QStringLiteral("Topical Prep"));
}

void SermonBuilder::openTextualPrep()
{
    openPrepTab(SermonPrep::Textual, QStringLiteral("Textual Prep"));
}

// Tabs are matched by title, so each title gets at most one tab; an existing tab is made current
// and its sheet returned without being rebuilt.
SermonPrep* SermonBuilder::openPrepTab(SermonPrep::PrepType type, const QString& title)
{
    for (int i = 0; i < m_innerTabs->count(); ++i) {
        if (m_innerTabs->tabText(i) == title) {
            m_innerTabs->setCurrentIndex(i);
            return qobject_cast<SermonPrep*>(m_innerTabs->widget(i));
        }
    }
    SermonPrep* prep = newPrepSheet(type);
    m_innerTabs->addTab(prep, title);
    m_innerTabs->setCurrentWidget(prep);
    hideManuscriptCloseButton();
    return prep;
}

QMap<QString, QMap<QString, QString>> SermonBuilder::prepData() const
{
    // The kind names are indexed by PrepType, so a sheet's type picks its key.
    const QStringList kinds = SermonData::prepKinds();
    QMap<QString, QMap<QString, QString>> data;
    // The primary sheet is saved even while its tab is closed; sheets with no filled values are
    // left out of the map.
    if (m_primaryPrep) {
        const QMap<QString, QString> values = m_primaryPrep->filledValues();
        if (!values.isEmpty())
            data.insert(kinds.value(SermonPrep::Expository), values);
    }
    for (int i = 0; i < m_innerTabs->count(); ++i) {
        auto* sheet = qobject_cast<SermonPrep*>(m_innerTabs->widget(i));
        if (!sheet || sheet == m_primaryPrep)
            continue;
        const QMap<QString, QString> values = sheet->filledValues();
        const QString kind = kinds.value(sheet->prepType());
        if (!values.isEmpty() && !kind.isEmpty())
            data.insert(kind, values);
    }
    return data;
}

void SermonBuilder::applyPrep(const QMap<QString, QMap<QString, QString>>& prep)
{
    QWidget* current = m_innerTabs->currentWidget();
    // Walked backwards so that removing a tab does not shift the ones still to visit. Index 0, the
    // manuscript, is never touched.
    for (int i = m_innerTabs->count() - 1; i > 0; --i) {
        auto* sheet = qobject_cast<SermonPrep*>(m_innerTabs->widget(i));
        if (sheet && sheet != m_primaryPrep)
            removeInnerTab(i);
    }
    const QStringList kinds = SermonData::prepKinds();
    const QString expository = kinds.value(SermonPrep::Expository);
    // The primary sheet is built only when there is something to show in it.
    if (m_primaryPrep || prep.contains(expository)) {
        // Cleared first so fields absent from the new data do not keep old values. With no
        // expository entry, value() gives an empty map and the sheet simply ends up cleared.
        sermonPrep()->clearFields();
        sermonPrep()->updateFields(prep.value(expository));
    }
    const struct {
        SermonPrep::PrepType type;
        const char* title;
    } others[] = {{SermonPrep::Topical, "Topical Prep"}, {SermonPrep::Textual, "Textual Prep"}};
    // A topical or textual tab is opened only for a kind with values; opening it makes it current.
    for (const auto& other : others) {
        const QMap<QString, QString> values = prep.value(kinds.value(other.type));
        if (!values.isEmpty())
            openPrepTab(other.type, QLatin1String(other.title))->updateFields(values);
    }
    // The tab that was current before is restored if it still exists; otherwise the manuscript is
    // shown.
    const int index = m_innerTabs->indexOf(current);
    m_innerTabs->setCurrentIndex(index >= 0 ? index : 0);
}

void SermonBuilder::handlePrepManuscriptSend(const QString& html)
{
    QTextCursor cursor(m_manuscriptEdit->document());
    const ManuscriptEdit::Arrival arrival =
        m_manuscriptEdit->prepare(html, true, BoundedHtml::OwnMarkup, cursor, true);
    // The size check runs before the document is touched, so content that does not fit is refused
    // with a warning and the manuscript stays as it was.
    if (!arrival.fits()) {
        m_manuscriptEdit->warnTooLarge(arrival.refusal);
        return;
    }
    // One edit block: Undo brings the earlier manuscript back whole. The
    // sheet stays open with its values, so an Undo never leaves the text in
    // neither place.
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    // The block and character formats are reset after the old text is removed, so no leftover
    // formatting carries into the sent text.
    cursor.setBlockFormat(QTextBlockFormat());
    cursor.setCharFormat(QTextCharFormat());
    ManuscriptEdit::insert(cursor, arrival);
    cursor.endEditBlock();
    // The manuscript tab is shown so the replaced text is in view.
    m_innerTabs->setCurrentIndex(0);
}
