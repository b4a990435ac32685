/* The floor of exporting a movie of DefineBitsJPEG2 bitmaps: the movie read with stdio, its
 * records walked, and the files an export of it holds written with open, write and close:
 * OUT/images/ID.jpg, the JPEG data of each record as stored, and OUT/manifest.json, the bytes
 * of a manifest prepared beforehand (no digest is worked out here). OUT/images and
 * OUT/sounds are made as the export makes them.
 *   ExportFloor MOVIE MANIFEST OUT */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static unsigned U16(const uint8_t* p) { return p[0] | (unsigned)p[1] << 8; }
static uint32_t U32(const uint8_t* p) { return U16(p) | (uint32_t)U16(p + 2) << 16; }

static uint8_t* ReadWhole(const char* path, size_t* size)
{
    FILE* f = fopen(path, "rb");
    if (!f) return NULL;
    fseek(f, 0, SEEK_END);
    const long length = ftell(f);
    fseek(f, 0, SEEK_SET);
    uint8_t* data = malloc(length > 0 ? (size_t)length : 1);
    if (!data || fread(data, 1, (size_t)length, f) != (size_t)length) return NULL;
    fclose(f);
    *size = (size_t)length;
    return data;
}

static int WriteFile(const char* path, const uint8_t* data, size_t size)
{
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return 0;
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n <= 0) return 0;
        data += n;
        size -= (size_t)n;
    }
    return close(fd) == 0;
}

int main(int argc, char** argv)
{
    if (argc != 4) return 2;
    size_t size = 0, manifestSize = 0;
    uint8_t* movie = ReadWhole(argv[1], &size);
    if (!movie || size < 9 || memcmp(movie, "FWS", 3) != 0) return 1;
    char path[4096];
    if (mkdir(argv[3], 0777) != 0) return 1;
    snprintf(path, sizeof path, "%s/images", argv[3]);
    if (mkdir(path, 0777) != 0) return 1;
    snprintf(path, sizeof path, "%s/sounds", argv[3]);
    if (mkdir(path, 0777) != 0) return 1;
    /* After the 8-byte header: the frame RECT, the frame rate and count. */
    const unsigned bits = movie[8] >> 3;
    size_t pos = 8 + (5 + 4 * bits + 7) / 8 + 4;
    while (pos + 2 <= size) {
        const unsigned head = U16(movie + pos);
        const unsigned code = head >> 6;
        uint32_t length = head & 0x3F;
        pos += 2;
        if (length == 0x3F) {
            if (pos + 4 > size) return 1;
            length = U32(movie + pos);
            pos += 4;
        }
        if (code == 0) break;
        if (length > size - pos) return 1;
        if (code == 21 && length >= 2) { /* DefineBitsJPEG2: the id, then the JPEG data */
            snprintf(path, sizeof path, "%s/images/%u.jpg", argv[3], U16(movie + pos));
            if (!WriteFile(path, movie + pos + 2, length - 2)) return 1;
        }
        pos += length;
    }
    uint8_t* manifest = ReadWhole(argv[2], &manifestSize);
    if (!manifest) return 1;
    snprintf(path, sizeof path, "%s/manifest.json", argv[3]);
    if (!WriteFile(path, manifest, manifestSize)) return 1;
    free(manifest);
    free(movie);
    return 0;
}
