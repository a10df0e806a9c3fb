#pragma once

#include <QString>

// Texts the main window gives the AI panel as the current tab's context.
// QtCore only.
namespace AiContext {

// A document tab's context: "Book/Document: ", the file's complete base name
// with every "_" and "-" read as a blank, two line breaks and the document's
// text, each inserted as it stands (place markers such as "%1" included).
QString documentText(const QString& filePath, const QString& documentText);

} // namespace AiContext
