/*
 * Shows a modal support prompt with a message, a "Show this message at startup" check box and
 * Later and Give buttons, styled in the dark theme's colours whatever the window's theme.
 * checkAndShow builds and runs it only while the stored setting is on. The check box starts from
 * that setting and is written back by either button or by the title bar's close, so unticking it
 * stops later prompts. Give also asks the desktop to open the donation address.
 */
#include "communitysupportdialog.h"

#include "core/appsettings.h"
#include "core/palette.h"
#include "core/prompts.h"
#include "core/theme.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

CommunitySupportDialog::CommunitySupportDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Support Quillory"));
    setModal(true);
    setFixedSize(500, 240);
    setWindowIcon(QIcon(QStringLiteral(":/bible.png")));

    // One dark look whatever the window's theme.
    setStyleSheet(Palette::fill(
        QStringLiteral(
            "QDialog { background-color: {SupportBackground}; color: {SupportText}; "
            "font-family: 'Segoe UI', Arial, sans-serif; }"
            "QLabel { font-size: 13px; line-height: 1.6; color: {SupportMessageText}; "
            "background: transparent; }"
            "QCheckBox { font-size: 11px; color: {SupportCheckText}; spacing: 8px; "
            "background: transparent; }"
            "QCheckBox::indicator { width: 14px; height: 14px; background-color: {SupportIndicator}; "
            "border: 1px solid {SupportIndicatorBorder}; border-radius: 2px; }"
            "QCheckBox::indicator:checked { background-color: {SupportIndicatorChecked}; }"
            "QPushButton { font-weight: bold; font-size: 12px; padding: 6px 18px; "
            "border-radius: 4px; border: none; }"
            "QPushButton#laterBtn { background-color: {SupportLaterButton}; color: {SupportLaterText}; "
            "border: 1px solid {SupportLaterBorder}; }"
            "QPushButton#laterBtn:hover { background-color: {SupportLaterHover}; }"
            "QPushButton#giveBtn { background-color: {SupportGiveButton}; color: {SupportGiveText}; }"
            "QPushButton#giveBtn:hover { background-color: {SupportGiveHover}; }"),
        Themes::code(Theme::Dark)));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(25, 25, 25, 20);
    outer->setSpacing(20);

    auto* inner = new QVBoxLayout;
    inner->setSpacing(8);
    auto* heading = new QLabel(QStringLiteral("Support Our Mission"), this);
    heading->setStyleSheet(
        Palette::fill(QStringLiteral("font-size: 16px; font-weight: bold; color: {SupportHeading}; "
                                     "background: transparent;"),
                      Themes::code(Theme::Dark)));
    inner->addWidget(heading);
    auto* message = new QLabel(
        QStringLiteral("Quillory is completely community-supported utility software. If this tool "
                       "streamlines your study and sermon preparation, please consider supporting "
                       "its ongoing development."),
        this);
    message->setWordWrap(true);
    // The window's sheet reaches into the dialog; with the colours said here
    // too, the message reads the same under every theme.
    const int dark = Themes::code(Theme::Dark);
    // Takes the text role per widget, so the heading, the message and the check box each keep
    // their own colour over the dark background.
    const auto darkPalette = [dark](QWidget* widget, ColorRole text) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window,
                         QColor(Palette::color(ColorRole::SupportBackground, dark)));
        palette.setColor(QPalette::WindowText, QColor(Palette::color(text, dark)));
        widget->setPalette(palette);
    };
    darkPalette(heading, ColorRole::SupportHeading);
    darkPalette(message, ColorRole::SupportMessageText);
    inner->addWidget(message);
    outer->addLayout(inner);

    auto* row = new QHBoxLayout;
    m_checkBox = new QCheckBox(QStringLiteral("Show this message at startup"), this);
    // Starts from the stored setting, so closing the dialog without touching the box writes back
    // the same value.
    m_checkBox->setChecked(AppSettings::supportPromptEnabled());
    darkPalette(m_checkBox, ColorRole::SupportCheckText);
    row->addWidget(m_checkBox);
    row->addStretch();
    m_laterButton = new QPushButton(QStringLiteral("Later"), this);
    // The object name selects the "#laterBtn" rules of the dialog's style sheet; renaming it loses
    // the button's colours.
    m_laterButton->setObjectName(QStringLiteral("laterBtn"));
    m_laterButton->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_laterButton);
    m_giveButton = new QPushButton(QStringLiteral("Give"), this);
    // Selects the "#giveBtn" rules of the style sheet in the same way.
    m_giveButton->setObjectName(QStringLiteral("giveBtn"));
    m_giveButton->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_giveButton);
    outer->addLayout(row);

    connect(m_laterButton, &QPushButton::clicked, this, &CommunitySupportDialog::onLaterClicked);
    connect(m_giveButton, &QPushButton::clicked, this, &CommunitySupportDialog::onGiveClicked);
}

void CommunitySupportDialog::checkAndShow(QWidget* parent)
{
    if (!AppSettings::supportPromptEnabled())
        return;
    // A local dialog, destroyed when this function returns.
    CommunitySupportDialog dialog(parent);
    Prompts::runDialog(&dialog);
}

void CommunitySupportDialog::onLaterClicked()
{
    // Saved before accept(), which closes the dialog without a close event.
    saveSettings();
    accept();
}

void CommunitySupportDialog::onGiveClicked()
{
    saveSettings();
    // The donation address is opened before the dialog closes; the dialog closes whether or not it
    // opened.
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(kDonationUrl)));
    accept();
}

void CommunitySupportDialog::closeEvent(QCloseEvent* event)
{
    // Only the title bar's close button gets here: accept() and reject()
    // close the dialog without a close event.
    saveSettings();
    QDialog::closeEvent(event);
}

void CommunitySupportDialog::saveSettings()
{
    // Written on every close, whether or not the box was changed.
    AppSettings::setSupportPromptEnabled(m_checkBox->isChecked());
}
