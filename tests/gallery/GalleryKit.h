#pragma once

// What every gallery program shares: its output folder from the command line, and a widget
// rendered the way an offscreen snapshot renders it.
#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdio>

namespace gallery {

// The folder named by the first argument, made if missing; empty (after printing the usage)
// when none was given.
inline QString outputFolder(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return QString();
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(dir);
    return dir;
}

// The widget and its children at the device pixel ratio, on a transparent image of its size.
inline QImage render(QWidget* widget, qreal dpr)
{
    QImage image(widget->size() * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace gallery
