#pragma once

#include <QDateTime>
#include <QDialog>
#include <QJsonObject>
#include <QList>
#include <QStringList>

class QFontMetrics;
class QListWidget;
class QPushButton;
class RecoveryRowDelegate;

// "Recover Unsaved Work": the sermons a crashed session left behind, each a
// checkable row (ticked at first), and the user's choice among "Recover
// Selected", "Decide Later" and "Discard All". Any of the three buttons
// accepts the dialog; closing it otherwise (Escape, the title bar) leaves the
// choice at "Decide Later".
class RecoveryDialog : public QDialog
{
    Q_OBJECT
public:
    enum class Choice { RecoverSelected, DecideLater, DiscardAll };

    struct Row {
        QString text; // shown whole when it fits; the row's tooltip always
        QString snapshotPath;
        // The parts of a leftover's row: title and file name are shortened
        // in the middle when the row is too wide, the time never. Empty for
        // a row of plain text, which is cut at its end.
        QString title = {};
        QString file = {};
        QString time = {};
        // A snapshot that recovers as a copy: the file's time, shown as
        // "older than the file saved %4", or with `changedElsewhere` as
        // "the file was changed elsewhere %4". Ticked all the same: a copy
        // loses nothing.
        QString fileSaved = {};
        bool changedElsewhere = false;
        bool checked = true;
    };

    // theme: the window's theme code, which the grey note follows.
    explicit RecoveryDialog(const QList<Row>& rows, QWidget* parent = nullptr, int theme = 1);

    // The row of one leftover: "%1  (%2, last autosaved %3)" with the trimmed
    // title or "Untitled Sermon", the file name of "filePath" or "never
    // saved", and the time in the locale's short format or "unknown time".
    static QString rowText(const QJsonObject& sermon, const QDateTime& savedAt);
    // The row of a leftover with its parts; `fileSaved` valid when the
    // snapshot recovers as a copy: "%1  (%2, last autosaved %3, older than
    // the file saved %4)", or with `changedElsewhere` "%1  (%2, last
    // autosaved %3, the file was changed elsewhere %4)".
    static Row row(const QJsonObject& sermon, const QDateTime& savedAt, const QString& snapshotPath,
                   const QDateTime& fileSaved = QDateTime(), bool changedElsewhere = false);
    // The row's text as it fits `width` pixels in that font: title and file
    // name elided in the middle, the larger first, so that the time shows
    // whole.
    static QString fitRow(const Row& row, const QFontMetrics& metrics, int width);

    // The text the list draws for a row at its present width.
    QString shownText(int row) const;

    Choice choice() const { return m_choice; }
    // The snapshot paths of the ticked rows, top to bottom.
    QStringList checkedPaths() const;

    QListWidget* list() const { return m_list; }
    QPushButton* button(Choice choice) const;

private:
    void choose(Choice choice);

    QListWidget* m_list = nullptr;
    RecoveryRowDelegate* m_delegate = nullptr;
    QPushButton* m_recoverButton = nullptr;
    QPushButton* m_laterButton = nullptr;
    QPushButton* m_discardButton = nullptr;
    Choice m_choice = Choice::DecideLater;
};
