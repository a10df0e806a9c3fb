#pragma once

#include "scripture/offlinetextbrowser.h"

// The reader's page. Verse texts come from translation files and may carry
// markup, so the page loads nothing from outside the program (see
// OfflineTextBrowser).
class ChapterView : public OfflineTextBrowser
{
    Q_OBJECT
public:
    explicit ChapterView(QWidget* parent = nullptr);
};
