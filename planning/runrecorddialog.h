#pragma once

#include <QDialog>
#include <QPointer>
#include <QWidget>

// Runs a record dialog (EventDialog, PrayerRequestDialog) modally, deletes it
// and gives its result when it was accepted. False also when the owner went
// away while the dialog was open.
template <typename Dialog, typename Record>
bool runRecordDialog(Dialog* dialog, QWidget* owner, Record* result)
{
    const QPointer<Dialog> dialogAlive(dialog);
    const QPointer<QWidget> ownerAlive(owner);
    const int answer = dialog->exec();
    if (!ownerAlive || !dialogAlive)
        return false;
    *result = dialog->result();
    delete dialog;
    return answer == QDialog::Accepted;
}
