/*
 * Decodes a PNG file into RGBA pixels through libpng's simplified API.
 */
#include <png.h>

#include "config/tools/tooling.h"

namespace tolvek::config::tooling {

Result<RgbaImage> decode_png(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    return make_error(path + ": " + image.message);
  }
  // Must be set before PNG_IMAGE_SIZE, which depends on it: at 4 bytes a pixel, 32 x 32 needs
  // 4096.
  image.format = PNG_FORMAT_RGBA;
  RgbaImage out;
  out.width = image.width;
  out.height = image.height;
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
    std::string message = image.message;
    png_image_free(&image);
    return make_error(path + ": " + message);
  }
  return out;
}

}  // namespace tolvek::config::tooling
