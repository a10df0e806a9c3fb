/*
 * Shows a recovery key once, in a read-only fixed-width field with Copy and Save buttons, and
 * keeps the dialog open until the user ticks that the key is saved. The constructor builds the
 * widgets and wires them together: Copy puts the field's text on the clipboard, Save asks for a
 * path and writes a key file with the account email and today's date, and the checkbox drives the
 * OK button. The key lives only in the field; done() empties it on every close, and the destructor
 * empties it again.
 */
#include "recoverykeydialog.h"

#include "core/palette.h"
#include "core/prompts.h"
#include "sync/syncpagetext.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDate>
#include <QDebug>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

RecoveryKeyDialog::RecoveryKeyDialog(const QString& key, const QString& email, QWidget* parent,
                                     int theme)
    : QDialog(parent)
    , m_email(email)
{
    // The settings page lends its text colour to the labels here; the
    // surface under them is the page's too, not the desktop's.
    setStyleSheet(Palette::fill(
        QStringLiteral("RecoveryKeyDialog { background-color: {SettingsBackground}; } "
                       "QLabel, QCheckBox { color: {SettingsText}; }"
                       // The window's buttons, also where the window has no sheet.
                       "QPushButton { background-color: {ButtonBackground}; color: {ButtonText}; "
                       "border: 1px solid {ButtonBorder}; padding: 5px 15px; }"
                       "QPushButton:hover { background-color: {ButtonHover}; }"),
        theme));
    setWindowTitle(QStringLiteral("Your Recovery Key"));
    // The title bar keeps only what is set below: CustomizeWindowHint makes Qt honour the explicit
    // flags, and without the close and help buttons OK is the visible way out.
    setMinimumWidth(560);
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint) & ~Qt::WindowCloseButtonHint
                   & ~Qt::WindowContextHelpButtonHint);

    auto* layout = new QVBoxLayout(this);
    auto* heading =
        new QLabel(QStringLiteral("<b style='font-size:15px;'>Save your recovery key</b>"), this);
    heading->setTextFormat(Qt::RichText);
    layout->addWidget(heading);

    auto* explanation = new QLabel(
        QStringLiteral("If you ever forget your password, this key is the <b>only</b> way to get "
                       "your synced data back. Nobody, including the sync server, can reset it "
                       "for you.<br><br>Print it, write it down, or save it somewhere safe that "
                       "isn't this computer."),
        this);
    explanation->setTextFormat(Qt::RichText);
    explanation->setWordWrap(true);
    layout->addWidget(explanation);

    m_keyField = new QLineEdit(this);
    m_keyField->setObjectName(QStringLiteral("recoveryKeyField"));
    m_keyField->setAccessibleName(QStringLiteral("Recovery Key"));
    m_keyField->setReadOnly(true);
    // The system fixed font may be sized in points or in pixels, and pointSizeF() is not positive
    // for a pixel-sized font, so the font is enlarged by 2 in whichever unit it uses.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (fixed.pointSizeF() > 0)
        fixed.setPointSizeF(fixed.pointSizeF() + 2);
    else
        fixed.setPixelSize(fixed.pixelSize() + 2);
    m_keyField->setFont(fixed);
    m_keyField->setMinimumHeight(36);
    m_keyField->setText(key);
    // The whole key stays in view, whatever the font makes of it.
    m_keyField->setMinimumWidth(QFontMetrics(fixed).horizontalAdvance(key) + 24);
    layout->addWidget(m_keyField);

    auto* row = new QHBoxLayout;
    m_copyButton = new QPushButton(QStringLiteral("Copy"), this);
    m_saveButton = new QPushButton(QStringLiteral("Save to File..."), this);
    row->addWidget(m_copyButton);
    row->addWidget(m_saveButton);
    row->addStretch();
    layout->addLayout(row);

    m_savedBox = new QCheckBox(QStringLiteral("I've saved my recovery key somewhere safe"), this);
    layout->addWidget(m_savedBox);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    // OK starts disabled; the toggled connection below keeps it in step with the box, so unticking
    // disables it again.
    okButton()->setEnabled(false);
    layout->addWidget(m_buttons);

    connect(m_copyButton, &QPushButton::clicked, this, [this] {
        QApplication::clipboard()->setText(m_keyField->text());
        // The label stays "Copied" for the rest of the dialog's life.
        m_copyButton->setText(QStringLiteral("Copied"));
    });
    connect(m_saveButton, &QPushButton::clicked, this, &RecoveryKeyDialog::saveToFile);
    connect(m_savedBox, &QCheckBox::toggled, okButton(), &QPushButton::setEnabled);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
}

RecoveryKeyDialog::~RecoveryKeyDialog() { clearKey(); }

QPushButton* RecoveryKeyDialog::okButton() const { return m_buttons->button(QDialogButtonBox::Ok); }

void RecoveryKeyDialog::saveToFile()
{
    // Many Linux homes have no Desktop folder; the dialog would then start
    // in the program's working folder.
    QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // When the desktop path is not an existing folder, the home folder is used as the start.
    if (!QFileInfo(desktop).isDir())
        desktop = QDir::homePath();
    const QString path = Prompts::getSaveFileName(this, QStringLiteral("Save Recovery Key"),
                                                  desktop + QStringLiteral("/QLY Recovery Key.txt"),
                                                  QStringLiteral("Text Files (*.txt)"));
    // An empty path means the user cancelled the file dialog; nothing is written and nothing is
    // said.
    if (path.isEmpty())
        return;
    QString error;
    // The key is read back from the field, its only holder, so a cleared field would write an
    // empty key.
    if (!SyncPageText::writeRecoveryKeyFile(path, m_email, m_keyField->text(), QDate::currentDate(),
                                            &error)) {
        // The path is the user's own choice; the key never reaches the log.
        qWarning() << "Couldn't save the recovery key file" << path << error;
        Prompts::warning(this, QStringLiteral("Save Recovery Key"),
                         QStringLiteral("Couldn't save the file there.\n\n") + error);
    }
}

void RecoveryKeyDialog::clearKey()
{
    // Setting the text (unlike clear()) keeps no undo record of the key.
    if (m_keyField)
        m_keyField->setText(QString());
}

void RecoveryKeyDialog::done(int result)
{
    // The key is emptied before the base class closes the dialog, so it goes whether the dialog is
    // accepted or rejected, because both paths end here.
    clearKey();
    QDialog::done(result);
}

void RecoveryKeyDialog::reject()
{
    // While the box is unticked the call is ignored and the dialog stays open; ticking it also
    // enables OK, so from then on either way out closes it.
    if (m_savedBox->isChecked())
        QDialog::reject();
}
