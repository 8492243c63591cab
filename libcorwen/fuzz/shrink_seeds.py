#!/usr/bin/env python3
"""Writes small fuzzing seeds derived from real camera profiles: the same tags, with the
hue/saturation maps and the look table cut down to a few divisions and the tone curve to a
few points, so that each run of the harness is quick but still reaches every table path.

Usage: shrink_seeds.py <output directory> <profile files...>
"""
import gzip
import os
import struct
import sys

SMALL_TABLES = {50937: (2, 2, 1), 50981: (3, 2, 2)}  # dims tag -> small dims
DATA_OF = {50938: 50937, 50939: 50937, 50982: 50981}
TYPE_SIZE = {1: 1, 2: 1, 3: 2, 4: 4, 5: 8, 6: 1, 7: 1, 8: 2, 9: 4, 10: 8, 11: 4, 12: 8}


def entries(data):
    bo = '<' if data[:2] == b'II' else '>'
    (offset,) = struct.unpack_from(bo + 'I', data, 4)
    (n,) = struct.unpack_from(bo + 'H', data, offset)
    out = []
    for i in range(n):
        tag, typ, count, field = struct.unpack_from(bo + 'HHI4s', data, offset + 2 + 12 * i)
        size = TYPE_SIZE.get(typ, 1) * count
        if size <= 4:
            payload = field[:size]
        else:
            (at,) = struct.unpack(bo + 'I', field)
            payload = data[at:at + size]
        out.append((tag, typ, count, payload))
    return bo, out


def shrink(bo, items):
    result = []
    for tag, typ, count, payload in items:
        if tag in SMALL_TABLES:
            dims = SMALL_TABLES[tag]
            payload = struct.pack(bo + '3I', *dims)
        elif tag in DATA_OF:
            h, s, v = SMALL_TABLES[DATA_OF[tag]]
            count = h * s * v * 3
            payload = payload[:4 * count]
        elif tag == 50940:
            count = 8
            payload = payload[:4 * count]
        result.append((tag, typ, count, payload))
    return result


def build(bo, items):
    marker = b'II' if bo == '<' else b'MM'
    head = marker + struct.pack(bo + 'HIH', 20822 if bo == '<' else 17234, 8, len(items))
    data_start = len(head) + 12 * len(items)
    body = b''
    for tag, typ, count, payload in items:
        if len(payload) <= 4:
            field = payload.ljust(4, b'\0')
        else:
            field = struct.pack(bo + 'I', data_start + len(body))
            body += payload
        head += struct.pack(bo + 'HHI', tag, typ, count) + field
    return head + body


def swap(bo, items):
    """The same values in the other byte order."""
    other = '>' if bo == '<' else '<'
    out = []
    for tag, typ, count, payload in items:
        size = TYPE_SIZE.get(typ, 1)
        width = {2: 'H', 4: 'I', 8: 'I'}.get(size)
        if width and typ not in (1, 2, 6, 7, 12):
            n = len(payload) // struct.calcsize(width)
            payload = struct.pack(other + width * n, *struct.unpack(bo + width * n, payload))
        out.append((tag, typ, count, payload))
    return other, out


def main():
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    for path in sys.argv[2:]:
        with open(path, 'rb') as f:
            bo, items = entries(f.read())
        small = shrink(bo, items)
        name = os.path.splitext(os.path.basename(path))[0].replace(' ', '_')
        plain = build(bo, small)
        with open(os.path.join(out_dir, name + '.small.dcp'), 'wb') as f:
            f.write(plain)
        with open(os.path.join(out_dir, name + '.small.gz'), 'wb') as f:
            f.write(gzip.compress(plain, mtime=0))
        with open(os.path.join(out_dir, name + '.swapped.dcp'), 'wb') as f:
            f.write(build(*swap(bo, small)))


if __name__ == '__main__':
    main()
