#include "platform/detail/ScaledJpeg.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <jpeglib.h>
#include <utility>
#include <vector>

namespace platform::detail {
namespace {

// The coefficients, one bit per place in scan order, that libjpeg's transform
// of that size reads: the 1x1 reads the DC alone, but the reduced 2x2 and 4x4
// read from all over the block, the highest frequencies included.
std::uint64_t CoefficientsRead(int transformSize)
{
    return transformSize == 1 ? std::uint64_t(1) : ~std::uint64_t(0);
}

// By component id, the coefficients needed, one bit per place in scan order.
using Bands = std::array<std::uint64_t, 256>;

struct Needed {
    int denominator = 1;
    Bands byComponent{};
};

std::uint64_t Band(int from, int to)
{
    std::uint64_t band = 0;
    for (int k = from; k <= to && k < 64; ++k)
        band |= std::uint64_t(1) << k;
    return band;
}

struct Scan {
    qsizetype from = 0; // its marker
    qsizetype to = 0;   // the marker after its data
    std::vector<int> components;
    std::uint64_t band = 0;
};

// The bytes with the scans left out that touch no coefficient needed: nothing
// that is read changes, and most of a progressive file is never decoded. What
// is needed is the DC alone or the whole block, so a scan kept never refines
// one left out. Anything unexpected gives the bytes back as they are, for the
// decoder to judge.
QByteArray WithoutScansNotNeeded(const QByteArray& bytes, const Bands& needed)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    std::vector<Scan> scans;
    std::vector<std::pair<qsizetype, qsizetype>> pieces; // kept as they are; a scan is {-index - 1, 0}
    if (size < 4 || data[0] != 0xff || data[1] != 0xd8)
        return bytes;
    pieces.push_back({0, 2});
    qsizetype at = 2;
    for (;;) {
        while (at + 1 < size && data[at] == 0xff && data[at + 1] == 0xff)
            ++at; // fill bytes before a marker
        if (at + 2 > size || data[at] != 0xff)
            return bytes;
        const int marker = data[at + 1];
        if (marker == 0xd9) {
            pieces.push_back({at, at + 2});
            break;
        }
        if (at + 4 > size)
            return bytes;
        const qsizetype end = at + 2 + ((data[at + 2] << 8) | data[at + 3]);
        if (end > size || end < at + 4)
            return bytes;
        if (marker != 0xda) {
            pieces.push_back({at, end});
            at = end;
            continue;
        }
        Scan scan;
        scan.from = at;
        const int count = at + 5 <= end ? data[at + 4] : 0;
        if (count < 1 || at + 5 + 2 * count + 3 > end)
            return bytes;
        for (int i = 0; i < count; ++i)
            scan.components.push_back(data[at + 5 + 2 * i]);
        scan.band = Band(data[at + 5 + 2 * count], data[at + 6 + 2 * count]);
        // The scan's data runs to the next marker other than a restart.
        qsizetype next = end;
        while (next + 1 < size &&
               !(data[next] == 0xff && data[next + 1] != 0 && (data[next + 1] < 0xd0 || data[next + 1] > 0xd7)))
            ++next;
        if (next + 1 >= size)
            return bytes; // cut short: left whole, as the decoder would see it
        scan.to = next;
        scans.push_back(scan);
        pieces.push_back({-static_cast<qsizetype>(scans.size()), 0});
        at = next;
    }
    const auto touches = [&](const Scan& scan) {
        for (int component : scan.components)
            if (needed[component] & scan.band)
                return true;
        return false;
    };
    QByteArray kept;
    kept.reserve(size);
    for (const auto& [from, to] : pieces) {
        if (from >= 0) {
            kept.append(bytes.constData() + from, to - from);
            continue;
        }
        const Scan& scan = scans[static_cast<std::size_t>(-from - 1)];
        if (touches(scan))
            kept.append(bytes.constData() + scan.from, scan.to - scan.from);
    }
    return kept;
}

struct Failure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void Fail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<Failure*>(info->err)->jump, 1);
}

// Counts warnings as the library's own reporter would, and prints nothing.
void Quiet(j_common_ptr info, int level)
{
    if (level < 0)
        ++info->err->num_warnings;
}

// libjpeg's decoder, its errors a jump back to the step that met them.
struct Decompressor {
    jpeg_decompress_struct info;
    Failure failure;

    Decompressor()
    {
        info.err = jpeg_std_error(&failure.manager);
        failure.manager.error_exit = Fail;
        failure.manager.emit_message = Quiet;
        jpeg_create_decompress(&info);
    }
    ~Decompressor() { jpeg_destroy_decompress(&info); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
};

// Qt's reader shrinks by the largest of 1/2, 1/4, 1/8 that keeps the target
// size, and scales the rest of the way smoothly.
int Denominator(QSize natural, QSize target)
{
    const int ratio = std::min(natural.width() / target.width(), natural.height() / target.height());
    return ratio < 2 ? 1 : ratio < 4 ? 2 : ratio < 8 ? 4 : 8;
}

// Every coefficient the chosen transforms use has all its bits.
bool NeededScansRead(const jpeg_decompress_struct& info)
{
    for (int c = 0; c < info.num_components; ++c) {
        const std::uint64_t read = CoefficientsRead(info.comp_info[c].DCT_scaled_size);
        for (int k = 0; k < 64; ++k)
            if ((read >> k & 1) && info.coef_bits[c][k] != 0)
                return false;
    }
    return true;
}

bool HasColourProfile(const jpeg_decompress_struct& info)
{
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next)
        if (marker->marker == JPEG_APP0 + 2)
            return true;
    return false;
}

// The coefficients each component's transform uses at the chosen scale, by
// component id; false when the picture is not one this reads.
bool NeededCoefficients(jpeg_decompress_struct* info, Failure* failure, const QByteArray& bytes, QSize target,
                        Needed* needed)
{
    if (setjmp(failure->jump))
        return false;
    jpeg_mem_src(info, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_save_markers(info, JPEG_APP0 + 2, 0xffff);
    if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK || !jpeg_has_multiple_scans(info) ||
        info->num_components != 3 || info->jpeg_color_space != JCS_YCbCr || HasColourProfile(*info))
        return false;
    const QSize natural(static_cast<int>(info->image_width), static_cast<int>(info->image_height));
    needed->denominator = Denominator(natural, target);
    if (needed->denominator == 1)
        return false;
    info->scale_num = 1;
    info->scale_denom = static_cast<unsigned int>(needed->denominator);
    jpeg_calc_output_dimensions(info);
    for (int c = 0; c < info->num_components; ++c) {
        const jpeg_component_info& component = info->comp_info[c];
        needed->byComponent[component.component_id & 0xff] |= CoefficientsRead(component.DCT_scaled_size);
    }
    return true;
}

// Apart from the caller so that nothing with a destructor lives across the jump.
bool Decode(jpeg_decompress_struct* info, Failure* failure, const QByteArray& bytes, int denominator, QImage* image)
{
    if (setjmp(failure->jump))
        return false;
    jpeg_mem_src(info, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK)
        return false;
    info->scale_num = 1;
    info->scale_denom = static_cast<unsigned int>(denominator);
    info->buffered_image = TRUE;
    // Guessed coefficients would change the pixels of the transforms used.
    info->do_block_smoothing = FALSE;
    info->out_color_space = JCS_EXT_BGRX;
    if (!jpeg_start_decompress(info))
        return false;
    for (;;) {
        const int step = jpeg_consume_input(info);
        if (step == JPEG_REACHED_EOI || step == JPEG_SUSPENDED)
            break;
        if (step == JPEG_SCAN_COMPLETED && NeededScansRead(*info))
            break;
    }
    // Damaged or cut short in what was read: the usual decode makes the best
    // of it, its own way.
    if (failure->manager.num_warnings != 0)
        return false;
    jpeg_start_output(info, info->input_scan_number);
    *image = QImage(static_cast<int>(info->output_width), static_cast<int>(info->output_height), QImage::Format_RGB32);
    if (image->isNull())
        return false;
    while (info->output_scanline < info->output_height) {
        JSAMPROW row = image->scanLine(static_cast<int>(info->output_scanline));
        jpeg_read_scanlines(info, &row, 1);
    }
    jpeg_finish_output(info);
    return true;
}

} // namespace

namespace {

// Apart from the caller so that nothing with a destructor lives across the jump.
bool ReadHeader(jpeg_decompress_struct* info, Failure* failure, const QByteArray& bytes)
{
    if (setjmp(failure->jump))
        return false;
    jpeg_mem_src(info, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    return jpeg_read_header(info, TRUE) == JPEG_HEADER_OK;
}

} // namespace

QSize JpegSize(const QByteArray& bytes)
{
    Decompressor decompressor;
    jpeg_decompress_struct& info = decompressor.info;
    if (!ReadHeader(&info, &decompressor.failure, bytes))
        return QSize();
    return QSize(static_cast<int>(info.image_width), static_cast<int>(info.image_height));
}

QImage DecodeProgressiveJpegAt(const QByteArray& bytes, QSize target)
{
    if (!target.isValid() || target.isEmpty())
        return QImage();
    Decompressor decompressor;
    Needed needed;
    bool decoded = NeededCoefficients(&decompressor.info, &decompressor.failure, bytes, target, &needed);
    QImage image;
    if (decoded) {
        jpeg_abort_decompress(&decompressor.info);
        decoded = Decode(&decompressor.info, &decompressor.failure, WithoutScansNotNeeded(bytes, needed.byComponent),
                         needed.denominator, &image);
    }
    if (!decoded)
        return QImage();
    if (image.size() != target)
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace platform::detail
