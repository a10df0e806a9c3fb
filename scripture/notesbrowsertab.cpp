#include "notesbrowsertab.h"

#include "core/palette.h"
#include "core/viewbound.h"
#include "core/viewtext.h"
#include "scripture/notelisting.h"
#include "scripture/notemanager.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

NotesBrowserTab::NotesBrowserTab(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(10);

    m_titleLabel = new QLabel(QStringLiteral("My Notes"), this);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_titleLabel->setStyleSheet(Palette::fill(
        QStringLiteral("font-size: 22px; font-weight: bold; color: {NotesTitle};"), 1));
    layout->addWidget(m_titleLabel);

    m_filterEdit = new QLineEdit(this);
    m_filterEdit->setObjectName(QStringLiteral("filterEdit"));
    m_filterEdit->setPlaceholderText(QStringLiteral("Search your notes..."));
    layout->addWidget(m_filterEdit);

    m_countLabel = new QLabel(this);
    m_countLabel->setObjectName(QStringLiteral("countLabel"));
    layout->addWidget(m_countLabel);

    m_noteList = new QListWidget(this);
    m_noteList->setAccessibleName(QStringLiteral("Notes"));
    m_noteList->setObjectName(QStringLiteral("noteList"));
    // Every row carries one size hint: no row is measured on its own.
    m_noteList->setUniformItemSizes(true);
    layout->addWidget(m_noteList, 1);

    connect(m_filterEdit, &QLineEdit::textChanged, this, &NotesBrowserTab::onSearchChanged);
    connect(m_noteList, &QListWidget::itemActivated, this, &NotesBrowserTab::onItemActivated);
    // A note written in a reader, or a notes file brought in by sync, shows
    // here without asking; a burst of saves (typing a chapter note) rebuilds
    // the list once.
    connect(NoteManager::instance(), &NoteManager::notesChanged, this, [this] {
        m_sortedStale = true;
        scheduleRefresh();
    });

    applyTheme(1);
    fill(QString());
}

void NotesBrowserTab::refresh()
{
    m_refreshPending = false;
    fill(m_filterEdit->text());
}

void NotesBrowserTab::scheduleRefresh()
{
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QTimer::singleShot(0, this, [this] {
        if (m_refreshPending)
            refresh();
    });
}

void NotesBrowserTab::onSearchChanged(const QString& text) { fill(text); }

void NotesBrowserTab::fill(const QString& filter)
{
    // The entry the user was on stays selected, and the list where it was,
    // when the same notes are filled again.
    QString currentKey;
    if (QListWidgetItem* current = m_noteList->currentItem())
        currentKey =
            NoteManager::key(current->data(BookRole).toString(), current->data(ChapterRole).toInt(),
                             current->data(VerseRole).toInt());
    const int scroll = m_noteList->verticalScrollBar()->value();

    if (m_sortedStale) {
        const QList<UserNote> notes = NoteListing::sorted(NoteManager::instance()->allNotes());
        m_sorted.clear();
        m_sorted.reserve(notes.size());
        for (const UserNote& note : notes)
            m_sorted.append({note, NoteListing::referenceLabel(note)});
        m_sortedStale = false;
        m_lastValid = false;
    }

    // A filter that only grew matches a part of what it matched before.
    const QString wanted = filter.trimmed();
    const bool narrowed = m_lastValid && !m_lastFilter.isEmpty()
        && wanted.contains(m_lastFilter, Qt::CaseInsensitive);
    QList<qsizetype> matches =
        ViewBound::matching(m_sorted.size(), m_lastMatches, narrowed, [&](qsizetype i) {
            const Entry& entry = m_sorted.at(i);
            return wanted.isEmpty() || entry.note.text.contains(wanted, Qt::CaseInsensitive)
                || entry.label.contains(wanted, Qt::CaseInsensitive);
        });

    m_noteList->setUpdatesEnabled(false);
    m_noteList->clear();
    // Measured once a fill: the style sheet (and so the height) follows
    // the theme.
    const QSize rowSize = ViewText::rowHint(m_noteList);
    QListWidgetItem* restored = nullptr;
    const qsizetype rows = std::min<qsizetype>(matches.size(), NoteListing::kMaxNoteRows);
    for (qsizetype row = 0; row < rows; ++row) {
        const Entry& entry = m_sorted.at(matches.at(row));
        const UserNote& note = entry.note;
        // Notes arrive by sync: the label is one bounded line, the tooltip
        // the note's start, escaped with its line breaks kept.
        auto* item = new QListWidgetItem(QStringLiteral("%1\n%2").arg(
            ViewBound::line(entry.label), NoteListing::preview(note.text)));
        item->setData(BookRole, note.book);
        item->setData(ChapterRole, note.chapter);
        item->setData(VerseRole, note.verse);
        item->setToolTip(ViewBound::toolTip(note.text));
        item->setSizeHint(rowSize);
        m_noteList->addItem(item);
        if (!currentKey.isEmpty()
            && NoteManager::key(note.book, note.chapter, note.verse) == currentKey)
            restored = item;
    }
    if (matches.size() > rows) {
        // Says how many more match; it opens nothing and cannot be selected.
        auto* more = new QListWidgetItem(ViewBound::moreRows(matches.size() - rows));
        more->setFlags(Qt::NoItemFlags);
        more->setSizeHint(rowSize);
        m_noteList->addItem(more);
    }
    m_noteList->setUpdatesEnabled(true);
    m_lastFilter = wanted;
    m_lastMatches = std::move(matches);
    m_lastValid = true;
    if (restored)
        m_noteList->setCurrentItem(restored);
    m_noteList->verticalScrollBar()->setValue(scroll);
    m_countLabel->setText(NoteListing::countText(static_cast<int>(m_lastMatches.size())));
}

void NotesBrowserTab::onItemActivated(QListWidgetItem* item)
{
    // The last row of a list cut short names no note.
    if (!item || !item->data(BookRole).isValid())
        return;
    emit jumpToReferenceRequested(item->data(BookRole).toString(), item->data(ChapterRole).toInt(),
                                  item->data(VerseRole).toInt());
}

void NotesBrowserTab::applyTheme(int code)
{
    m_theme = code;
    setStyleSheet(Palette::fill(QStringLiteral("background-color: {NotesBackground};"), code));
    m_countLabel->setStyleSheet(
        Palette::fill(QStringLiteral("color: {NotesCountText}; font-size: 11px;"), code));
    m_filterEdit->setStyleSheet(Palette::fill(
        QStringLiteral("QLineEdit { background-color: {NotesFieldBackground}; color: {NotesText}; "
                       "border: 1px solid {NotesBorder}; padding: 8px; border-radius: 4px; "
                       "font-size: 14px; }"),
        code));
    m_noteList->setStyleSheet(Palette::fill(
        QStringLiteral(
            "QListWidget { background-color: {NotesListBackground}; color: {NotesText}; "
            "border: 1px solid {NotesBorder}; font-size: 13px; }"
            "QListWidget::item { padding: 10px; border-bottom: 1px solid {NotesBorder}; }"
            "QListWidget::item:selected { background-color: {NotesSelected}; color: {NotesText}; }"),
        code));
}
