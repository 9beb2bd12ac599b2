#include "resources/resources_init.h"
#include "ui/style_builders.h"

#include <QCoroFuture>
#include <QDirIterator>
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

QCoro::Task<QImage> loadPictureFile(QString path) {
    if (path.isEmpty())
        co_return QImage();
    // Made outside the co_await expression: GCC 12 destroys a lambda temporary inside one twice.
    QFuture<QImage> decoding = QtConcurrent::run([path] {
        QImageReader reader(path);
        return reader.read();
    });
    co_return co_await decoding;
}

QCoro::Task<QImage> loadPicture(int id) {
    return loadPictureFile(picturePath(id));
}

void showPictureWhenLoaded(QLabel* label, int id) {
    [](QPointer<QLabel> label, int id) -> QCoro::Task<> {
        const QImage picture = co_await loadPicture(id);
        if (!label || picture.isNull())
            co_return;
        label->setScaledContents(true);
        label->setPixmap(QPixmap::fromImage(picture));
    }(label, id);
}

} // namespace lumo::ui
