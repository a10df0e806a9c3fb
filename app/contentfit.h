#pragma once

class QScrollArea;
class QTabWidget;
class QTextEdit;

// How the window's content keeps to a small screen.
namespace ContentFit {

// The tab widget asks the least size of its current page only: pages not
// shown take QSizePolicy::Ignored (the current one its own policy back), as
// pages are added and as the current tab changes.
void sizeToCurrentPage(QTabWidget* tabs);

// While the editor has the focus, every move of its caret scrolls `area`
// (which holds the editor) so that the caret shows.
void keepCaretInView(QTextEdit* edit, QScrollArea* area);

} // namespace ContentFit
