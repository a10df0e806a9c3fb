#pragma once

#include <QDialog>

class QCheckBox;
class QCloseEvent;
class QPushButton;

// The donation page: the support prompt's "Give" and the About box's link.
inline constexpr char kDonationUrl[] = "https://ko-fi.com/quillory";

// The start-up prompt asking for community support. Shown while the synced
// setting "showStartupDonationDialog" allows it; leaving it by "Later",
// "Give" or the close button stores the checkbox, Escape stores nothing.
class CommunitySupportDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CommunitySupportDialog(QWidget* parent = nullptr);

    // Runs the prompt modally when the setting is on (default true).
    static void checkAndShow(QWidget* parent);

    QCheckBox* checkBox() const { return m_checkBox; }
    QPushButton* laterButton() const { return m_laterButton; }
    QPushButton* giveButton() const { return m_giveButton; }

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void onLaterClicked();
    void onGiveClicked();

private:
    void saveSettings();

    QCheckBox* m_checkBox = nullptr;
    QPushButton* m_laterButton = nullptr;
    QPushButton* m_giveButton = nullptr;
};
