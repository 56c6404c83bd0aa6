#pragma once

// The 2-D canvas every painter draws through: software RGBA, no window system.
//
// A Canvas draws into one Image (the screen, or an off-screen picture that is
// drawn later like any other image). Its coordinates are real numbers; the
// current transform maps them to the target's pixels by a scale (negative to
// mirror) and a translation, and a clip rectangle in pixels bounds every write.
// save() and restore() keep both on a small stack.
//
// Coverage follows one rule everywhere: a target pixel belongs to a shape when
// its centre lies inside the shape, left and top edges included, right and
// bottom edges excluded. So rectangles that share an edge neither overlap nor
// leave a gap, at any scale and at fractional positions. Images are sampled the
// same way: the pixel centre is mapped back into the source rectangle and the
// source pixel under it is taken (nearest, never smoothed), which keeps pixel
// art sharp when enlarged.
//
// Colour is composited source-over with premultiplied alpha. Nothing is
// allocated while drawing images, rectangles or text: the canvas keeps its
// scratch buffers, so keep one Canvas per target and reuse it frame to frame.
//
// No input can make the canvas read or write outside its images: source
// rectangles are cut to their image, destinations to the clip, and
// coordinates that are huge, infinite or NaN draw nothing.

#include <span>
#include <vector>

#include "toolkit/color.h"
#include "toolkit/image.h"

namespace quillmoor::toolkit {

// A rectangle in canvas coordinates.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double right() const { return x + width; }
    double bottom() const { return y + height; }
    // Grown by d on every side (shrunk for a negative d).
    Rect inflated(double d) const { return {x - d, y - d, width + 2 * d, height + 2 * d}; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// How the pixels of an image are coloured before they are composited.
struct Paint {
    enum class Filter {
        none,      // the image as it is
        tint,      // source-in: the colour, at the colour's alpha times the pixel's alpha
        modulate,  // each channel, alpha included, multiplied by the colour's
    };
    Filter filter = Filter::none;
    Color color = Color::white();

    static Paint tint(Color c) { return {Filter::tint, c}; }
    static Paint modulate(Color c) { return {Filter::modulate, c}; }
};

class Canvas {
  public:
    // Draws into target, which must outlive the canvas and keep its size. The
    // transform starts as the identity and the clip as the whole target.
    explicit Canvas(Image& target);
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    int width() const { return target_.width(); }
    int height() const { return target_.height(); }

    // --- State: transform and clip --------------------------------------------

    // Pushes the transform and clip; restore() pops them. A restore without a
    // matching save does nothing.
    void save();
    void restore();
    // Moves the origin by (dx, dy) in current units.
    void translate(double dx, double dy);
    // Multiplies the current units; scale(1, -1) mirrors top to bottom.
    void scale(double sx, double sy);
    // Narrows the clip to the pixels that the rectangle covers.
    void clipRect(const Rect& r);

    // --- Drawing --------------------------------------------------------------

    // Sets every pixel inside the clip to c, without compositing.
    void clear(Color c);
    void fillRect(const Rect& r, Color c);
    // A line one unit wide centred on the rectangle's edges; corners are
    // covered once, so a translucent stroke has no darker corners.
    void strokeRect(const Rect& r, Color c);
    // Fills the pixels that lie inside an odd number of the rectangles: a
    // screen-sized rectangle and a few inner ones give a dimmed screen with
    // bright holes.
    void fillRectsEvenOdd(std::span<const Rect> rects, Color c);
    // The whole image with its top-left corner at (x, y), one unit per pixel.
    void drawImage(const Image& image, double x, double y, const Paint& paint = {});
    // The part src of the image (in image pixels, cut to the image) stretched
    // over dst. Drawing the canvas's own target draws nothing.
    void drawImageRect(const Image& image, const Rect& src, const Rect& dst,
                       const Paint& paint = {});

  private:
    struct State {
        double sx = 1, sy = 1, tx = 0, ty = 0;  // pixel = unit * s + t
        int clipX0 = 0, clipY0 = 0, clipX1 = 0, clipY1 = 0;
    };
    // Target pixels [x0, x1) x [y0, y1).
    struct Box {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool empty() const { return x0 >= x1 || y0 >= y1; }
    };
    // One source column drawn over the target columns [begin, end).
    struct Run {
        int src = 0, begin = 0, end = 0;
    };
    // Target columns [begin, end) of one source row that take one pixel.
    struct Span {
        int begin = 0, end = 0;
        Pixel pixel = 0;
    };

    const State& state() const { return stack_.back(); }
    // The clipped pixels that a rectangle in current units covers.
    Box cover(const Rect& r) const;
    void fillBox(const Box& box, Pixel p);
    template <class Shade>
    void blit(const Image& image, const Rect& src, const Rect& dst, Shade shade);

    Image& target_;
    std::vector<State> stack_;
    std::vector<Run> runs_;    // scratch of drawImageRect, one per target column at most
    std::vector<Span> spans_;  // scratch of drawImageRect, sized to the target width
    std::vector<Box> boxes_;   // scratch of fillRectsEvenOdd
    std::vector<int> edges_;   // scratch of fillRectsEvenOdd
};

}  // namespace quillmoor::toolkit
