#include "ui/fallback_faces.h"

#include "core/logger.h"
#include "resources/resources_init.h"

#include <QResource>
#include <array>
#include <mutex>

namespace lumo::ui {

namespace {

struct CarriedFace {
    QFontDatabase::WritingSystem writingSystem;
    QStringView family;
    QStringView resource;
    // The installed face it is cut from, which draws everything it does and comes first.
    QStringView source;
};

// The faces resources/CMakeLists.txt makes, in the order Han faces are tried in.
constexpr std::array<CarriedFace, 4> carriedFaces = {{
    {QFontDatabase::SimplifiedChinese, u"Lumo Fallback SC", u":/fonts/fallback-sc.otf",
     u"Noto Sans CJK SC"},
    {QFontDatabase::TraditionalChinese, u"Lumo Fallback TC", u":/fonts/fallback-tc.otf",
     u"Noto Sans CJK TC"},
    {QFontDatabase::Japanese, u"Lumo Fallback JP", u":/fonts/fallback-jp.otf", u"Noto Sans CJK JP"},
    {QFontDatabase::Korean, u"Lumo Fallback KR", u":/fonts/fallback-kr.otf", u"Noto Sans CJK KR"},
}};

void registerFace(const CarriedFace& face) {
    // Stored uncompressed: the data is the program's own memory, not a copy.
    const QByteArray data = QResource(face.resource.toString()).uncompressedData();
    const int id = QFontDatabase::addApplicationFontFromData(data);
    if (id < 0 || !QFontDatabase::applicationFontFamilies(id).contains(face.family))
        logWarning("The carried face {} could not be loaded.", face.family.toString());
}

} // namespace

void registerFallbackFaces() {
    static std::once_flag registered;
    std::call_once(registered, [] {
        initResources();
        // Where the system has the face a carried one is cut from, the carried one would never
        // be drawn with; leaving it out saves its share of the half millisecond.
        for (const CarriedFace& face : carriedFaces)
            if (!QFontDatabase::hasFamily(face.source.toString()))
                registerFace(face);
    });
}

QString fallbackFace(QFontDatabase::WritingSystem writingSystem) {
    for (const CarriedFace& face : carriedFaces)
        if (face.writingSystem == writingSystem)
            return face.family.toString();
    return {};
}

QStringList fallbackFaces() {
    QStringList families;
    for (const CarriedFace& face : carriedFaces)
        families.append(face.family.toString());
    return families;
}

} // namespace lumo::ui
