/*
 * Places a picture of fixed logical size in a view at a whole-number scale and maps pointer
 * positions back onto it. The constructor works out scale and margins once from the view's
 * metrics, and the other methods only read them, so a resized view needs a new viewport. The
 * placement that frame hands out is the one toLogical inverts, which keeps hits in step with the
 * picture shown.
 */
#include "input/viewport.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillmoor {

namespace {

// The truncated quotient of a physical size by a logical one, within int.
int quotient(double physical, int logical) {
    const double q = std::trunc(physical / logical);
    if (!(q > 0)) return 0;  // also NaN
    // Converting a double beyond int's range is undefined, so the cap comes before the cast.
    return q >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : int(q);
}

}  // namespace

QuillmoorViewport::QuillmoorViewport(int logicalWidth, int logicalHeight, toolkit::Color letterbox,
                                     const toolkit::ViewMetrics& view)
    : logicalWidth_(std::max(1, logicalWidth)),
      logicalHeight_(std::max(1, logicalHeight)),
      letterbox_(letterbox),
      view_(view) {
    // A zero, negative or NaN ratio counts as 1, so the division for canvasScale_ stays defined.
    const double ratio = view.devicePixelRatio > 0 ? view.devicePixelRatio : 1;
    // The view's size in device pixels is the available size times the ratio.
    const double physicalWidth = std::max(0, view.width);
    const double physicalHeight = std::max(0, view.height);
    scale_ = scaleFor(physicalWidth, physicalHeight, logicalWidth_, logicalHeight_);
    const double pictureWidth = double(scale_) * logicalWidth_;
    const double pictureHeight = double(scale_) * logicalHeight_;
    // A 320 x 200 picture in a 1000 x 700 view gets scale 3 (quotients 3 and 3), so left is (1000
    // - 960) / 2 = 20 and top 50. A picture wider than the view would give a negative margin,
    // hence the 0.
    left_ = int(std::max(0.0, std::floor((physicalWidth - pictureWidth) / 2)));
    top_ = int(std::max(0.0, std::floor((physicalHeight - pictureHeight) / 2)));
    canvasScale_ = scale_ / ratio;
}

int QuillmoorViewport::scaleFor(double physicalWidth, double physicalHeight, int logicalWidth,
                                int logicalHeight) {
    if (logicalWidth < 1 || logicalHeight < 1) return 1;
    return std::max(1, std::min(quotient(physicalWidth, logicalWidth),
                                quotient(physicalHeight, logicalHeight)));
}

std::optional<LogicalPoint> QuillmoorViewport::toLogical(double x, double y) const {
    // The picture's rectangle, cut to the view: nothing beyond the view shows.
    const double right =
        std::min(double(left_) + double(scale_) * logicalWidth_, double(view_.width));
    const double bottom =
        std::min(double(top_) + double(scale_) * logicalHeight_, double(view_.height));
    // Right and bottom edges are exclusive, and a NaN coordinate fails the test too.
    if (!(x >= left_ && x < right && y >= top_ && y < bottom)) return std::nullopt;
    return LogicalPoint{(x - left_) / scale_, (y - top_) / scale_};
}

std::optional<bool> QuillmoorViewport::scrollUp(const toolkit::ScrollEvent& event) const {
    if (!toLogical(event.x, event.y)) return std::nullopt;
    if (event.dy < 0) return true;
    if (event.dy > 0) return false;
    return std::nullopt;
}

toolkit::Frame QuillmoorViewport::frame(const toolkit::Image* picture,
                                        std::uint64_t version) const {
    return {.picture = picture,
            .version = version,
            .backdrop = letterbox_,
            .x = left_,
            .y = top_,
            .scale = scale_};
}

}  // namespace quillmoor
