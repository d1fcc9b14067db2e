#include "gallery/gallery.h"

namespace gallery {

void GalleryPlugin::build(eng::App&) const {}

}  // namespace gallery
