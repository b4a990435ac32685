/* The floor of writing a movie crash-safe: it is read with stdio, written to a temporary
 * file beside the target, flushed to the disk (fsync) and renamed over the target.
 *   CrashSafeCopy MOVIE OUT */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 3) return 2;
    FILE* in = fopen(argv[1], "rb");
    if (!in) return 1;
    fseek(in, 0, SEEK_END);
    const long size = ftell(in);
    fseek(in, 0, SEEK_SET);
    char* data = malloc((size_t)size);
    if (!data || fread(data, 1, (size_t)size, in) != (size_t)size) return 1;
    fclose(in);
    const size_t length = strlen(argv[2]);
    char* temporary = malloc(length + 8);
    if (!temporary) return 1;
    memcpy(temporary, argv[2], length);
    memcpy(temporary + length, ".XXXXXX", 8);
    const int fd = mkstemp(temporary);
    if (fd < 0) return 1;
    FILE* out = fdopen(fd, "wb");
    if (!out || fwrite(data, 1, (size_t)size, out) != (size_t)size || fflush(out) != 0 || fsync(fd) != 0) return 1;
    if (fclose(out) != 0 || rename(temporary, argv[2]) != 0) return 1;
    free(temporary);
    free(data);
    return 0;
}
