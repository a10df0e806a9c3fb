#pragma once

// The stored theme numbers (key "theme" of the "Workspace" group).
enum class Theme : int {
    SystemDefault = 0,
    Dark = 1,
    Light = 2,
};

// A stored number outside the three is kept as read; each component reads it
// by its own rule through these.
namespace Themes {

constexpr int code(Theme theme) { return static_cast<int>(theme); }

// The window: Dark and Light are styled, anything else is System Default (no
// style sheet).
constexpr Theme forWindow(int code)
{
    return code == 1 ? Theme::Dark : code == 2 ? Theme::Light : Theme::SystemDefault;
}

// Widgets: Light is light, anything else dark.
constexpr bool isLight(int code) { return code == 2; }

// The slide builder: Dark is dark, anything else light.
constexpr bool slidesAreDark(int code) { return code == 1; }

} // namespace Themes
