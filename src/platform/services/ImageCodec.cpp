/*
 * Turns PNG, JPEG and GIF bytes into RGBA pixels, reads their dimensions alone, and writes PNG.
 * The leading bytes choose the decoder, and each decoder checks the size its header gives against
 * the shared limits before it allocates pixels. The three libraries report errors differently:
 * libpng and giflib by return value, libjpeg by a callback that must not return, which here jumps
 * back into the decoding function. Callers see all of these as an empty result.
 */
#include "platform/services/ImageCodec.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

namespace platform {

namespace {

bool withinLimits(uint64_t width, uint64_t height) { return ImageCodec::withinLimits(width, height); }

std::optional<RgbaImage> decodePng(std::string_view bytes) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    // Reads the header only, filling in width and height, so the limits are checked before any
    // pixel memory is asked for.
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
    if (!withinLimits(image.width, image.height)) {
        png_image_free(&image);
        return std::nullopt;
    }
    // Must be set before PNG_IMAGE_SIZE and the finishing read: the macro computes the buffer from
    // it (100 x 50 gives 20000 bytes), and libpng converts palette, grey or 16-bit input to it.
    image.format = PNG_FORMAT_RGBA;
    RgbaImage out;
    out.width = image.width;
    out.height = image.height;
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return out;
}

// ---- JPEG: libjpeg-turbo. Its errors leave through longjmp, so the decoding
// function keeps no object with a destructor of its own: the pixels live in
// the caller's image.

struct JpegErrors {
    // Must stay the first member: libjpeg knows only a pointer to it, which jpegFailed casts back
    // to the whole struct to reach the jump buffer.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void jpegFailed(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1); }

// Replaces libjpeg's default, which prints its messages to stderr.
void jpegQuiet(j_common_ptr) {}

// A progressive picture can ask for any number of scans over the same
// pixels; real ones use about ten.
constexpr int kMaxJpegScans = 256;
constexpr long kMaxJpegWorkingMemory = 256L * 1024 * 1024;

// libjpeg calls this repeatedly while it works. The scan number exists only in the decompress
// struct, hence the test before the cast; scan 257 ends the decoding through the same jump as any
// other error.
void jpegProgress(j_common_ptr cinfo) {
    if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxJpegScans)
        jpegFailed(cinfo);
}

bool decodeJpegInto(std::string_view bytes, RgbaImage& out) {
    jpeg_decompress_struct cinfo;
    JpegErrors errors;
    jpeg_progress_mgr progress;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegFailed;
    errors.manager.output_message = jpegQuiet;
    // Returns 0 when first passed and 1 when jpegFailed jumps here. It has to be armed before
    // jpeg_create_decompress, which can fail too; the struct zeroed above lets the destroy call
    // cope with a half-made decoder.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // Set only after the create call, which clears the struct apart from a few fields such as err,
    // and which also makes the memory manager used two lines down.
    progress.progress_monitor = jpegProgress;
    cinfo.progress = &progress;
    cinfo.mem->max_memory_to_use = kMaxJpegWorkingMemory;
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK || !withinLimits(cinfo.image_width, cinfo.image_height)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // Belongs between reading the header, which picks a default colour space, and starting the
    // decompression, which fixes it. The libjpeg-turbo extension writes four bytes a pixel with
    // alpha 255.
    cinfo.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    // The output size is settled only by the start call, so it is checked again before it sizes
    // the buffer.
    if (cinfo.output_components != 4 || !withinLimits(cinfo.output_width, cinfo.output_height)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    out.width = cinfo.output_width;
    out.height = cinfo.output_height;
    out.pixels.resize(size_t(out.width) * out.height * 4);
    const size_t stride = size_t(out.width) * 4;
    while (cinfo.output_scanline < cinfo.output_height) {
        // output_scanline advances with each row read, so the target moves with it: at width 100,
        // row 3 starts at byte 1200.
        JSAMPROW row = reinterpret_cast<JSAMPROW>(out.pixels.data() + stride * cinfo.output_scanline);
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// Stops after the header, so it needs no scan or memory cap. The limits are left out on purpose of
// the result: an oversized picture still reports its size.
bool jpegDimensions(std::string_view bytes, ImageCodec::Dimensions& out) {
    jpeg_decompress_struct cinfo;
    JpegErrors errors;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegFailed;
    errors.manager.output_message = jpegQuiet;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    const bool read = jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK;
    // Copied out before the destroy call, while the struct is still in use.
    out.width = cinfo.image_width;
    out.height = cinfo.image_height;
    jpeg_destroy_decompress(&cinfo);
    return read;
}

std::optional<RgbaImage> decodeJpeg(std::string_view bytes) {
    RgbaImage out;
    // A failed decoding may have sized or partly filled the image; it is dropped here.
    if (!decodeJpegInto(bytes, out)) return std::nullopt;
    return out;
}

// ---- GIF: giflib, record by record, so that only the first frame is ever
// read (a file of many frames is no bigger a picture).

struct GifSource {
    std::string_view bytes;
    size_t at = 0;
};

// giflib's read callback. It hands over no more than is left, so with 10 bytes left and 16 wanted
// it returns 10, and giflib takes the short count as a failed read.
int gifRead(GifFileType* gif, GifByteType* buffer, int wanted) {
    auto* source = static_cast<GifSource*>(gif->UserData);
    const size_t left = source->bytes.size() - source->at;
    const size_t n = wanted < 0 ? 0 : std::min(left, static_cast<size_t>(wanted));
    std::memcpy(buffer, source->bytes.data() + source->at, n);
    source->at += n;
    return static_cast<int>(n);
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

// The frame's colour indices, rows top to bottom, whatever the interlacing.
bool readGifFrame(GifFileType* gif, std::vector<GifByteType>& indices) {
    const GifImageDesc& desc = gif->Image;
    const size_t width = static_cast<size_t>(desc.Width);
    const size_t height = static_cast<size_t>(desc.Height);
    indices.assign(width * height, 0);
    if (desc.Interlace) {
        // Interlaced rows arrive in four passes, and each goes straight to its final place. For
        // height 10 the order is 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
        static constexpr int kStart[] = {0, 4, 2, 1};
        static constexpr int kStep[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (size_t y = kStart[pass]; y < height; y += kStep[pass])
                if (DGifGetLine(gif, indices.data() + y * width, desc.Width) != GIF_OK) return false;
        return true;
    }
    for (size_t y = 0; y < height; ++y)
        if (DGifGetLine(gif, indices.data() + y * width, desc.Width) != GIF_OK) return false;
    return true;
}

std::optional<RgbaImage> decodeGif(std::string_view bytes) {
    GifSource source{bytes};
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&source, gifRead, &error));
    if (!gif || !withinLimits(uint64_t(gif->SWidth), uint64_t(gif->SHeight))) return std::nullopt;
    // -1 equals no colour index, so without a graphic control extension no index counts as
    // transparent. The value must outlive the loop's turns, because the extension comes before the
    // frame it describes.
    int transparent = -1;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif.get(), &type) != GIF_OK) return std::nullopt;
        if (type == TERMINATE_RECORD_TYPE) return std::nullopt;  // no frame at all
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            // giflib puts the block's length in block[0] and its data from block[1] on, so a
            // length of 4 is what makes block[4] readable.
            if (DGifGetExtension(gif.get(), &code, &block) != GIF_OK) return std::nullopt;
            // Graphic control: flags, delay (2 bytes), transparent index.
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4 && (block[1] & 1)) transparent = block[4];
            // The remaining sub-blocks have to be consumed before the next record can be read; a
            // null block marks their end.
            while (block) {
                if (DGifGetExtensionNext(gif.get(), &block) != GIF_OK) return std::nullopt;
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif.get()) != GIF_OK) return std::nullopt;
        const GifImageDesc& desc = gif->Image;
        // A frame's own palette takes precedence over the file's global one.
        const ColorMapObject* colours = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        // The frame's size is stated apart from the screen's and sizes the index buffer, so it
        // needs its own check.
        if (!colours || desc.Left < 0 || desc.Top < 0 || !withinLimits(uint64_t(desc.Width), uint64_t(desc.Height)))
            return std::nullopt;
        std::vector<GifByteType> indices;
        if (!readGifFrame(gif.get(), indices)) return std::nullopt;
        // The frame on the logical screen; what it leaves uncovered is
        // transparent.
        RgbaImage out;
        out.width = static_cast<uint32_t>(gif->SWidth);
        out.height = static_cast<uint32_t>(gif->SHeight);
        out.pixels.assign(size_t(out.width) * out.height * 4, '\0');
        // Clips the frame to the screen: on a screen 100 wide, a frame 20 wide at Left 90 has only
        // its columns 0 to 9 drawn.
        for (size_t y = 0; y < size_t(desc.Height) && size_t(desc.Top) + y < out.height; ++y) {
            for (size_t x = 0; x < size_t(desc.Width) && size_t(desc.Left) + x < out.width; ++x) {
                const int index = indices[y * size_t(desc.Width) + x];
                // Skipped pixels keep the zeros assigned above, alpha included; an index beyond
                // the palette is treated the same way.
                if (index == transparent || index >= colours->ColorCount) continue;
                const GifColorType& c = colours->Colors[index];
                // With Top 2, Left 5 and a screen 100 wide, frame pixel x 3, y 1 lands at (3 * 100
                // + 8) * 4 = byte 1232.
                char* pixel = out.pixels.data() + ((size_t(desc.Top) + y) * out.width + size_t(desc.Left) + x) * 4;
                pixel[0] = static_cast<char>(c.Red);
                pixel[1] = static_cast<char>(c.Green);
                pixel[2] = static_cast<char>(c.Blue);
                pixel[3] = static_cast<char>(0xFF);
            }
        }
        return out;
    }
}

}  // namespace

ImageCodec::Format ImageCodec::sniff(std::string_view bytes) {
    if (bytes.size() >= 8 && bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) return Format::Png;
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xFF\xD8\xFF") return Format::Jpeg;
    if (bytes.size() >= 6 && (bytes.substr(0, 6) == "GIF87a" || bytes.substr(0, 6) == "GIF89a")) return Format::Gif;
    return Format::Unknown;
}

bool ImageCodec::withinLimits(uint64_t width, uint64_t height) {
    // The side checks come first and keep the product small. 8192 x 2048 is exactly kMaxPixels and
    // passes; 8192 x 2049 does not, though both sides are allowed.
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels;
}

std::optional<ImageCodec::Dimensions> ImageCodec::dimensions(std::string_view bytes) {
    Dimensions out;
    switch (sniff(bytes)) {
        case Format::Png: {
            png_image image;
            std::memset(&image, 0, sizeof image);
            image.version = PNG_IMAGE_VERSION;
            if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
            out = {image.width, image.height};
            // No finishing read follows to release libpng's state, so it is freed here.
            png_image_free(&image);
            return out;
        }
        case Format::Jpeg:
            if (!jpegDimensions(bytes, out)) return std::nullopt;
            return out;
        case Format::Gif: {
            GifSource source{bytes};
            int error = 0;
            std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&source, gifRead, &error));
            if (!gif) return std::nullopt;
            return Dimensions{static_cast<uint32_t>(gif->SWidth), static_cast<uint32_t>(gif->SHeight)};
        }
        case Format::Unknown:
            break;
    }
    return std::nullopt;
}

std::optional<RgbaImage> ImageCodec::decode(std::string_view bytes) {
    switch (sniff(bytes)) {
        case Format::Png:
            return decodePng(bytes);
        case Format::Jpeg:
            return decodeJpeg(bytes);
        case Format::Gif:
            return decodeGif(bytes);
        case Format::Unknown:
            break;
    }
    return std::nullopt;
}

std::optional<std::string> ImageCodec::encodePng(const RgbaImage& image) {
    if (!withinLimits(image.width, image.height)) return std::nullopt;
    // libpng is given no buffer length, so a short pixel string would be read past its end.
    if (image.pixels.size() != size_t(image.width) * image.height * 4) return std::nullopt;
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = image.width;
    png.height = image.height;
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With a null buffer libpng only computes the size; the second call writes the bytes into
    // memory of that size.
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels.data(), 0, nullptr) || size == 0)
        return std::nullopt;
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.pixels.data(), 0, nullptr)) return std::nullopt;
    out.resize(size);
    return out;
}

}  // namespace platform
