#pragma once

#include <QImage>
#include <QString>

// What a view draws in place of a picture it does not show (missing, from
// outside the data folder, not a picture, past a limit, left out of a
// document): a framed box naming the picture, so the reader sees that
// something stands there. It is never packed or saved as a picture; the
// text keeps the picture's address.
namespace PicturePlaceholder {

constexpr int kWidth = 240;
constexpr int kHeight = 48;
// The most characters of a name the box shows before "…".
constexpr int kNameChars = 40;

// The name the box gives a picture: the file name of its address, one line
// of at most kNameChars characters; empty for inline ("data:") pictures and
// addresses without one.
QString name(const QString& address);

// "Picture not shown: <name>", or "Picture not shown" without a name.
QString text(const QString& address);

// The box for the picture at `address`, its frame and text in the muted
// text colour of `theme`, on a transparent ground. Without a GUI
// application (no fonts to draw with) the box is drawn without its text,
// which it still carries (textOf()).
QImage image(const QString& address, int theme);

// True for a box image() made (and copies of it).
bool isPlaceholder(const QImage& image);
// The text a box image() made shows; empty for any other image.
QString textOf(const QImage& image);

} // namespace PicturePlaceholder
