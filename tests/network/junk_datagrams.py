#!/usr/bin/env python3
"""Sends junk to the network session's ports: COUNT datagrams, the same ones
for the same seed, spread over the control and data ports on each address
given (127.0.0.1, ::1; loopback only), from one socket of each family.

Each is one of:
  - random bytes, from 0 bytes to 1500, and now and then to the largest a
    UDP datagram can be;
  - random bytes behind the start of a session command (FF FF and two
    letters) or behind an RTP-MIDI header (version 2, payload type 0x61);
  - a well-formed session command or RTP-MIDI packet, cut short. A cut
    invitation or BY keeps fewer than its 16 fixed bytes, so that none can
    open a session and take a place from the real senders.

Sends in bursts with short pauses, so that the receiver's socket buffer
seldom overflows, and prints how many datagrams and bytes it sent.

  junk_datagrams.py COUNT SEED CONTROL_PORT ADDRESS...
"""

import random
import socket
import struct
import sys
import time

MAX_IPV4 = 65507
MAX_IPV6 = 65527


def command(letters, body):
    return b"\xff\xff" + letters + body


def invitation(letters, name):
    return command(letters, struct.pack(">III", 2, 0x12345678, 0x0badcafe) + name + b"\0")


def rtp(sequence, payload):
    return struct.pack(">BBHII", 0x80, 0x61, sequence, 1000, 0x0badcafe) + payload


GO = bytes.fromhex("F0 7F 01 02 01 01 31 32 2E 35 00 33 00 31 F7")

TEMPLATES = [
    invitation(b"IN", b"junk"),
    invitation(b"OK", b"junk"),
    invitation(b"NO", b"junk"),
    invitation(b"BY", b""),
    command(b"CK", struct.pack(">IB3xQQQ", 0x0badcafe, 0, 1, 0, 0)),
    command(b"CK", struct.pack(">IB3xQQQ", 0x0badcafe, 2, 1, 2, 3)),
    command(b"RS", struct.pack(">IH2x", 0x0badcafe, 7)),
    rtp(1, bytes([len(GO)]) + GO),                                   # short header
    rtp(2, bytes([0x80, len(GO)]) + GO),                             # long header
    rtp(3, bytes([0x40 | len(GO)]) + GO + bytes([0x00, 0x00, 0x02])),  # journal after it
    rtp(4, bytes([0x07]) + GO[:6] + b"\xf0"),                        # first segment
    rtp(5, bytes([0x05]) + b"\xf7\x31\x32\x2e\xf0"),                 # middle segment
    rtp(6, bytes([0x20 | 0x09, 0x81, 0x80, 0x00, 0x90, 0x3c, 0x40, 0x00, 0x3c, 0x00])),  # delta times, running status
]


def junk(rng, largest):
    kind = rng.randrange(10)
    if kind < 4:
        size = rng.randint(largest - 64, largest) if rng.randrange(50) == 0 else rng.randint(0, 1500)
        return rng.randbytes(size)
    if kind < 6:
        start = b"\xff\xff" + rng.choice([b"IN", b"OK", b"NO", b"BY", b"CK", b"RS", b"RL"])
        return start + rng.randbytes(rng.randint(0, 64))
    if kind < 7:
        return rtp(rng.randrange(0x10000), rng.randbytes(rng.randint(0, 64)))
    template = rng.choice(TEMPLATES)
    keep = 16 if template[2:4] in (b"IN", b"BY") else len(template)
    return template[:rng.randrange(keep)]


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    count, seed, control_port = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
    addresses = sys.argv[4:]
    rng = random.Random(seed)
    sockets = {}
    targets = []

    for address in addresses:
        family = socket.AF_INET6 if ":" in address else socket.AF_INET
        if family not in sockets:
            sockets[family] = socket.socket(family, socket.SOCK_DGRAM)
        for port in (control_port, control_port + 1):
            targets.append((sockets[family], (address, port), MAX_IPV6 if family == socket.AF_INET6 else MAX_IPV4))

    sent = 0
    total = 0
    for i in range(count):
        sock, target, largest = targets[i % len(targets)]
        datagram = junk(rng, largest)
        sock.sendto(datagram, target)
        sent += 1
        total += len(datagram)
        if i % 50 == 49:
            time.sleep(0.005)

    print(f"{sent} datagrams, {total} bytes")


if __name__ == "__main__":
    main()
