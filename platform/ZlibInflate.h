// zlib's inflater behind one small type, for every reader of zlib data in the program: the
// movie body of "CWS" files, lossless bitmaps, JPEG alpha planes, the player's movies.
#pragma once

#include <cstddef>
#include <cstdint>

// What one step of the inflater came to.
enum class InflateStatus {
    Progress,         // some input was read or some output made; call again
    End,              // the stream ended
    NoProgress,       // no input left to read, or no room left to write
    NeedsDictionary,  // the stream asks for a preset dictionary
    Corrupt,          // the data is no zlib stream
    NoMemory,
};

class ZlibInflater {
public:
    ZlibInflater();
    ~ZlibInflater();
    ZlibInflater(const ZlibInflater&) = delete;
    ZlibInflater& operator=(const ZlibInflater&) = delete;

    // False when zlib could not be set up; Run must then not be called.
    bool Ready() const { return ready_; }
    // Inflates from `in` into `out` as far as either goes, moving both on.
    InflateStatus Run(const uint8_t*& in, size_t& inLeft, uint8_t*& out, size_t& outLeft);
    // zlib's own words on what went wrong; null when it has none.
    const char* Message() const;
    // Lets go of zlib's state before the inflater goes; false when zlib found it inconsistent.
    bool Finish();

private:
    struct State;
    State* state_;
    bool ready_ = false;
};

// What inflating a whole stream into a buffer of fixed size came to.
struct InflateResult {
    size_t produced = 0;
    bool ended = false;    // the stream's end was reached within the buffer
    bool damaged = false;  // corrupt data, a preset dictionary, no memory, or no zlib at all
};

// Inflates the zlib data[0 .. length) into out[0 .. size): stops when the buffer is full, the
// stream ends or the data runs out. Bytes of the stream that do not fit are not looked at.
InflateResult InflateInto(const uint8_t* data, size_t length, uint8_t* out, size_t size);
