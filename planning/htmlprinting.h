#pragma once

#include <QFont>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QString>

class QPrinter;

// Lays HTML out with Qt's rich-text engine onto printed pages or a PDF file,
// and checks that the output really happened.
namespace HtmlPrinting {

// The user's usual paper: Letter where the US measurement system is used,
// A4 everywhere else (the UK imperial system included).
QPageSize::PageSizeId usualPageSize(const QLocale& locale = QLocale::system());

// Writes the pages to `path`, all or nothing: an earlier file there stays as
// it was unless a complete, non-empty PDF replaced it. False, with the
// reason in `error`, when no PDF was written.
bool writePdf(const QString& html, const QFont& font, const QPageLayout& layout,
              const QString& path, QString* error = nullptr);

// Prints the pages on the printer as set up (by a print dialog). A printer
// set to write a PDF file writes it as writePdf does; a real printer must
// not report an error afterwards. False, with `error`, when printing failed.
bool print(const QString& html, const QFont& font, QPrinter* printer, QString* error = nullptr);

} // namespace HtmlPrinting
