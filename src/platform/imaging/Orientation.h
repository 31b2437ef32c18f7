#pragma once

// How a picture is turned upright: the Exif orientation (1 to 8) as Qt's image transformation, and
// that transformation applied as Qt's readers apply it. Every reader turns its pictures through
// these two.

#include <QImage>
#include <QImageIOHandler>

namespace platform::imaging {

// Qt's image transformation for an Exif orientation value.
QImageIOHandler::Transformations transformationOf(qint64 orientation);
// Turns an image as Qt's readers do for the transformation.
QImage transformed(QImage image, QImageIOHandler::Transformations transformation);

} // namespace platform::imaging
