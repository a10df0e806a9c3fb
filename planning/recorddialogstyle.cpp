#include "recorddialogstyle.h"

#include "app/palette.h"
#include "app/theme.h"

namespace RecordDialogStyle {

namespace {
// The roles hold the same colours in both columns; dark is asked for to say so.
constexpr int kTheme = Themes::code(Theme::Dark);
}

QString dialog(const QString& fieldSelectors)
{
    return Palette::fill(
        QStringLiteral("* { background-color: {RecordDialogBackground}; color: {RecordDialogText}; } ")
            + fieldSelectors
            + QStringLiteral(" { background-color: {RecordDialogFieldBackground}; "
                             "color: {RecordDialogFieldText}; border: 1px solid {RecordDialogFieldBorder}; "
                             "padding: 6px; border-radius: 4px; }"),
        kTheme);
}

QString buttons()
{
    return Palette::fill(
        QStringLiteral("QPushButton { background-color: {RecordDialogButton}; color: {RecordDialogButtonText}; "
                       "border: none; padding: 6px 14px; border-radius: 4px; } "
                       "QPushButton:hover { background-color: {RecordDialogButtonHover}; }"),
        kTheme);
}

} // namespace RecordDialogStyle
