#pragma once

#include "core/prompts.h"

// What becomes of a prompt that no test answers. The window's timers open
// its start-up dialogs (recovery offer, welcome video, support prompt) and
// notices whenever the window lives past their delay, which on a busy
// machine is any test that builds one; a real modal dialog that nothing
// answers would hold the test until its time-out. So, unless a test answers
// prompts itself (PromptAnswerer) or lets real dialogs run (a RealDialogs
// scope, which ModalAnswerer opens), every prompt is turned down unopened:
// a dialog is rejected, a box cancelled, an input left empty. Each one is
// logged and counted. TestEnv::prepare() installs this as the default.
namespace UnansweredPrompts {

void install();
// Prompts turned down since the program started.
int count();
// The title of the last one turned down.
QString lastTitle();

} // namespace UnansweredPrompts

// While one lives, prompts without a test answerer show the real dialogs,
// for a test that answers them from a timer.
class RealDialogs
{
public:
    RealDialogs();
    ~RealDialogs();
    RealDialogs(const RealDialogs&) = delete;
    RealDialogs& operator=(const RealDialogs&) = delete;
};
