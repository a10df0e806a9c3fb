#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

// The modal browser of the sermon library: search, the sermons whose files
// exist (newest save first), Open, Remove from Library and Cancel. It never
// opens a file itself; the caller loads selectedFilePath() when it is
// accepted.
class SermonLibraryDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SermonLibraryDialog(QWidget* parent = nullptr);

    // The sermon chosen with Open or by activating an item; empty otherwise.
    QString selectedFilePath() const { return m_selectedPath; }

    // "1 sermon", "%1 sermons"
    static QString countText(int count);

private slots:
    void onSearchChanged(const QString& text);
    void onItemActivated(QListWidgetItem* item);
    void onOpenClicked();
    void onRemoveClicked();

private:
    void populateList(const QString& filter);

    QLineEdit* m_searchEdit = nullptr;
    QLabel* m_countLabel = nullptr;
    QListWidget* m_list = nullptr;
    QPushButton* m_removeButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_openButton = nullptr;
    QString m_selectedPath;
};
