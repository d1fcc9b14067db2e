// The one place in the program where the stb image coders are compiled; every
// other file only includes their headers. The reader knows PNG only.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#define STBI_MAX_DIMENSIONS 16384
#define STB_IMAGE_WRITE_IMPLEMENTATION

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb_image.h>
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

// Every row takes the Sub filter: trying all five on each row costs a quarter of an encode and
// saves a few percent of the file. Set before anything can encode, and never again.
[[maybe_unused]] const bool sub_filter_for_every_row = (stbi_write_force_png_filter = 1, true);

}  // namespace
