// The libjpeg error manager of the conversions: an error leaves by a jump, and a warning that
// means damaged data is remembered.
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

struct JpegErrors {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    bool damaged;  // a warning that means lost or made-up picture data
};

[[noreturn]] inline void OnJpegError(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1);
}

inline void OnJpegMessage(j_common_ptr cinfo, int level)
{
    // Warnings (level -1): every one but stray bytes between markers means the data is
    // damaged or cut short, and libjpeg would make up the missing picture.
    if (level < 0 && cinfo->err->msg_code != JWRN_EXTRANEOUS_DATA) {
        reinterpret_cast<JpegErrors*>(cinfo->err)->damaged = true;
    }
}

// Makes `errors` the error manager to give libjpeg's structures (their `err`).
inline void InstallJpegErrors(JpegErrors& errors)
{
    jpeg_std_error(&errors.base);
    errors.base.error_exit = OnJpegError;
    errors.base.emit_message = OnJpegMessage;
    errors.damaged = false;
}
