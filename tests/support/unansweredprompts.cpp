/*
 * Installs a prompt handler that answers every prompt with a rejection, without showing anything,
 * and counts each one and logs its title. While any RealDialogs scope is alive, the handler
 * instead passes the prompt to the ordinary dialog handler and counts nothing.
 */
#include "unansweredprompts.h"

#include <QDebug>
#include <QDialog>

namespace {

int g_realDialogScopes = 0;
int g_turnedDown = 0;
QString g_lastTitle;

class TurnDown : public PromptHandler
{
public:
    PromptAnswer answer(const PromptRequest& request) override
    {
        // Scopes are counted rather than flagged, so nested RealDialogs objects keep real dialogs
        // on until the outermost one is destroyed.
        if (g_realDialogScopes > 0)
            return m_dialogs.answer(request);
        ++g_turnedDown;
        g_lastTitle = request.dialog ? request.dialog->windowTitle() : request.title;
        qInfo().noquote() << "No test answers the prompt" << ('"' + g_lastTitle + '"')
                          << "- turned down unopened.";
        PromptAnswer none;
        none.result = QDialog::Rejected;
        if (request.dialog)
            request.dialog->setResult(QDialog::Rejected);
        return none;
    }

private:
    DialogPromptHandler m_dialogs;
};

TurnDown g_turnDown;

} // namespace

namespace UnansweredPrompts {

void install()
{
    // Only in place of the real dialogs: a test's own answerer stays.
    PromptHandler* previous = Prompts::setHandler(&g_turnDown);
    // setHandler returns the handler it replaced. If that was some other handler, it is put
    // straight back, so this one stays in place only when none was set or it was already
    // installed.
    if (previous && previous != &g_turnDown)
        Prompts::setHandler(previous);
}

int count() { return g_turnedDown; }
QString lastTitle() { return g_lastTitle; }

} // namespace UnansweredPrompts

RealDialogs::RealDialogs() { ++g_realDialogScopes; }
RealDialogs::~RealDialogs() { --g_realDialogScopes; }
