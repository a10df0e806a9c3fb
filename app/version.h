#pragma once

// The one application version: splash screen, About, Settings, the log banner
// and the update check all read it.
#define APP_VERSION "4.0.2-beta"
