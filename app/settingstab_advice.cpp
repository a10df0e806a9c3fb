// The AI page's advice for running a local model on this computer: the
// hardware line, the recommended response length, the model files on disk
// and the offer of two models to download.
#include "settingstab.h"

#include "ai/modeladvice.h"
#include "core/palette.h"
#include "core/prompts.h"
#include "platform/systemprobe.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QThread>

namespace {

// Where the two offered models are fetched from.
const char* const kModelHost = "https://huggingface.co/bartowski";

// bytes and sha256 pin an offer to one exact file when they are known;
// 0 and "" leave it checked by its "GGUF" start and a known end. The hosted
// files cannot be checked from here, and a wrong pin would refuse every good
// download, so the offers pin nothing.
struct OfferedModel {
    // Text of the offer's button in the choice dialog; the button's position in the list is the
    // index that onDownloadModelsClicked reads back from this array.
    const char* button;
    // Name of the file inside its repository, used both as the last segment of the download URL
    // and as the name given to requestModelDownload.
    const char* fileName;
    // Path segment that follows kModelHost in the URL, ahead of "/resolve/main/".
    const char* repository;
    // Copied into ModelExpectation::bytes as it stands; the two offers below give 0.
    qint64 bytes;
    const char* sha256;
};

// The order of these entries is the order of the dialog's buttons, and onDownloadModelsClicked
// indexes this array with the chosen position, so the two stay in step by construction. The
// dialog's text names the same two models and their sizes in its own fixed words, so changing an
// entry means changing that text as well.
const OfferedModel kOfferedModels[] = {
    {"Download Qwen 2.5 3B", "Qwen2.5-3B-Instruct-Q4_K_M.gguf", "Qwen2.5-3B-Instruct-GGUF", 0, ""},
    {"Download Llama 3.1 8B", "Meta-Llama-3.1-8B-Instruct-Q4_K_M.gguf",
     "Meta-Llama-3.1-8B-Instruct-GGUF", 0, ""},
};

QString warningStyle(ColorRole role, int theme)
{
    // The 115px left margin matches the recommendation label's margin set in applyTheme, so the
    // warning lines up under the recommendation.
    return QStringLiteral("color: %1; font-size: 11px; margin-left: 115px;")
        .arg(Palette::color(role, theme));
}

} // namespace

// Resets m_hardware to a default HardwareSpecs before filling it, so nothing from an earlier call
// survives. RAM is rounded to whole gigabytes by ModelAdvice, and the graphics fields come from
// one classification of the card names. updateRecommendation, onSetRecommended and
// refreshLocalModels all read m_hardware.ramGB, so this runs before them.
void SettingsTab::detectHardware()
{
    SystemProbe* probe = SystemProbe::instance();
    m_hardware = HardwareSpecs();
    m_hardware.ramGB = ModelAdvice::roundedGB(probe->physicalMemoryBytes());
    // Qt counts logical processors here and returns 1 when it cannot tell, so the line may show
    // more cores than the machine physically has.
    m_hardware.cpuCores = QThread::idealThreadCount();
    const ModelAdvice::Graphics gpu = ModelAdvice::classifyGraphics(probe->graphicsCardNames());
    m_hardware.gpuName = gpu.name;
    m_hardware.vramGB = gpu.vramGB;
    m_hardware.hasGpu = gpu.hasGpu;
    // The label is plain text, so a card name shows as it is.
    m_hardwareLabel->setText(QStringLiteral("Detected: %1GB RAM, %2 CPU Cores, %3")
                                 .arg(m_hardware.ramGB)
                                 .arg(m_hardware.cpuCores)
                                 .arg(m_hardware.gpuName));
}

// Sets or clears the critical warning first; the slow-setting warning can then replace it only
// when RAM is above 7 GB, so a critical warning is never overwritten.
void SettingsTab::updateRecommendation()
{
    const int ram = m_hardware.ramGB;
    const int advice = ModelAdvice::recommendedTokens(ram);
    // Rounded RAM of 7 GB or less counts as under 8 GB; for example, 7 shows the critical warning
    // and 8 clears it.
    if (ram <= 7) {
        m_warningLabel->setText(QStringLiteral("\u26A0 <b>Critical:</b> Your system has less "
                                               "than 8GB RAM. Local AI will be extremely slow."));
        m_warningLabel->setStyleSheet(warningStyle(ColorRole::SettingsCriticalText, m_theme));
    } else {
        m_warningLabel->clear();
    }
    m_recommendationLabel->setText(QStringLiteral("Recommended for your system: ")
                                   + ModelAdvice::lengthLabel(advice));
    // Compares the checked button's id, which is its token count, with the advice. For example,
    // with Detailed (3072) checked and an advice of 1024, 3072 > 1024 shows the slow warning.
    // checkedId() is -1 when nothing is checked, so no warning appears then.
    if (m_lengthGroup->checkedId() > advice && ram > 7) {
        m_warningLabel->setText(QStringLiteral("\u26A0 This setting may be slow on your hardware"));
        m_warningLabel->setStyleSheet(warningStyle(ColorRole::SettingsSlowText, m_theme));
    }
}

// Checks the button whose id equals the recommended token count; if no button has that id, the
// length stays as it was. The labels are then refreshed before the message appears.
void SettingsTab::onSetRecommended()
{
    const int ram = m_hardware.ramGB;
    if (QAbstractButton* button = m_lengthGroup->button(ModelAdvice::recommendedTokens(ram)))
        button->setChecked(true);
    m_lowRamBox->setChecked(ModelAdvice::lowRamAdvised(ram));
    updateRecommendation();
    Prompts::information(this, QStringLiteral("Recommended Settings Applied"),
                         QStringLiteral("Optimized settings have been applied based on your "
                                        "hardware."));
}

// Rebuilds the list from scratch. Each item's data is the bare file name and its label adds the
// size tag for this RAM.
void SettingsTab::refreshLocalModels(const QString& currentSelection)
{
    m_localModelBox->clear();
    const QStringList files = ModelAdvice::listModelFiles(m_modelFolders);
    if (files.isEmpty()) {
        // The placeholder's data is an empty string, so it matches only an empty currentSelection.
        m_localModelBox->addItem(QStringLiteral("No models found. Click 'Get More Models' below."),
                                 QString());
    } else {
        for (const QString& file : files)
            m_localModelBox->addItem(
                QStringLiteral("%1 %2").arg(file, ModelAdvice::sizeTag(file, m_hardware.ramGB)),
                file);
    }

    // Looks up the selection by item data, not by label, because labels carry the size tag.
    int found = -1;
    for (int i = 0; i < m_localModelBox->count(); ++i) {
        if (m_localModelBox->itemData(i).toString() == currentSelection) {
            found = i;
            break;
        }
    }
    // An empty selection with files present matches nothing and adds nothing, so the first file,
    // which the box made current when it was added, stays selected.
    if (found < 0 && !currentSelection.isEmpty()) {
        // A saved model that is not on this computer stays chosen, so saving
        // the tab does not lose it.
        m_localModelBox->addItem(QStringLiteral("%1 (not on this computer)").arg(currentSelection),
                                 currentSelection);
        // Points to the item just appended.
        found = m_localModelBox->count() - 1;
    }
    if (found >= 0)
        m_localModelBox->setCurrentIndex(found);
}

void SettingsTab::onDownloadModelsClicked()
{
    // Prompts::textTheme turns the tab's theme into the one used to pick the two highlight colours
    // in the dialog text.
    const int look = Prompts::textTheme(m_theme);
    const QString text =
        QStringLiteral(
            "<h3>Download AI Models</h3><p>Your system has <b>%1GB RAM</b>. We recommend:</p>"
            "<ul><li><b>Qwen 2.5 3B</b> (2.2 GB) - <span style='color: %2;'>Fast & Smart</span>"
            "</li><li><b>Llama 3.1 8B</b> (4.9 GB) - <span style='color: %3;'>Standard Depth"
            "</span></li></ul><p>Select a model to download directly into your AI folder:</p>")
            .arg(QString::number(m_hardware.ramGB), Palette::color(ColorRole::SettingsOfferFast, look),
                 Palette::color(ColorRole::SettingsOfferStandard, look));
    QStringList buttons;
    for (const OfferedModel& model : kOfferedModels)
        buttons.append(QLatin1String(model.button));
    const int chosen = Prompts::choose(this, QStringLiteral("Model Library"), text, buttons,
                                       QStringLiteral("Cancel"), Qt::RichText);
    // A negative value means Cancel was chosen, and nothing is requested.
    if (chosen < 0)
        return;
    const OfferedModel& model = kOfferedModels[chosen];
    // For the first offer this gives kModelHost +
    // "/Qwen2.5-3B-Instruct-GGUF/resolve/main/Qwen2.5-3B-Instruct-Q4_K_M.gguf".
    const QString url = QStringLiteral("%1/%2/resolve/main/%3")
                            .arg(QLatin1String(kModelHost), QLatin1String(model.repository),
                                 QLatin1String(model.fileName));
    ModelExpectation expected;
    expected.bytes = model.bytes;
    expected.sha256 = QByteArray(model.sha256);
    emit requestModelDownload(QLatin1String(model.fileName), url, expected);
}
