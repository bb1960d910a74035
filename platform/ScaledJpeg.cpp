#include "platform/detail/ScaledJpeg.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

namespace platform::detail {
namespace {

// The coefficient index, in the order a scan carries them, of row v and column u.
constexpr int kZigzag[8][8] = {
    {0, 1, 5, 6, 14, 15, 27, 28},     {2, 4, 7, 13, 16, 26, 29, 42},   {3, 8, 12, 17, 25, 30, 41, 43},
    {9, 11, 18, 24, 31, 40, 44, 53},  {10, 19, 23, 32, 39, 45, 52, 54}, {20, 22, 33, 38, 46, 51, 55, 60},
    {21, 34, 37, 47, 50, 56, 59, 61}, {35, 36, 48, 49, 57, 58, 62, 63}};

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
        const int size = info.comp_info[c].DCT_scaled_size;
        for (int v = 0; v < size; ++v)
            for (int u = 0; u < size; ++u)
                if (info.coef_bits[c][kZigzag[v][u]] != 0)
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

// Apart from the caller so that nothing with a destructor lives across the jump.
bool Decode(jpeg_decompress_struct* info, Failure* failure, const QByteArray& bytes, QSize target, QImage* image)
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
    const int denominator = Denominator(natural, target);
    if (denominator == 1)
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

QImage DecodeProgressiveJpegAt(const QByteArray& bytes, QSize target)
{
    if (!target.isValid() || target.isEmpty())
        return QImage();
    jpeg_decompress_struct info;
    Failure failure;
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = Fail;
    failure.manager.emit_message = Quiet;
    jpeg_create_decompress(&info);
    QImage image;
    const bool decoded = Decode(&info, &failure, bytes, target, &image);
    jpeg_destroy_decompress(&info);
    if (!decoded)
        return QImage();
    if (image.size() != target)
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace platform::detail
