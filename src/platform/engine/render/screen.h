#pragma once
#include <stdexcept>
#include <string>

namespace bc::engine {

// The pixel size of the (simulated) screen that cameras project onto and that
// pointer positions are given in: x to the right and y upwards from the
// bottom-left corner.
class Screen {
 public:
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Both at least 1 (std::invalid_argument otherwise).
  void SetSize(int width, int height) {
    if (width < 1 || height < 1)
      throw std::invalid_argument("screen size must be at least 1x1, got " + std::to_string(width) + "x" +
                                  std::to_string(height));
    width_ = width;
    height_ = height;
  }

 private:
  int width_ = 1280;
  int height_ = 720;
};

}  // namespace bc::engine
