#!/usr/bin/env python3
"""Prints what a Windows shortcut (.lnk) starts: its target's path, its
working folder and its arguments, one a line, as the shell link's own
LinkInfo and string data hold them.
    tests/windows/shortcut_target.py FILE.lnk"""
import struct
import sys

HAS_ID_LIST, HAS_LINK_INFO, HAS_NAME, HAS_RELATIVE_PATH = 0x1, 0x2, 0x4, 0x8
HAS_WORKING_DIR, HAS_ARGUMENTS, IS_UNICODE = 0x10, 0x20, 0x80


def main(path):
    data = open(path, "rb").read()
    header_size, = struct.unpack_from("<I", data, 0)
    if header_size != 0x4C or data[4:20] != bytes.fromhex("0114020000000000c000000000000046"):
        sys.exit(f"{path}: not a shell link")
    flags, = struct.unpack_from("<I", data, 0x14)
    offset = header_size

    if flags & HAS_ID_LIST:
        size, = struct.unpack_from("<H", data, offset)
        offset += 2 + size

    target = None
    if flags & HAS_LINK_INFO:
        info_size, info_header_size, info_flags, _, local_path_offset = struct.unpack_from("<5I", data, offset)
        # VolumeIDAndLocalBasePath: the target on a local drive.
        if info_flags & 1:
            if info_header_size >= 0x24:
                unicode_offset, = struct.unpack_from("<I", data, offset + 0x1C)
                start = offset + unicode_offset
                end = data.index(b"\0\0", start)
                end += (end - start) % 2
                target = data[start:end].decode("utf-16-le")
            else:
                start = offset + local_path_offset
                target = data[start:data.index(b"\0", start)].decode("mbcs" if sys.platform == "win32" else "latin-1")
        offset += info_size

    if target is None:
        sys.exit(f"{path}: no local target")

    strings = {}
    for flag, name in ((HAS_NAME, "name"), (HAS_RELATIVE_PATH, "relative"), (HAS_WORKING_DIR, "working"),
                       (HAS_ARGUMENTS, "arguments")):
        if flags & flag:
            count, = struct.unpack_from("<H", data, offset)
            offset += 2
            size = count * 2 if flags & IS_UNICODE else count
            raw = data[offset:offset + size]
            strings[name] = raw.decode("utf-16-le" if flags & IS_UNICODE else "latin-1")
            offset += size

    print(target)
    print(strings.get("working", ""))
    print(strings.get("arguments", ""))


if __name__ == "__main__":
    main(sys.argv[1])
