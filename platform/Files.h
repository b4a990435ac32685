// The small file utilities the movie loader and the picture writers rest on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Size of a file by name without opening it; 0 for a folder or a missing name.
uint32_t QueryFileSize(const std::string& path);

// Reads up to capacity bytes of the file into block. False (after reporting ErrFileOpen
// and showing the path) when the file cannot be opened.
bool ReadWholeFile(const std::string& path, uint8_t* block, uint32_t& count, uint32_t capacity);

// Makes the memory pages of the block that a write will fill at once, in one call, rather
// than one fault at a time; a block of less than 64 KiB is left alone.
void PrepareForWriting(uint8_t* block, size_t size);

// Cuts the name at its last point: a.b.bmp becomes a.b; a name without a point stays.
void StripExtension(std::string& name);
