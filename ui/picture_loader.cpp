#include "resources/resources_init.h"
#include "ui/style_builders.h"

#include <QCoroFuture>
#include <QDirIterator>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace lumo::ui {

QString picturePath(int id) {
    initResources();
    const QString prefix = QString::number(id) + u'-';
    QDirIterator pictures(u":/pictures"_s, QDir::Files);
    while (pictures.hasNext()) {
        pictures.next();
        if (pictures.fileName().startsWith(prefix))
            return pictures.filePath();
    }
    return {};
}

QCoro::Task<QImage> loadPictureFile(QString path, QSize size, qreal devicePixelRatio) {
    if (path.isEmpty())
        co_return QImage();
    // Made outside the co_await expression: GCC 12 destroys a lambda temporary inside one twice.
    QFuture<QImage> decoding = QtConcurrent::run([path, size, devicePixelRatio] {
        QImageReader reader(path, QFileInfo(path).suffix().toLower().toLatin1());
        // Otherwise Qt loads every image plugin to ask each whether it knows the bytes.
        reader.setAutoDetectImageFormat(false);
        QImage image = reader.read();
        if (image.isNull() || size.isEmpty())
            return image;
        image =
            image.scaled(size * devicePixelRatio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        image.setDevicePixelRatio(devicePixelRatio);
        return image;
    });
    co_return co_await decoding;
}

QCoro::Task<QImage> loadPicture(int id) {
    return loadPictureFile(picturePath(id));
}

void showPictureWhenLoaded(QLabel* label, int id, QSize size) {
    [](QPointer<QLabel> label, QString path, QSize size, qreal ratio) -> QCoro::Task<> {
        const QImage picture = co_await loadPictureFile(std::move(path), size, ratio);
        if (!label || picture.isNull())
            co_return;
        // Already at its size: should the label differ, the picture still fills it.
        label->setScaledContents(true);
        label->setPixmap(QPixmap::fromImage(picture));
    }(label, picturePath(id), size, label->devicePixelRatioF());
}

} // namespace lumo::ui
