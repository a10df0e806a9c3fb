// The AI panel's hardware and memory checks: the computer as measured, the
// check before a start, the memory display and the low-memory notice.
#include "ai/aihelper.h"

#include "ai/aifolders.h"
#include "ai/chathtml.h"
#include "ai/localserver.h"
#include "ai/modeladvice.h"
#include "core/palette.h"
#include "core/prompts.h"
#include "core/settingsstore.h"
#include "platform/systemprobe.h"

#include <QFileInfo>
#include <QLabel>
#include <QThread>

namespace {

// The warning about too little memory for local AI, shown once per run of
// the program.
bool g_hardwareWarned = false;

// Total and available memory in GiB; false when the figures cannot be read.
bool readMemoryGB(double& total, double& available)
{
    // The probe reports kilobytes, and dividing twice by 1024 gives GiB: 16777216 kB gives 16.0. A
    // total of zero or less counts as unreadable, so callers skip their checks instead of dividing
    // by it.
    const SystemProbe::MemoryStatus status = SystemProbe::instance()->memoryStatus();
    if (!status.readable || status.totalKb <= 0)
        return false;
    total = double(status.totalKb) / 1024.0 / 1024.0;
    available = double(status.availableKb) / 1024.0 / 1024.0;
    return true;
}

QString ramLabelSheet(MemoryCheck::MemoryLevel level)
{
    // Normal breaks out to the plain sheet below the switch. Only Critical is bold.
    switch (level) {
    case MemoryCheck::MemoryLevel::Critical:
        return QStringLiteral("color: ") + ChatHtml::colour(ColorRole::AiMemoryCritical)
            + QStringLiteral("; font-family: monospace; font-size: 11px; font-weight: bold;");
    case MemoryCheck::MemoryLevel::High:
        return QStringLiteral("color: ") + ChatHtml::colour(ColorRole::AiMemoryWarning)
            + QStringLiteral("; font-family: monospace; font-size: 11px;");
    case MemoryCheck::MemoryLevel::Normal:
        break;
    }
    return QStringLiteral("color: ") + ChatHtml::colour(ColorRole::AiRamText)
        + QStringLiteral("; font-family: monospace; font-size: 11px;");
}

} // namespace

AiHelper::HardwareInfo AiHelper::detectHardware()
{
    SystemProbe* probe = SystemProbe::instance();
    // The card names are joined with newlines and classified as one text. Memory is then rounded
    // by ModelAdvice, and the core count is the logical processors Qt reports.
    HardwareInfo info =
        MemoryCheck::classifyGraphics(probe->graphicsCardNames().join(QLatin1Char('\n')));
    info.ramGB = ModelAdvice::roundedGB(probe->physicalMemoryBytes());
    info.cpuCores = QThread::idealThreadCount();
    return info;
}

void AiHelper::resetHardwareWarning() { g_hardwareWarned = false; }

void AiHelper::maybeShowHardwareWarning()
{
    // The flag is set only once the warning is shown. A machine reporting 8 GB or more is measured
    // again on each call, but it never warns; 7 GB warns once per run of the program.
    if (g_hardwareWarned)
        return;
    const HardwareInfo hw = detectHardware();
    // An unknown memory size (0) is no reason to warn.
    if (hw.ramGB > 0 && hw.ramGB <= 7) {
        appendHtml(ChatHtml::hardwareWarning(hw.ramGB));
        g_hardwareWarned = true;
    }
}

QStringList AiHelper::localModelPaths() const
{
    return LocalServer::installedModels(AiFolders::current());
}

bool AiHelper::confirmModelFitsMemory(QString& modelPath, int ctxSize)
{
    const QFileInfo model(modelPath);
    double total = 0;
    double available = 0;
    // With no model file or no memory figures, the start goes on without asking.
    if (!model.isFile() || !readMemoryGB(total, available))
        return true;

    const QString fileName = model.fileName();
    const double need = MemoryCheck::estimateModelNeedGB(model.size(), ctxSize);
    const MemoryCheck::Verdict verdict = MemoryCheck::assess(need, total, available);
    // The estimate and verdict are logged on every check, also when it passes.
    writeLog(MemoryCheck::logLine(fileName, need, available, total, verdict).toUtf8());
    if (verdict == MemoryCheck::Verdict::Ok)
        return true;

    const QString skipKey = MemoryCheck::skipWarningKey(fileName);
    // Only a Tight verdict can be skipped by the stored per-file choice. Any other verdict except
    // Ok always asks.
    if (verdict == MemoryCheck::Verdict::Tight && SettingsStore::local()->value(skipKey).toBool())
        return true;

    QStringList candidates;
    QList<double> needs;
    // The current model is left out, and candidates and needs stay index-aligned, so pick indexes
    // candidates directly.
    for (const QString& path : localModelPaths()) {
        const QFileInfo candidate(path);
        if (candidate.fileName() == fileName)
            continue;
        candidates.append(path);
        needs.append(MemoryCheck::estimateModelNeedGB(candidate.size(), ctxSize));
    }
    const int pick = MemoryCheck::pickAlternative(needs, available);
    const QString alternative = pick >= 0 ? candidates.at(pick) : QString();

    PromptRequest request;
    request.parent = this;
    request.icon = QMessageBox::Warning;
    request.title = MemoryCheck::boxTitle(verdict);
    request.text = MemoryCheck::boxText(verdict, fileName, need, total, available);
    request.informativeText = MemoryCheck::informativeText(verdict, !alternative.isEmpty());
    // Built as rich text here, the file name escaped.
    request.textFormat = Qt::RichText;
    if (!alternative.isEmpty())
        request.choices.append({MemoryCheck::useButtonText(QFileInfo(alternative).fileName()),
                                QMessageBox::AcceptRole});
    // This is 1 when a "use" button comes first, else 0.
    const int startChoice = int(request.choices.size());
    request.choices.append({MemoryCheck::startButtonText(verdict), QMessageBox::DestructiveRole});
    request.buttons = QMessageBox::Cancel;
    // With an alternative, its button is the default; without one, Cancel is.
    request.defaultChoice = alternative.isEmpty() ? -1 : 0;
    request.defaultButton = alternative.isEmpty() ? QMessageBox::Cancel : QMessageBox::NoButton;
    request.checkBoxText = MemoryCheck::checkBoxText(verdict);

    const PromptAnswer answer = Prompts::choose(request);
    // Choice 0 means the alternative only when one was offered. Without one, 0 is the start
    // button, caught by startChoice below.
    if (!alternative.isEmpty() && answer.choice == 0) {
        modelPath = alternative;
        m_localModel = QFileInfo(alternative).fileName();
        emit localModelSwitched(m_localModel);
        return true;
    }
    if (answer.choice == startChoice) {
        // The skip setting is stored only when a check box was offered and ticked, and the user
        // chose to start.
        if (!request.checkBoxText.isEmpty() && answer.checked)
            SettingsStore::local()->setValue(skipKey, true);
        return true;
    }
    // Cancel, or closing the box, refuses the start.
    return false;
}

void AiHelper::updateMemoryStats()
{
    const SystemProbe::MemoryStatus status = SystemProbe::instance()->memoryStatus();
    // An unreadable probe shows an error. A readable one with no total leaves the label as it was.
    if (!status.readable) {
        m_ramLabel->setText(QStringLiteral("RAM: Error"));
        return;
    }
    if (status.totalKb <= 0)
        return;
    const MemoryCheck::MemoryDisplay display =
        MemoryCheck::memoryDisplay(status.totalKb, status.availableKb);
    m_ramLabel->setText(display.label);
    warnIfMemoryLowWhileRunning(display.availableGB);
    // Runs every second: a style sheet set again repolishes the label even
    // when it is the same.
    const QString sheet = ramLabelSheet(display.level);
    // The sheet is set only when it changes, because this runs every second.
    if (m_ramLabel->styleSheet() != sheet)
        m_ramLabel->setStyleSheet(sheet);
}

void AiHelper::warnIfMemoryLowWhileRunning(double availableGB)
{
    // While the server is not running, the flag is cleared, so the next run can warn again.
    if (m_state != Running) {
        m_lowMemoryWarned = false;
        return;
    }
    // Hysteresis: the notice shows below 0.5 GB and re-arms only above 1.5 GB. 0.4 warns, 1.0
    // stays silent, 1.6 re-arms, and a later 0.3 warns again.
    if (!m_lowMemoryWarned && availableGB < 0.5) {
        m_lowMemoryWarned = true;
        appendHtml(ChatHtml::lowMemoryNotice());
    } else if (m_lowMemoryWarned && availableGB > 1.5) {
        m_lowMemoryWarned = false;
    }
}
