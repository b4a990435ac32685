// Device-independent bitmaps of the image library as Qt images, for drawing.
#pragma once

#include <QImage>

#include "platform/ImageLibrary.h"

// The DIB as a top-down RGB image: 24-bit (blue, green, red), 32-bit (blue, green, red,
// unused), 16-bit (5-5-5, low byte first) and 8-, 4- or 1-bit colour-mapped rows. A null
// image for any other layout or for a DIB without rows.
QImage DibToImage(const DibAccess& dib);

// The picture held by the handle in the current image library; null when there is none.
QImage ImageOfHandle(PreviewHandle handle);
