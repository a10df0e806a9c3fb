#pragma once

#include <QString>

// The fixed dark look that the event and prayer-request dialogs keep in every
// theme.
namespace RecordDialogStyle {

// The dialog's own style sheet: the dark ground for everything, then the rule
// for the given field selectors ("QLineEdit, QComboBox, ...").
QString dialog(const QString& fieldSelectors);

// The style sheet of the OK/Cancel button box.
QString buttons();

} // namespace RecordDialogStyle
