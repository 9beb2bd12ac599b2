#pragma once

#include <QColor>
#include <QCoroTask>
#include <QFont>
#include <QImage>
#include <QString>
#include <QStringList>

class QLabel;
class QPushButton;
class QRadioButton;
class QWidget;

namespace lumo::ui {

// The installer's colours; opaque ARGB.
namespace palette {
inline constexpr QRgb yellow = 0xFFE3E60F;
inline constexpr QRgb yellowBright = 0xFFECE81A;
inline constexpr QRgb yellowDark = 0xFFC7C415;
inline constexpr QRgb blue = 0xFF019AE4;
inline constexpr QRgb black = 0xFF000000;
inline constexpr QRgb grayDarkest = 0xFF1F1F1F;
inline constexpr QRgb grayDarker = 0xFF2B2B2B;
inline constexpr QRgb grayDark = 0xFF4B4B4B;
inline constexpr QRgb grayMedium = 0xFF5D5D5D;
inline constexpr QRgb gray = 0xFF808080;
inline constexpr QRgb silver = 0xFFC0C0C0;
inline constexpr QRgb white = 0xFFFFFFFF;
inline constexpr QRgb linkBlue = 0xFF00AAFF;
inline constexpr QRgb grayMediumAlt = 0xFF5D5D5D;
} // namespace palette

// "SegoeUI" first, then faces present on Linux for every script of the twelve languages.
// `pixelSize` is in device-independent pixels.
QFont uiFont(qreal pixelSize, QFont::Weight weight = QFont::Normal);
// The families uiFont asks for, in order. Han characters are drawn differently in Japan,
// Korea, Taiwan and China, so the face of the UI language `localeIndex` comes first.
QStringList uiFontFamilies(int localeIndex);

// The installer's style sheet, read once from the resources.
const QString& styleSheetText();
// Gives `widget` the style sheet with one of its looks: "primary", "secondary",
// "popupClose", "titleBar" or "radio".
void applyStyle(QWidget* widget, const char* look);
// Everything makeButton does to a new button, for buttons of a derived class.
void styleAsButton(QPushButton* button, bool primary);

// A 124 x 24 push button: primary (yellow, semi-bold) or secondary (gray).
QPushButton* makeButton(const QString& text, bool primary, QWidget* parent = nullptr);
QRadioButton* makeRadioButton(const QString& text, QWidget* parent = nullptr);

enum class Glyph { cross, dash };

// A title-bar button: black in every state; only its glyph brightens, through setHover.
// `button` is a GlyphButton (ui/glyphs.h); it takes no keyboard focus.
struct TitleBarButton {
    QPushButton* button = nullptr;
    QColor normalColor = QColor::fromRgba(palette::silver);
    QColor hoverColor = QColor::fromRgba(palette::white);
    void setHover(bool on);
    bool isHovered() const;
};
TitleBarButton makeTitleBarButton(Glyph glyph, QWidget* parent = nullptr);

// Picture resources by id (130 banner, 131 logo, 132 icon, 133 no connection, 192 loading).
// Decoded off the UI thread; a missing or undecodable picture gives a null image. An
// animation gives its first frame; play it with QMovie(picturePath(id)).
QCoro::Task<QImage> loadPicture(int id);
// The resource path of picture `id`, or an empty string when there is none.
QString picturePath(int id);
// Decodes any image file off the UI thread; null when it is missing or undecodable.
QCoro::Task<QImage> loadPictureFile(QString path);
// Shows the picture in `label` once decoded (scaled to the label's size); nothing on failure
// or when the label is gone by then.
void showPictureWhenLoaded(QLabel* label, int id);

} // namespace lumo::ui
