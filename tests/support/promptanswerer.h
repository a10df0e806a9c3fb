#pragma once

#include "app/prompts.h"

#include <QList>

// Answers the program's prompts from a script while it lives, and records
// every request. With the script used up it cancels (and says so in
// unexpected()).
class PromptAnswerer : public PromptHandler
{
public:
    PromptAnswerer();
    ~PromptAnswerer() override;

    PromptAnswer answer(const PromptRequest& request) override;

    // Scripted answers, taken in order.
    void button(QMessageBox::StandardButton b);
    void text(const QString& t);          // accepted input or file name
    void files(const QStringList& f);
    void color(const QColor& c);          // a colour chosen in a colour dialog
    // "Insert Bible Verse" answered with a translation and a reference.
    void verse(const QString& translation, const QString& reference);
    void cancel();

    QList<PromptRequest> requests;
    int unexpected = 0;

private:
    QList<PromptAnswer> m_script;
    PromptHandler* m_previous = nullptr;
};
