#include "toolkit/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quillmoor::toolkit {

namespace {

// Source-over of premultiplied pixels: src + dst * (255 - src alpha) / 255,
// two channels at a time. Cannot carry: each channel of src is at most its
// alpha, and the scaled dst channel at most 255 minus that alpha.
inline Pixel over(Pixel dst, Pixel src) {
    uint32_t inv = 255 - (src >> 24);
    uint32_t rb = (dst & 0x00FF00FFu) * inv + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    uint32_t ag = ((dst >> 8) & 0x00FF00FFu) * inv + 0x00800080u;
    ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
    return src + (rb | ag);
}

// Every channel of p times the byte k / 255.
inline Pixel scaleBy(Pixel p, uint32_t k) {
    uint32_t rb = (p & 0x00FF00FFu) * k + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    uint32_t ag = ((p >> 8) & 0x00FF00FFu) * k + 0x00800080u;
    ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
    return rb | ag;
}

// Writes p over n pixels: a plain store when opaque, nothing when clear.
inline void paintSpan(Pixel* d, int n, Pixel p) {
    uint32_t a = p >> 24;
    if (a == 255) {
        std::fill(d, d + n, p);
    } else if (a != 0) {
        for (int i = 0; i < n; ++i)
            d[i] = over(d[i], p);
    }
}

// The target pixels [first, last) whose centres lie in [min(a, b), max(a, b)),
// cut to [lo, hi). False when none, also for NaN and infinite edges.
bool pixelSpan(double a, double b, int lo, int hi, int& first, int& last) {
    double s = std::ceil(std::min(a, b) - 0.5);
    double e = std::ceil(std::max(a, b) - 0.5);
    s = std::max(s, static_cast<double>(lo));
    e = std::min(e, static_cast<double>(hi));
    if (!(s < e)) return false;
    first = static_cast<int>(s);
    last = static_cast<int>(e);
    return true;
}

// Shades: what a source pixel becomes under each paint filter.
struct NoFilter {
    Pixel operator()(Pixel p) const { return p; }
};
struct TintFilter {
    Pixel color;  // premultiplied
    Pixel operator()(Pixel p) const { return scaleBy(color, p >> 24); }
};
struct ModulateFilter {
    uint32_t r, g, b, a;  // the premultiplied colour's channels
    Pixel operator()(Pixel p) const {
        return mulDiv255(p & 0xFF, r) | mulDiv255((p >> 8) & 0xFF, g) << 8 |
               mulDiv255((p >> 16) & 0xFF, b) << 16 | mulDiv255(p >> 24, a) << 24;
    }
};

}  // namespace

Canvas::Canvas(Image& target) : target_(target) {
    State initial;
    initial.clipX1 = target.width();
    initial.clipY1 = target.height();
    stack_.reserve(16);
    stack_.push_back(initial);
    runs_.reserve(static_cast<std::size_t>(target.width()));
    spans_.resize(static_cast<std::size_t>(target.width()));
}

void Canvas::save() {
    stack_.push_back(stack_.back());
}

void Canvas::restore() {
    if (stack_.size() > 1) stack_.pop_back();
}

void Canvas::translate(double dx, double dy) {
    State& s = stack_.back();
    s.tx += s.sx * dx;
    s.ty += s.sy * dy;
}

void Canvas::scale(double sx, double sy) {
    State& s = stack_.back();
    s.sx *= sx;
    s.sy *= sy;
}

void Canvas::clipRect(const Rect& r) {
    Box box = cover(r);
    State& s = stack_.back();
    if (box.empty()) box = {s.clipX0, s.clipY0, s.clipX0, s.clipY0};
    s.clipX0 = box.x0;
    s.clipY0 = box.y0;
    s.clipX1 = box.x1;
    s.clipY1 = box.y1;
}

Canvas::Box Canvas::cover(const Rect& r) const {
    const State& s = state();
    Box box;
    if (!pixelSpan(r.x * s.sx + s.tx, r.right() * s.sx + s.tx, s.clipX0, s.clipX1, box.x0,
                   box.x1) ||
        !pixelSpan(r.y * s.sy + s.ty, r.bottom() * s.sy + s.ty, s.clipY0, s.clipY1, box.y0,
                   box.y1)) {
        return {};
    }
    return box;
}

void Canvas::fillBox(const Box& box, Pixel p) {
    for (int y = box.y0; y < box.y1; ++y) {
        paintSpan(target_.row(y).data() + box.x0, box.x1 - box.x0, p);
    }
}

void Canvas::clear(Color c) {
    const State& s = state();
    Pixel p = premultiply(c);
    for (int y = s.clipY0; y < s.clipY1; ++y) {
        Pixel* d = target_.row(y).data();
        std::fill(d + s.clipX0, d + s.clipX1, p);
    }
}

void Canvas::fillRect(const Rect& r, Color c) {
    Box box = cover(r);
    if (!box.empty()) fillBox(box, premultiply(c));
}

void Canvas::strokeRect(const Rect& r, Color c) {
    Rect outer = r.inflated(0.5);
    Rect inner = r.inflated(-0.5);
    if (!(inner.width > 0 && inner.height > 0)) {
        fillRect(outer, c);
        return;
    }
    // Top and bottom bands run the full width; the sides fill between them.
    fillRect({outer.x, outer.y, outer.width, inner.y - outer.y}, c);
    fillRect({outer.x, inner.bottom(), outer.width, outer.bottom() - inner.bottom()}, c);
    fillRect({outer.x, inner.y, inner.x - outer.x, inner.height}, c);
    fillRect({inner.right(), inner.y, outer.right() - inner.right(), inner.height}, c);
}

void Canvas::fillRectsEvenOdd(std::span<const Rect> rects, Color c) {
    boxes_.clear();
    Box bounds{width(), height(), 0, 0};
    for (const Rect& r : rects) {
        Box box = cover(r);
        if (box.empty()) continue;
        boxes_.push_back(box);
        bounds = {std::min(bounds.x0, box.x0), std::min(bounds.y0, box.y0),
                  std::max(bounds.x1, box.x1), std::max(bounds.y1, box.y1)};
    }
    Pixel p = premultiply(c);
    for (int y = bounds.y0; y < bounds.y1; ++y) {
        edges_.clear();
        for (const Box& box : boxes_) {
            if (y < box.y0 || y >= box.y1) continue;
            edges_.push_back(box.x0);
            edges_.push_back(box.x1);
        }
        std::sort(edges_.begin(), edges_.end());
        Pixel* d = target_.row(y).data();
        bool odd = false;
        for (std::size_t i = 0; i + 1 < edges_.size(); ++i) {
            odd = !odd;
            if (odd && edges_[i] < edges_[i + 1])
                paintSpan(d + edges_[i], edges_[i + 1] - edges_[i], p);
        }
    }
}

void Canvas::drawImage(const Image& image, double x, double y, const Paint& paint) {
    double w = image.width(), h = image.height();
    drawImageRect(image, {0, 0, w, h}, {x, y, w, h}, paint);
}

void Canvas::drawImageRect(const Image& image, const Rect& src, const Rect& dst,
                           const Paint& paint) {
    if (&image == &target_ || image.empty()) return;
    switch (paint.filter) {
        case Paint::Filter::none:
            blit(image, src, dst, NoFilter{});
            break;
        case Paint::Filter::tint:
            blit(image, src, dst, TintFilter{premultiply(paint.color)});
            break;
        case Paint::Filter::modulate: {
            Pixel c = premultiply(paint.color);
            blit(image, src, dst,
                 ModulateFilter{c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, c >> 24});
            break;
        }
    }
}

template <class Shade>
void Canvas::blit(const Image& image, const Rect& src, const Rect& dst, Shade shade) {
    // The source samples that may be taken: the source rectangle cut to the image.
    double sx0 = std::max(src.x, 0.0), sx1 = std::min(src.right(), double(image.width()));
    double sy0 = std::max(src.y, 0.0), sy1 = std::min(src.bottom(), double(image.height()));
    if (!(sx0 < sx1 && sy0 < sy1)) return;
    Box box = cover(dst);
    if (box.empty()) return;

    // A target pixel centre c maps back to the unit u = (c - t) / s, and from
    // the destination rectangle into the source rectangle.
    const State& s = state();
    double kx = src.width / dst.width, ky = src.height / dst.height;
    double rx = 1 / s.sx, ry = 1 / s.sy;
    auto sourceX = [&](int x) { return src.x + ((x + 0.5 - s.tx) * rx - dst.x) * kx; };
    auto sourceY = [&](int y) { return src.y + ((y + 0.5 - s.ty) * ry - dst.y) * ky; };

    // Columns that take the same source pixel form one run.
    runs_.clear();
    bool whole = true;  // every column of the box takes a sample
    for (int x = box.x0; x < box.x1; ++x) {
        double f = sourceX(x);
        if (!(f >= sx0 && f < sx1)) {
            whole = false;
            continue;
        }
        int ix = std::clamp(static_cast<int>(f), 0, image.width() - 1);
        if (!runs_.empty() && runs_.back().src == ix && runs_.back().end == x) {
            ++runs_.back().end;
        } else {
            runs_.push_back({ix, x, x + 1});
        }
    }

    const int n = box.x1 - box.x0;
    if (whole && runs_.size() == std::size_t(n) && runs_.back().src - runs_.front().src == n - 1) {
        // One source pixel to one target pixel, left to right: a straight
        // loop that the compiler turns into vector code.
        const int first = runs_.front().src;
        for (int y = box.y0; y < box.y1; ++y) {
            double f = sourceY(y);
            if (!(f >= sy0 && f < sy1)) continue;
            const Pixel* from =
                image.row(std::clamp(static_cast<int>(f), 0, image.height() - 1)).data() + first;
            Pixel* d = target_.row(y).data() + box.x0;
            for (int i = 0; i < n; ++i)
                d[i] = over(d[i], shade(from[i]));
        }
        return;
    }
    if (2 * runs_.size() > std::size_t(n)) {
        // Hardly enlarged: each source pixel covers one or two target pixels,
        // and compositing every one without a test is cheaper than guessing
        // which are clear.
        for (int y = box.y0; y < box.y1; ++y) {
            double f = sourceY(y);
            if (!(f >= sy0 && f < sy1)) continue;
            const Pixel* from =
                image.row(std::clamp(static_cast<int>(f), 0, image.height() - 1)).data();
            Pixel* d = target_.row(y).data();
            for (const Run& run : runs_) {
                Pixel p = shade(from[run.src]);
                for (int x = run.begin; x < run.end; ++x)
                    d[x] = over(d[x], p);
            }
        }
        return;
    }

    // Enlarged: each source row is worked out once into spans (clear pixels
    // dropped) and laid on every target row it covers; when it is opaque from
    // edge to edge, its later target rows are plain copies of the first.
    int spansRow = -1;
    std::size_t spanCount = 0;
    bool opaqueRow = false;
    const Pixel* copyFrom = nullptr;
    for (int y = box.y0; y < box.y1; ++y) {
        double f = sourceY(y);
        if (!(f >= sy0 && f < sy1)) continue;
        int iy = std::clamp(static_cast<int>(f), 0, image.height() - 1);
        Pixel* d = target_.row(y).data();
        if (iy != spansRow) {
            spansRow = iy;
            copyFrom = nullptr;
            opaqueRow = whole;
            spanCount = 0;
            const Pixel* from = image.row(iy).data();
            for (const Run& run : runs_) {
                Pixel p = shade(from[run.src]);
                opaqueRow &= p >> 24 == 255;
                spans_[spanCount] = {run.begin, run.end, p};
                spanCount += p != 0;
            }
        } else if (copyFrom != nullptr) {
            std::memcpy(d + box.x0, copyFrom + box.x0, sizeof(Pixel) * std::size_t(n));
            continue;
        }
        for (std::size_t i = 0; i < spanCount; ++i) {
            const Span& span = spans_[i];
            paintSpan(d + span.begin, span.end - span.begin, span.pixel);
        }
        if (opaqueRow) copyFrom = d;
    }
}

}  // namespace quillmoor::toolkit
