#pragma once

// The logical picture in a window of any size: enlarged by the largest whole
// number that fits (at least 1), so that every logical pixel is a square block
// of device pixels with hard edges, centred at a whole device pixel, with a
// plain letterbox around it. Pointer downs on the picture come back as logical
// positions, wheel scrolls as a page direction; both are ignored on the
// letterbox.

#include <optional>

#include "toolkit/app_public.h"
#include "toolkit/color.h"

namespace quillmoor {

struct LogicalPoint {
    double x = 0;
    double y = 0;
    bool operator==(const LogicalPoint&) const = default;
};

class QuillmoorViewport {
  public:
    // The size of the picture in logical pixels (each at least 1), the colour
    // around it and the view it is shown in.
    QuillmoorViewport(int logicalWidth, int logicalHeight, toolkit::Color letterbox,
                      const toolkit::ViewMetrics& view);

    // max(1, min(physical width div logical width, physical height div logical
    // height)), each quotient truncated.
    static int scaleFor(double physicalWidth, double physicalHeight, int logicalWidth,
                        int logicalHeight);

    int logicalWidth() const { return logicalWidth_; }
    int logicalHeight() const { return logicalHeight_; }
    toolkit::Color letterbox() const { return letterbox_; }
    int scale() const { return scale_; }
    // The picture's top-left corner in device pixels, never left of or above
    // the view (a picture larger than the view is cut on the right and below).
    int left() const { return left_; }
    int top() const { return top_; }
    // The canvas scale of the picture in device-independent units:
    // scale / device pixel ratio.
    double canvasScale() const { return canvasScale_; }

    // The logical position of a point given in device pixels, or none when it
    // lies outside the picture or outside the view.
    std::optional<LogicalPoint> toLogical(double x, double y) const;
    // A scroll on the picture: true for a page back (the wheel turned up),
    // false for a page on, none for a purely horizontal scroll or one outside
    // the picture.
    std::optional<bool> scrollUp(const toolkit::ScrollEvent& event) const;

    // What the embedder shows: the picture placed, on the letterbox.
    toolkit::Frame frame(const toolkit::Image* picture, std::uint64_t version) const;

  private:
    int logicalWidth_;
    int logicalHeight_;
    toolkit::Color letterbox_;
    toolkit::ViewMetrics view_;
    int scale_ = 1;
    int left_ = 0;
    int top_ = 0;
    double canvasScale_ = 1;
};

}  // namespace quillmoor
