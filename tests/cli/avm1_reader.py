"""This folder's own reader of ActionScript 1 and 2 action blocks, written from the published
format: action records, the strings of Push and ConstantPool, and where every branch offset and
code size of Jump, If, DefineFunction, DefineFunction2, With and Try lands (as the index of the
action it lands on, so that two forms of a block can be compared)."""
import struct


class Bad(Exception):
    pass


def need(condition, text):
    if not condition:
        raise Bad(text)


def actions(block):
    """[(offset, code, data)] up to the end flag, which must be the block's last byte."""
    out, p = [], 0
    while True:
        need(p < len(block), "actions end without their end flag")
        code = block[p]
        if code == 0:
            need(p == len(block) - 1, "%d bytes after the end flag" % (len(block) - 1 - p))
            return out
        if code < 0x80:
            out.append((p, code, b""))
            p += 1
            continue
        need(p + 3 <= len(block), "action header cut")
        n = struct.unpack("<H", block[p + 1:p + 3])[0]
        need(p + 3 + n <= len(block), "action 0x%02X at %d runs past its block" % (code, p))
        out.append((p, code, block[p + 3:p + 3 + n]))
        p += 3 + n


def cstring(data, q):
    end = data.index(b"\0", q)
    return data[q:end], end + 1


def push_values(data):
    """The values of a Push: ("s", bytes), ("c", index), ("n", number) or (type, None)."""
    out, q = [], 0
    sizes = {1: 4, 2: 0, 3: 0, 4: 1, 5: 1, 6: 8, 7: 4}
    while q < len(data):
        t = data[q]
        q += 1
        if t == 0:
            s, q = cstring(data, q)
            out.append(("s", s))
        elif t == 8:
            out.append(("c", data[q]))
            q += 1
        elif t == 9:
            out.append(("c", struct.unpack("<H", data[q:q + 2])[0]))
            q += 2
        elif t == 7:
            out.append(("n", struct.unpack("<i", data[q:q + 4])[0]))
            q += 4
        else:
            need(t in sizes, "push type %d" % t)
            out.append((t, None))
            q += sizes[t]
    need(q == len(data), "Push data runs past")
    return out


def pool(data):
    n = struct.unpack("<H", data[:2])[0]
    out, q = [], 2
    for _ in range(n):
        s, q = cstring(data, q)
        out.append(s)
    need(q == len(data), "ConstantPool has %d bytes after its entries" % (len(data) - q))
    return out


def strings(acts):
    """Every string of the block in byte order: pool entries and Push strings."""
    out = []
    for _, code, data in acts:
        if code == 0x88:
            out.extend(pool(data))
        elif code == 0x96:
            out.extend(v for k, v in push_values(data) if k == "s")
    return out


def landing(acts, position, block_end):
    """The index of the action at `position`, or "end" for the end flag."""
    for i, (offset, _, _) in enumerate(acts):
        if offset == position:
            return i
    need(position == block_end, "offset %d is not on an action" % position)
    return "end"


def structure(block):
    """For every action carrying a branch or code size: (its index, code, landing indices)."""
    acts = actions(block)
    end = len(block) - 1
    out = []
    for i, (offset, code, data) in enumerate(acts):
        after = offset + 3 + len(data)
        if code in (0x99, 0x9D):
            out.append((i, code, [landing(acts, after + struct.unpack("<h", data[:2])[0], end)]))
        elif code == 0x94:
            out.append((i, code, [landing(acts, after + struct.unpack("<H", data[:2])[0], end)]))
        elif code in (0x9B, 0x8E):
            _, q = cstring(data, 0)
            count = struct.unpack("<H", data[q:q + 2])[0]
            q += 2
            if code == 0x8E:
                q += 3
            for _ in range(count):
                if code == 0x8E:
                    q += 1
                _, q = cstring(data, q)
            size = struct.unpack("<H", data[q:q + 2])[0]
            need(q + 2 == len(data), "DefineFunction data after its code size")
            out.append((i, code, [landing(acts, after + size, end)]))
        elif code == 0x8F:
            sizes = struct.unpack("<HHH", data[1:7])
            at, lands = after, []
            for size in sizes:
                at += size
                lands.append(landing(acts, at, end))
            out.append((i, code, lands))
    return out
