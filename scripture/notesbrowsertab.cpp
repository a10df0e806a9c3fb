#include "notesbrowsertab.h"

#include "core/palette.h"
#include "core/viewbound.h"
#include "scripture/notelisting.h"
#include "scripture/notemanager.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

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
    m_noteList->setObjectName(QStringLiteral("noteList"));
    layout->addWidget(m_noteList, 1);

    connect(m_filterEdit, &QLineEdit::textChanged, this, &NotesBrowserTab::onSearchChanged);
    connect(m_noteList, &QListWidget::itemActivated, this, &NotesBrowserTab::onItemActivated);
    // A note written in a reader, or a notes file brought in by sync, shows
    // here without asking; a burst of saves (typing a chapter note) rebuilds
    // the list once.
    connect(NoteManager::instance(), &NoteManager::notesChanged, this,
            &NotesBrowserTab::scheduleRefresh);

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

    m_noteList->clear();
    const QList<UserNote> notes =
        NoteListing::shown(NoteManager::instance()->allNotes(), filter.trimmed());
    QListWidgetItem* restored = nullptr;
    for (const UserNote& note : notes) {
        // Notes arrive by sync: the label is one bounded line, the tooltip
        // the note's start, escaped with its line breaks kept.
        auto* item = new QListWidgetItem(QStringLiteral("%1\n%2").arg(
            ViewBound::line(NoteListing::referenceLabel(note)), NoteListing::preview(note.text)));
        item->setData(BookRole, note.book);
        item->setData(ChapterRole, note.chapter);
        item->setData(VerseRole, note.verse);
        item->setToolTip(ViewBound::toolTip(note.text));
        m_noteList->addItem(item);
        if (!currentKey.isEmpty()
            && NoteManager::key(note.book, note.chapter, note.verse) == currentKey)
            restored = item;
    }
    if (restored)
        m_noteList->setCurrentItem(restored);
    m_noteList->verticalScrollBar()->setValue(scroll);
    m_countLabel->setText(NoteListing::countText(static_cast<int>(notes.size())));
}

void NotesBrowserTab::onItemActivated(QListWidgetItem* item)
{
    if (!item)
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
