#pragma once

#include <QColor>
#include <QCoroTask>
#include <QFont>
#include <QFontDatabase>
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
// Grey text and the radio ring on the dark background (grayDarkest), each the grey nearest to
// gray and grayDark that a reader can still tell from that background: 4.5:1 for text, 3:1
// for a control's outline (WCAG AA). gray and grayDark stay for disabled controls and buttons.
inline constexpr QRgb grayText = 0xFF868686;
inline constexpr QRgb radioRing = 0xFF696969;
} // namespace palette

// "SegoeUI" first, then faces present on Linux for every script of the twelve languages, then
// the faces the installer carries. `pixelSize` is in device-independent pixels.
QFont uiFont(qreal pixelSize, QFont::Weight weight = QFont::Normal);
// A uiFont for a text in the language `textLocale` (a language's own name, say) whatever the
// UI language is.
QFont uiFontForLanguage(int textLocale, qreal pixelSize, QFont::Weight weight = QFont::Normal);
// The families uiFont prefers, in order: the system's, then the carried ones
// (ui/fallback_faces.h). Han characters are drawn differently in Japan, Korea, Taiwan and
// China, so in both groups the face of the UI language `localeIndex` comes first.
QStringList uiFontFamilies(int localeIndex);
// The first of `families` that is installed and draws `writingSystem`; empty when none does.
// A registered carried face counts for its own script.
QString firstInstalledFamily(const QStringList& families,
                             QFontDatabase::WritingSystem writingSystem);
// The font of a document in the UI language that may hold any character (the privacy
// policy): uiFont, except that a carried face gives way to the system's Latin face when the
// system has any face of its own for the language's script, which then draws the rest.
QFont documentFont(qreal pixelSize);

// The installer's style sheet, read once from the resources.
const QString& styleSheetText();
// Gives `widget` one of the looks of the style sheet: "primary", "secondary",
// "popupClose", "titleBar" or "radio".
void applyStyle(QWidget* widget, const char* look);
// Everything makeButton does to a new button, for buttons of a derived class.
void styleAsButton(QPushButton* button, bool primary);

// A 124 x 24 push button: primary (yellow, semi-bold) or secondary (gray).
QPushButton* makeButton(const QString& text, bool primary, QWidget* parent = nullptr);
QRadioButton* makeRadioButton(const QString& text, QWidget* parent = nullptr);
// Everything makeRadioButton does to a new radio button, for radio buttons of a derived class.
void styleAsRadioButton(QRadioButton* radio);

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
// Decodes an image file off the UI thread, in the format its name ends with; null when it is
// missing or undecodable. With a `size`, the image is scaled there to `size` times
// `devicePixelRatio` pixels and drawn at `size`.
QCoro::Task<QImage> loadPictureFile(QString path, QSize size = {}, qreal devicePixelRatio = 1);
// Shows the picture in `label` at `size` once decoded and scaled, both off the UI thread;
// nothing on failure or when the label is gone by then.
void showPictureWhenLoaded(QLabel* label, int id, QSize size);

} // namespace lumo::ui
