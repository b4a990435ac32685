/* The floor of listing a movie of DefineBitsJPEG2 bitmaps: the movie read, its records
 * walked and every JPEG decoded with libjpeg-turbo into fresh memory (blue, green, red rows
 * padded to four bytes, as a preview is held), in one process.
 *   JpegFloor MOVIE */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <jpeglib.h>

static unsigned U16(const uint8_t* p) { return p[0] | (unsigned)p[1] << 8; }
static uint32_t U32(const uint8_t* p) { return U16(p) | (uint32_t)U16(p + 2) << 16; }

static int Decode(const uint8_t* data, unsigned long length)
{
    struct jpeg_decompress_struct cinfo;
    struct jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, length);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    const size_t stride = ((size_t)cinfo.output_width * 3 + 3) & ~(size_t)3;
    uint8_t* pixels = malloc(stride * cinfo.output_height);
    JSAMPROW* rows = malloc(sizeof(JSAMPROW) * cinfo.output_height);
    if (!pixels || !rows) return 0;
    for (JDIMENSION y = 0; y < cinfo.output_height; ++y) rows[y] = pixels + (cinfo.output_height - 1 - y) * stride;
    while (cinfo.output_scanline < cinfo.output_height) {
        jpeg_read_scanlines(&cinfo, rows + cinfo.output_scanline, cinfo.output_height - cinfo.output_scanline);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    free(rows);
    free(pixels);
    return 1;
}

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    FILE* f = fopen(argv[1], "rb");
    if (!f) return 1;
    fseek(f, 0, SEEK_END);
    const long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    uint8_t* movie = malloc((size_t)size);
    if (!movie || fread(movie, 1, (size_t)size, f) != (size_t)size) return 1;
    fclose(f);
    /* After the 8-byte header: the frame RECT, the frame rate and count. */
    const unsigned bits = movie[8] >> 3;
    size_t pos = 8 + (5 + 4 * bits + 7) / 8 + 4;
    unsigned count = 0;
    while (pos + 2 <= (size_t)size) {
        const unsigned head = U16(movie + pos);
        const unsigned code = head >> 6;
        uint32_t length = head & 0x3F;
        pos += 2;
        if (length == 0x3F) {
            length = U32(movie + pos);
            pos += 4;
        }
        if (code == 0) break;
        if (code == 21 && Decode(movie + pos + 2, length - 2)) ++count;
        pos += length;
    }
    printf("%u bitmaps\n", count);
    free(movie);
    return 0;
}
