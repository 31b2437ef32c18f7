/*
 * Maps an Exif orientation value to Qt's transformation flags and applies those flags to an image
 * by mirroring or flipping first and then turning it a quarter clockwise.
 */
#include "platform/imaging/Orientation.h"

#include <QTransform>

namespace platform::imaging {

QImageIOHandler::Transformations transformationOf(qint64 orientation)
{
    switch (orientation) {
    case 2:
        return QImageIOHandler::TransformationMirror;
    case 3:
        return QImageIOHandler::TransformationRotate180;
    case 4:
        return QImageIOHandler::TransformationFlip;
    case 5:
        return QImageIOHandler::TransformationFlipAndRotate90;
    case 6:
        return QImageIOHandler::TransformationRotate90;
    case 7:
        return QImageIOHandler::TransformationMirrorAndRotate90;
    case 8:
        return QImageIOHandler::TransformationRotate270;
    // Orientation 1 and every value outside 2 to 8 leave the picture as it is.
    default:
        return QImageIOHandler::TransformationNone;
    }
}

QImage transformed(QImage image, QImageIOHandler::Transformations transformation)
{
    if (transformation == QImageIOHandler::TransformationNone || image.isNull())
        return image;
    // In Qt, Rotate270 carries the Mirror, Flip and Rotate90 bits, so it is turned in one step
    // here instead of being mirrored, flipped and then turned.
    if (transformation == QImageIOHandler::TransformationRotate270)
        return image.transformed(QTransform().rotate(270));
    image = image.mirrored(transformation & QImageIOHandler::TransformationMirror,
                           transformation & QImageIOHandler::TransformationFlip);
    // The turn follows the mirror: FlipAndRotate90 (orientation 5) first flips top to bottom, then
    // turns 90 degrees.
    if (transformation & QImageIOHandler::TransformationRotate90)
        image = image.transformed(QTransform().rotate(90));
    return image;
}

} // namespace platform::imaging
