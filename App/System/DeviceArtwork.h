#pragma once

#include <QImage>
#include <QString>
#include <functional>

#include "Services/BluetoothAudioDevice.h"

// Product pictures of Bluetooth audio devices, found by product and colour among named image
// resources, with a pair of earbuds composed from separate left and right pictures. The
// resources come from a lookup that has none on Linux, where every device gets no picture and
// its glyph shows its symbol instead; tests install a lookup of their own.
//
// Main thread only. Images once found or composed are cached for the life of the process; a
// missing resource is asked for again next time.
namespace DeviceArtwork {

using ResourceLookup = std::function<QImage(const QString& name)>;

// The device's picture, or a null image.
QImage image(const BluetoothAudioDevice& device);

// Replaces the resource lookup (none by default) and empties the cache.
void setResourceLookup(ResourceLookup lookup);

}  // namespace DeviceArtwork
