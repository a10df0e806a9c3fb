#pragma once

#include "planning/eventmanager.h"

#include <QDate>
#include <QDialog>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QTextEdit;

// Edits one calendar event, new (empty id) or stored. The caller runs it with
// exec() and stores result() after an accepted run; nothing is validated here.
class EventDialog : public QDialog
{
    Q_OBJECT
public:
    // `date` is shown when the event has no valid date of its own.
    EventDialog(QWidget* parent, const CalendarEvent& event, const QDate& date);

    // The edited event: its id as given, texts trimmed except the notes, the
    // date as yyyy-MM-dd.
    CalendarEvent result() const;

private:
    QString m_id;
    QLineEdit* m_titleEdit = nullptr;
    QComboBox* m_typeCombo = nullptr;
    QLineEdit* m_personEdit = nullptr;
    QDateEdit* m_dateEdit = nullptr;
    QLineEdit* m_timeEdit = nullptr;
    QTextEdit* m_notesEdit = nullptr;
};
