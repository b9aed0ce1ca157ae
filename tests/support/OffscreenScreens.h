// The offscreen platform with screens of the test's choosing: a configuration file written under
// the system's temporary folder and named in QT_QPA_PLATFORM. Call it before the application
// object is made (each test case runs in a process of its own).
#pragma once

#include <QByteArray>
#include <QDir>
#include <QRect>
#include <QSaveFile>
#include <QString>

#include <unistd.h>

#include <vector>

namespace testsupport {

inline void UseOffscreenScreens(const std::vector<QRect>& screens) {
    QString json = R"({"screens": [)";
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const QRect& r = screens[i];
        json += QString(R"(%1{"name": "screen%2", "x": %3, "y": %4, "width": %5, "height": %6, "logicalDpi": 96})")
                    .arg(i ? ", " : "")
                    .arg(i)
                    .arg(r.x())
                    .arg(r.y())
                    .arg(r.width())
                    .arg(r.height());
    }
    json += "]}";
    // One file per process: test programs run side by side.
    const QString file = QDir::temp().filePath(QString("vortle-screens-%1.json").arg(::getpid()));
    QSaveFile f(file);
    if (f.open(QIODevice::WriteOnly)) f.write(json.toUtf8());
    f.commit();
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + file.toUtf8());
}

}  // namespace testsupport
