// A bound on the scans libjpeg reads from one JPEG stream. A progressive JPEG can repeat a
// scan thousands of times in a small file, and every scan passes over the whole picture's
// coefficients: past the bound the decode stops as on an error, as libjpeg-turbo's own
// tools do with -maxscans.
#pragma once

#include <cstdio>

#include <jpeglib.h>

inline constexpr int kMaxJpegScans = 500;

// Install with LimitJpegScans before jpeg_read_header; `exceeded` then tells whether an
// error exit came from the bound.
struct JpegScanLimit {
    jpeg_progress_mgr base{};
    bool exceeded = false;
};

inline void OnJpegProgress(j_common_ptr cinfo)
{
    if (!cinfo->is_decompressor) return;
    auto* limit = reinterpret_cast<JpegScanLimit*>(cinfo->progress);
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxJpegScans) {
        limit->exceeded = true;
        // An error exit through the caller's manager (its message is replaced by the caller).
        cinfo->err->msg_code = 0;
        (*cinfo->err->error_exit)(cinfo);
    }
}

inline void LimitJpegScans(jpeg_decompress_struct& cinfo, JpegScanLimit& limit)
{
    limit.base.progress_monitor = OnJpegProgress;
    limit.exceeded = false;
    cinfo.progress = &limit.base;
}

// "the JPEG has more than 500 scans"
inline const char* JpegTooManyScansText()
{
    return "the JPEG has more than 500 scans (progressive data that repeats its scans)";
}
