// Turns the game's icon, a PNG of 8-bit RGB or RGBA, into a C++ source of
// its RGBA bytes for the window to hand to SDL. Done once at build time, so
// the game reads no file and needs no image library to show its icon.
//
//   write_icon ICON.png OUTPUT.cpp
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

std::uint32_t bigEndian(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
         bytes[at + 3];
}

int paeth(int left, int up, int upLeft) {
  const int estimate = left + up - upLeft;
  const int toLeft = std::abs(estimate - left), toUp = std::abs(estimate - up), toUpLeft = std::abs(estimate - upLeft);
  if (toLeft <= toUp && toLeft <= toUpLeft) return left;
  return toUp <= toUpLeft ? up : upLeft;
}

Image decodePng(const std::vector<std::uint8_t>& file) {
  static constexpr std::array<std::uint8_t, 8> SIGNATURE{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (file.size() < SIGNATURE.size() || !std::equal(SIGNATURE.begin(), SIGNATURE.end(), file.begin())) {
    throw std::runtime_error("not a PNG file");
  }
  Image image;
  std::size_t channels = 0;
  std::vector<std::uint8_t> compressed;
  for (std::size_t at = SIGNATURE.size(); at + 12 <= file.size();) {
    const std::uint32_t length = bigEndian(file, at);
    const std::string type(file.begin() + static_cast<std::ptrdiff_t>(at + 4), file.begin() + static_cast<std::ptrdiff_t>(at + 8));
    const std::size_t data = at + 8;
    if (data + length + 4 > file.size()) throw std::runtime_error("a chunk runs past the end of the file");
    if (type == "IHDR") {
      image.width = bigEndian(file, data);
      image.height = bigEndian(file, data + 4);
      const int depth = file[data + 8], colour = file[data + 9], interlace = file[data + 12];
      if (depth != 8 || (colour != 2 && colour != 6) || interlace != 0) {
        throw std::runtime_error("only 8-bit RGB or RGBA without interlacing is taken");
      }
      channels = colour == 6 ? 4 : 3;
    } else if (type == "IDAT") {
      compressed.insert(compressed.end(), file.begin() + static_cast<std::ptrdiff_t>(data),
                        file.begin() + static_cast<std::ptrdiff_t>(data + length));
    } else if (type == "IEND") {
      break;
    }
    at = data + length + 4;  // past the CRC
  }
  if (channels == 0 || image.width == 0 || image.height == 0 || image.width > 1024 || image.height > 1024) {
    throw std::runtime_error("no image header, or a size no icon has");
  }

  const std::size_t stride = image.width * channels;
  std::vector<std::uint8_t> rows((stride + 1) * image.height);
  uLongf size = rows.size();
  if (uncompress(rows.data(), &size, compressed.data(), compressed.size()) != Z_OK || size != rows.size()) {
    throw std::runtime_error("the image data does not inflate to its size");
  }
  // Each row undoes its filter against the row above, already undone.
  std::vector<std::uint8_t> pixels(stride * image.height);
  for (std::size_t y = 0; y < image.height; ++y) {
    const std::uint8_t filter = rows[y * (stride + 1)];
    const std::uint8_t* in = &rows[y * (stride + 1) + 1];
    std::uint8_t* out = &pixels[y * stride];
    const std::uint8_t* above = y > 0 ? &pixels[(y - 1) * stride] : nullptr;
    for (std::size_t i = 0; i < stride; ++i) {
      const int left = i >= channels ? out[i - channels] : 0;
      const int up = above ? above[i] : 0;
      const int upLeft = above && i >= channels ? above[i - channels] : 0;
      int predicted = 0;
      switch (filter) {
        case 0: break;
        case 1: predicted = left; break;
        case 2: predicted = up; break;
        case 3: predicted = (left + up) / 2; break;
        case 4: predicted = paeth(left, up, upLeft); break;
        default: throw std::runtime_error("a row with an unknown filter");
      }
      out[i] = static_cast<std::uint8_t>(in[i] + predicted);
    }
  }
  image.rgba.reserve(std::size_t{image.width} * image.height * 4);
  for (std::size_t p = 0; p < pixels.size(); p += channels) {
    image.rgba.insert(image.rgba.end(), pixels.begin() + static_cast<std::ptrdiff_t>(p),
                      pixels.begin() + static_cast<std::ptrdiff_t>(p + 3));
    image.rgba.push_back(channels == 4 ? pixels[p + 3] : 0xff);
  }
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: write_icon ICON.png OUTPUT.cpp\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Image image;
  try {
    image = decodePng(file);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "write_icon: %s: %s\n", argv[1], error.what());
    return 1;
  }
  std::ofstream out(argv[2], std::ios::trunc);
  out << "// Written by write_icon from the game's icon: do not edit.\n"
      << "#include \"window/window_icon.h\"\n\nnamespace window {\nnamespace {\n\n"
      << "const std::uint8_t RGBA[] = {";
  for (std::size_t i = 0; i < image.rgba.size(); ++i) out << (i % 16 == 0 ? "\n    " : " ") << int{image.rgba[i]} << ",";
  out << "\n};\n\n}  // namespace\n\nconst WindowIcon WINDOW_ICON{" << image.width << ", " << image.height
      << ", RGBA};\n\n}  // namespace window\n";
  return out.good() ? 0 : 1;
}
