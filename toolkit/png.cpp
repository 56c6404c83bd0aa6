#include "toolkit/png.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <new>
#include <vector>

namespace quillmoor::toolkit {

namespace {

// Straight 8-bit RGBA in memory order, as libpng hands it over, made
// premultiplied in place.
void premultiplyAll(std::span<Pixel> pixels) {
    for (Pixel& p : pixels) {
        uint32_t a = p >> 24;
        if (a == 255) continue;
        p = premultiply(Color::rgb(p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF, uint8_t(a)));
    }
}

// One decode through libpng's full reading interface. libpng reports an
// error by jumping back to the setjmp of the step that called it, so each
// step below keeps no object with a destructor alive across its libpng calls,
// and everything that outlives a jump lives in the reader itself.
class PngReader {
  public:
    explicit PngReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
    ~PngReader() {
        if (png_ != nullptr) png_destroy_read_struct(&png_, &info_, nullptr);
    }

    const char* message() const { return message_; }
    png_uint_32 width() const { return width_; }
    png_uint_32 height() const { return height_; }

    // The signature, the header and every chunk before the pixels. Nothing is
    // allocated for the picture yet, so its size can be checked first.
    bool readHeader() {
        if (bytes_.size() < 8 || png_sig_cmp(bytes_.data(), 0, 8) != 0) {
            setMessage("no PNG signature");
            return false;
        }
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, onError, onWarning);
        if (png_ == nullptr) {
            setMessage("out of memory");
            return false;
        }
        info_ = png_create_info_struct(png_);
        if (info_ == nullptr) {
            setMessage("out of memory");
            return false;
        }
        if (setjmp(png_jmpbuf(png_))) return false;
        png_set_read_fn(png_, this, onRead);
        // The size cap is ours (kMaxImageSide, checked by the caller); libpng's
        // own smaller default would only give a less helpful message.
        png_set_user_limits(png_, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
        png_read_info(png_, info_);
        width_ = png_get_image_width(png_, info_);
        height_ = png_get_image_height(png_, info_);
        return true;
    }

    // The transforms that turn any colour type and depth into 8-bit RGBA,
    // interlaced or not; libpng then allocates its row buffers.
    bool prepare() {
        if (setjmp(png_jmpbuf(png_))) return false;
        const int depth = png_get_bit_depth(png_, info_);
        const int type = png_get_color_type(png_, info_);
        // Colours are taken as stored: no gamma or colour-space transform is
        // set, so gAMA, cHRM, sRGB and iCCP change nothing.
        if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png_);
        if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png_);
        // A palette's alphas or a grey or RGB colour key (matched at the
        // stored depth, before any scaling).
        if (png_get_valid(png_, info_, PNG_INFO_tRNS) != 0) png_set_tRNS_to_alpha(png_);
        if (depth == 16) png_set_scale_16(png_);
        if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(png_);
        png_set_add_alpha(png_, 0xFF, PNG_FILLER_AFTER);  // only where there is none
        png_set_interlace_handling(png_);
        png_read_update_info(png_, info_);
        if (png_get_rowbytes(png_, info_) != size_t(width_) * 4) {
            setMessage("unexpected pixel layout");
            return false;
        }
        return true;
    }

    // Every row (every pass of an interlaced picture) into rows. The image
    // data's checksum is checked at its end; what follows it (text chunks, the
    // end chunk) is not read, so a file cut after its pixels still shows.
    bool readPixels(png_bytepp rows) {
        if (setjmp(png_jmpbuf(png_))) return false;
        png_read_image(png_, rows);
        return true;
    }

  private:
    static PngReader& of(png_structp png) { return *static_cast<PngReader*>(png_get_io_ptr(png)); }

    static void onRead(png_structp png, png_bytep out, size_t length) {
        PngReader& reader = of(png);
        if (length > reader.bytes_.size() - reader.at_) png_error(png, "unexpected end of data");
        std::memcpy(out, reader.bytes_.data() + reader.at_, length);
        reader.at_ += length;
    }

    [[noreturn]] static void onError(png_structp png, png_const_charp message) {
        static_cast<PngReader*>(png_get_error_ptr(png))->setMessage(message);
        png_longjmp(png, 1);
    }

    // Warnings (an ancillary chunk that is damaged or out of place) are not
    // the player's business: the picture still decodes.
    static void onWarning(png_structp, png_const_charp) {}

    void setMessage(const char* text) {
        std::strncpy(message_, text != nullptr ? text : "", sizeof message_ - 1);
        message_[sizeof message_ - 1] = '\0';
    }

    std::span<const uint8_t> bytes_;
    std::size_t at_ = 0;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    png_uint_32 width_ = 0;
    png_uint_32 height_ = 0;
    char message_[256] = {};
};

}  // namespace

PngDecodeResult decodePng(std::span<const uint8_t> bytes) {
    PngDecodeResult result;
    PngReader reader(bytes);
    if (!reader.readHeader()) {
        result.error = std::string("not a PNG picture: ") + reader.message();
        return result;
    }
    if (reader.width() < 1 || reader.height() < 1 || reader.width() > uint32_t(kMaxImageSide) ||
        reader.height() > uint32_t(kMaxImageSide)) {
        result.error = "picture too large: " + std::to_string(reader.width()) + " by " +
                       std::to_string(reader.height()) + " pixels";
        return result;
    }
    if (!reader.prepare()) {
        result.error = std::string("not a PNG picture: ") + reader.message();
        return result;
    }
    static_assert(sizeof(Pixel) == 4);
    Image image;
    std::vector<png_bytep> rows;
    try {
        image = Image(int(reader.width()), int(reader.height()));
        rows.resize(reader.height());
    } catch (const std::bad_alloc&) {
        result.error = "picture too large: " + std::to_string(reader.width()) + " by " +
                       std::to_string(reader.height()) + " pixels do not fit in memory";
        return result;
    }
    for (int y = 0; y < image.height(); ++y)
        rows[std::size_t(y)] = reinterpret_cast<png_bytep>(image.row(y).data());
    if (!reader.readPixels(rows.data())) {
        result.error = std::string("damaged PNG picture: ") + reader.message();
        return result;
    }
    premultiplyAll(image.pixels());
    result.image = std::move(image);
    return result;
}

std::optional<std::vector<uint8_t>> encodePng(const Image& image) {
    if (image.empty()) return std::nullopt;
    std::vector<Pixel> straight(image.pixels().begin(), image.pixels().end());
    for (Pixel& p : straight) {
        Color c = unpremultiply(p);
        p = uint32_t(c.r()) | uint32_t(c.g()) << 8 | uint32_t(c.b()) << 16 | uint32_t(c.a()) << 24;
    }
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.width());
    png.height = png_uint_32(image.height());
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, straight.data(), 0, nullptr)) {
        png_image_free(&png);
        return std::nullopt;
    }
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, straight.data(), 0, nullptr)) {
        png_image_free(&png);
        return std::nullopt;
    }
    out.resize(size);
    png_image_free(&png);
    return out;
}

}  // namespace quillmoor::toolkit
