#pragma once

#include <QDialog>

class QCheckBox;
class QDialogButtonBox;
class QLineEdit;
class QPushButton;

// Shows a new account's recovery key once: the key to copy or save to a
// file, and OK only after the user has ticked that the key is kept
// somewhere safe. The key lives in the field alone and is cleared when the
// dialog closes.
class RecoveryKeyDialog : public QDialog
{
    Q_OBJECT
public:
    // theme: the settings page's theme code, whose surface and text the
    // dialog takes.
    RecoveryKeyDialog(const QString& key, const QString& email, QWidget* parent = nullptr,
                      int theme = 1);
    ~RecoveryKeyDialog() override;

    // Asks for a file name and writes the key file there; a file that could
    // not be written is said so.
    void saveToFile();
    // Empties the key field.
    void clearKey();

    QLineEdit* keyField() const { return m_keyField; }
    QPushButton* copyButton() const { return m_copyButton; }
    QPushButton* saveButton() const { return m_saveButton; }
    QCheckBox* savedBox() const { return m_savedBox; }
    QPushButton* okButton() const;

public slots:
    void done(int result) override;
    // Only the ticked box lets the dialog go: Escape would otherwise close it
    // before the key was kept.
    void reject() override;

private:
    QString m_email;
    QLineEdit* m_keyField = nullptr;
    QPushButton* m_copyButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    QCheckBox* m_savedBox = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
};
