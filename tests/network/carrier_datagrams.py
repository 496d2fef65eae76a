#!/usr/bin/env python3
"""Datagrams of the carriers of raw MIDI over UDP, built byte by byte, for
tests/network/carriers. Each command sends from one IPv4 socket of its own:

  grandma ADDRESS PORT whole|short "HEX BYTES"
      one datagram of MIDI Show Control over Ethernet as MA's description
      has it: "GMA", 0, "MSC", 0, a 32-bit little-endian length, then the
      message; the length counts the whole datagram (whole), or one byte less
      (short), as MA's own examples and MA-compatible senders write it.
      Broadcast is allowed, so ADDRESS may be a broadcast address.

  ipmidi INTERFACE_ADDRESS NETWORK_PORT "HEX BYTES"...
      one datagram for each argument, in order, to ipMIDI's group 225.0.0.37
      on the UDP port of network port NETWORK_PORT (21928 for 1), sent out of
      the interface that has INTERFACE_ADDRESS.

  ipmidi-between INTERFACE_ADDRESS NETWORK_PORT "HEAD" "TAIL" OTHERS OTHER_PORT "HEX BYTES"
      the two halves of a message to the group on NETWORK_PORT, from one
      socket, and between them one datagram of the other bytes from each
      of OTHERS sockets of their own (each a source port of its own) to
      network port OTHER_PORT.

  ipmidi-then-grandma INTERFACE_ADDRESS NETWORK_PORT "HEX BYTES" COUNT ADDRESS PORT "HEX BYTES"
      one ipMIDI datagram of the first bytes COUNT times over, and 5 ms
      later, from another socket, one grandMA2 datagram (the whole length)
      of the second message to ADDRESS and PORT.

  junk COUNT SEED ADDRESS INTERFACE_ADDRESS
      COUNT datagrams, the same ones for the same seed, each to a port of
      6000 to 6100 at ADDRESS or to the ipMIDI group on a port of its 20:
      random bytes; random bytes behind the grandMA2 header, with a length
      that fits or not; a whole grandMA2 datagram cut short, or with its
      length wrong by one or two. To the ipMIDI group, each goes without
      its F7 bytes: in one sender's stream an F7 would end the System
      Exclusive message that the junk before it began, and make a message.
      Prints how many it sent.

  listen PORT SECONDS
      binds PORT on every interface, sharing it as the program does, joins
      the ipMIDI group on every interface, and prints the hex bytes of each
      datagram it hears within SECONDS after "ready".
"""

import random
import socket
import struct
import sys
import time

GROUP = "225.0.0.37"
FIRST_IPMIDI_PORT = 21928
SIGNATURE = b"GMA\0MSC\0"


def grandma(message, convention):
    length = len(SIGNATURE) + 4 + len(message) - (1 if convention == "short" else 0)
    return SIGNATURE + struct.pack("<I", length) + message


def sender(interface_address=None):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 1)
    if interface_address:
        s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(interface_address))
    return s


def send_grandma(address, port, convention, hex_bytes):
    sender().sendto(grandma(bytes.fromhex(hex_bytes), convention), (address, int(port)))


def send_ipmidi(interface_address, network_port, *datagrams):
    s = sender(interface_address)
    for hex_bytes in datagrams:
        s.sendto(bytes.fromhex(hex_bytes), (GROUP, FIRST_IPMIDI_PORT + int(network_port) - 1))
        time.sleep(0.02)


def send_ipmidi_between(interface_address, network_port, head, tail, others, other_port, other_bytes):
    def to(port):
        return (GROUP, FIRST_IPMIDI_PORT + int(port) - 1)

    console = sender(interface_address)
    crowd = [sender(interface_address) for _ in range(int(others))]
    console.sendto(bytes.fromhex(head), to(network_port))
    for s in crowd:
        s.sendto(bytes.fromhex(other_bytes), to(other_port))
    time.sleep(0.02)
    console.sendto(bytes.fromhex(tail), to(network_port))


def send_ipmidi_then_grandma(interface_address, network_port, hex_bytes, count, address, port, message):
    sender(interface_address).sendto(bytes.fromhex(hex_bytes) * int(count),
                                     (GROUP, FIRST_IPMIDI_PORT + int(network_port) - 1))
    time.sleep(0.005)
    send_grandma(address, port, "whole", message)


GO = bytes.fromhex("F0 7F 7F 02 7F 01 33 38 2E 30 30 30 00 31 2E 31 F7")


def junk_datagram(rng):
    kind = rng.randrange(5)
    if kind == 0:
        return bytes(rng.getrandbits(8) for _ in range(rng.randrange(1500)))
    if kind == 1:
        body = bytes(rng.getrandbits(8) for _ in range(rng.randrange(200)))
        length = rng.choice([len(body) + 12, len(body) + 11, rng.getrandbits(32)])
        return SIGNATURE + struct.pack("<I", length) + body
    whole = grandma(GO, "whole")
    if kind == 2:
        return whole[:rng.randrange(len(whole) - 1)]
    if kind == 3:
        return SIGNATURE + struct.pack("<I", len(whole) + rng.choice([1, -2])) + GO
    return GO[:rng.randrange(1, len(GO) - 1)]


def send_junk(count, seed, address, interface_address):
    rng = random.Random(int(seed))
    s = sender(interface_address)
    sent = 0
    for i in range(int(count)):
        datagram = junk_datagram(rng)
        if rng.randrange(2):
            s.sendto(datagram, (address, rng.randrange(6000, 6101)))
        else:
            s.sendto(datagram.replace(b"\xf7", b""), (GROUP, FIRST_IPMIDI_PORT + rng.randrange(20)))
        sent += len(datagram)
        if i % 100 == 99:
            time.sleep(0.01)
    print(f"{count} datagrams, {sent} bytes")


def listen(port, seconds):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("0.0.0.0", int(port)))
    for index, _ in socket.if_nameindex():
        try:
            s.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
                         socket.inet_aton(GROUP) + socket.inet_aton("0.0.0.0") + struct.pack("@i", index))
        except OSError:
            pass
    print("ready", flush=True)
    deadline = time.monotonic() + float(seconds)
    while (left := deadline - time.monotonic()) > 0:
        s.settimeout(left)
        try:
            data = s.recv(65536)
        except socket.timeout:
            break
        print(data.hex(" ").upper(), flush=True)


COMMANDS = {"grandma": send_grandma, "ipmidi": send_ipmidi, "ipmidi-between": send_ipmidi_between,
            "ipmidi-then-grandma": send_ipmidi_then_grandma,
            "junk": send_junk, "listen": listen}

if __name__ == "__main__":
    if len(sys.argv) < 2 or sys.argv[1] not in COMMANDS:
        sys.exit(__doc__)
    COMMANDS[sys.argv[1]](*sys.argv[2:])
