/* The floor of replacing the DefineBitsJPEG2 bitmaps of a movie by JPEG files: the movie and
 * each file read with stdio (fopen, fread, fclose), the n-th bitmap's record written anew
 * around the n-th file's bytes and every other record copied, the file length set, and the
 * new movie written crash-safe: a temporary file beside the target, fsync, rename.
 *   CrashSafeReplace MOVIE OUT FILE... */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static unsigned U16(const uint8_t* p) { return p[0] | (unsigned)p[1] << 8; }
static uint32_t U32(const uint8_t* p) { return U16(p) | (uint32_t)U16(p + 2) << 16; }

static uint8_t* ReadFile(const char* path, size_t* size)
{
    FILE* f = fopen(path, "rb");
    if (!f) return NULL;
    size_t capacity = 1 << 16, used = 0;
    uint8_t* data = malloc(capacity);
    for (;;) {
        if (!data) return NULL;
        used += fread(data + used, 1, capacity - used, f);
        if (used < capacity) break;
        capacity *= 2;
        data = realloc(data, capacity);
    }
    fclose(f);
    *size = used;
    return data;
}

static void Put(uint8_t* out, size_t* at, const void* bytes, size_t n)
{
    memcpy(out + *at, bytes, n);
    *at += n;
}

int main(int argc, char** argv)
{
    if (argc < 3) return 2;
    size_t size = 0;
    uint8_t* movie = ReadFile(argv[1], &size);
    if (!movie || size < 9) return 1;
    const int files = argc - 3;
    uint8_t** pictures = malloc(sizeof(uint8_t*) * (size_t)(files + 1));
    size_t* sizes = malloc(sizeof(size_t) * (size_t)(files + 1));
    size_t total = size;
    for (int i = 0; i < files; ++i) {
        pictures[i] = ReadFile(argv[3 + i], &sizes[i]);
        if (!pictures[i]) return 1;
        total += sizes[i] + 12;
    }
    uint8_t* out = malloc(total);
    if (!out) return 1;
    /* After the 8-byte header: the frame RECT, the frame rate and count. */
    const unsigned bits = movie[8] >> 3;
    size_t pos = 8 + (5 + 4 * bits + 7) / 8 + 4, at = 0;
    Put(out, &at, movie, pos);
    int next = 0;
    while (pos + 2 <= size) {
        const size_t start = pos;
        const unsigned head = U16(movie + pos);
        const unsigned code = head >> 6;
        uint32_t length = head & 0x3F;
        pos += 2;
        if (length == 0x3F) {
            length = U32(movie + pos);
            pos += 4;
        }
        if (code == 21 && next < files) {
            const uint32_t body = (uint32_t)sizes[next] + 6;
            const uint8_t header[12] = {(21 << 6 | 0x3F) & 0xFF, 21 >> 2, body & 0xFF, body >> 8 & 0xFF, body >> 16 & 0xFF,
                                        body >> 24, movie[pos], movie[pos + 1], 0xFF, 0xD9, 0xFF, 0xD8};
            Put(out, &at, header, sizeof header);
            Put(out, &at, pictures[next], sizes[next]);
            ++next;
        } else {
            Put(out, &at, movie + start, pos + length - start);
        }
        pos += length;
        if (code == 0) break;
    }
    out[4] = at & 0xFF;
    out[5] = at >> 8 & 0xFF;
    out[6] = at >> 16 & 0xFF;
    out[7] = at >> 24 & 0xFF;

    const size_t length = strlen(argv[2]);
    char* temporary = malloc(length + 8);
    if (!temporary) return 1;
    memcpy(temporary, argv[2], length);
    memcpy(temporary + length, ".XXXXXX", 8);
    const int fd = mkstemp(temporary);
    if (fd < 0) return 1;
    FILE* file = fdopen(fd, "wb");
    if (!file || fwrite(out, 1, at, file) != at || fflush(file) != 0 || fsync(fd) != 0) return 1;
    if (fclose(file) != 0 || rename(temporary, argv[2]) != 0) return 1;
    return 0;
}
