"""The records of an uncompressed movie, walked by the tests from the format's record headers."""
import struct


def records(movie):
    """The records of an uncompressed movie after its header: (code, body) in order."""
    bits = movie[8] >> 3
    at = 8 + (5 + 4 * bits + 7) // 8 + 4
    out = []
    while at + 2 <= len(movie):
        head = struct.unpack_from("<H", movie, at)[0]
        code, length, at = head >> 6, head & 0x3F, at + 2
        if length == 0x3F:
            length, at = struct.unpack_from("<I", movie, at)[0], at + 4
        out.append((code, movie[at:at + length]))
        at += length
        if code == 0:
            break
    return out


def checked_records(data, p, end, where, need):
    """The (code, body) records in data[p:end], each header and body checked to lie within
    `end` (need(condition, text) says where one does not); they end with an End record and
    nothing after it, or, as some movies' sprites do, exactly at `end` without one."""
    while p < end:
        need(p + 2 <= end, where + ": tag header cut")
        head = struct.unpack_from("<H", data, p)[0]
        code, n, p = head >> 6, head & 0x3F, p + 2
        if n == 0x3F:
            need(p + 4 <= end, where + ": long header cut")
            n, p = struct.unpack_from("<I", data, p)[0], p + 4
        need(p + n <= end, where + ": tag %d of %d bytes runs past its container" % (code, n))
        body, p = data[p:p + n], p + n
        if code == 0:
            need(p == end, where + ": %d bytes after the End tag" % (end - p))
            return
        yield code, body


def defined_id(record):
    code, body = record
    if len(body) < 3:
        return None
    # PlaceObject2: flags, then the depth.
    if code == 26:
        return "depth %d" % struct.unpack_from("<H", body, 1)[0]
    # Shapes, bitmaps, sounds, buttons and edit texts start with their character id.
    return struct.unpack_from("<H", body)[0] if code in (2, 6, 14, 20, 21, 22, 32, 34, 35, 36, 37, 90) else None


ITEM_CODES = (6, 14, 20, 21, 34, 35, 36, 37)  # the records of bitmaps, sounds, buttons and edit texts


def differing(a, b):
    """The (code, id) of the item records that differ between two movies of the same layout."""
    ra, rb = records(a), records(b)
    if len(ra) != len(rb):
        return None
    return sorted({(x[0], defined_id(x)) for x, y in zip(ra, rb) if x != y and x[0] in ITEM_CODES} |
                  {(y[0], defined_id(y)) for x, y in zip(ra, rb) if x != y and y[0] in ITEM_CODES})


def record_of(movie, code, char_id):
    for record in records(movie):
        if record[0] == code and defined_id(record) == char_id:
            return record[1]
    return None
