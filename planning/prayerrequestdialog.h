#pragma once

#include "planning/caremanager.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QTextEdit;

// Edits one prayer request, new (empty id) or stored. The caller runs it with
// exec() and stores result() after an accepted run; nothing is validated here.
class PrayerRequestDialog : public QDialog
{
    Q_OBJECT
public:
    PrayerRequestDialog(QWidget* parent, const PrayerRequest& request);

    // The edited request: id and dateAdded as given, person and request
    // trimmed, status Active or Answered, notes as typed.
    PrayerRequest result() const;

private:
    QString m_id;
    QString m_dateAdded;
    QLineEdit* m_personEdit = nullptr;
    QTextEdit* m_requestEdit = nullptr;
    QComboBox* m_statusCombo = nullptr;
    QTextEdit* m_notesEdit = nullptr;
};
