// What a picture or sound file is, told by its first bytes, for the messages that name it.
#pragma once

#include <cstddef>
#include <string>

// "a WAV file", "an AIFF file", "a FLAC file", "an Ogg Vorbis file", "an Opus file", "an Ogg
// file", "an AU file", "a CAF file", "a WavPack file", "an MP3 file"; empty when the first
// bytes are none of these or the file cannot be read.
std::string SoundFileKind(const std::string& path);
// "a JPEG file", "a PNG file", "a GIF file", "a BMP file", "a WebP file", "a TIFF file"; empty
// otherwise.
std::string PictureFileKind(const std::string& path);
// The same picture formats by name alone: "JPEG", "PNG", "GIF", "BMP", "WebP", "TIFF".
std::string PictureFormatName(const std::string& path);
// The same for the first `size` bytes of a file read already.
std::string PictureFormatName(const unsigned char* head, size_t size);
