#!/usr/bin/env python3
"""A hostile and a careful AppleMIDI peer in one, for the network tests: it
does what a line on its standard input asks, against the listener at HOST
CONTROL_PORT (loopback only), and answers each line with one line that
starts with the command's name.

  fill ADDRESS COUNT        COUNT control invitations from one socket on
                            ADDRESS, each with a new SSRC, never completed:
                            "fill K of COUNT answered OK"
  sessions ADDRESS COUNT    COUNT sessions from one socket pair on ADDRESS,
                            each with a new SSRC, kept alive by clock
                            synchronisation, every round closed with the
                            listener's time: "sessions K of COUNT accepted"
  blind COUNT               COUNT sessions from COUNT addresses of
                            127.0.2.0/24, both ports invited and a clock
                            round opened every 5 s, no reply ever read:
                            "blind COUNT sent"
  invitations RATE ADDRESSES
                            control invitations, each with a new SSRC, from
                            ADDRESSES addresses of 127.0.1.0/24 in turn, RATE
                            a second (paced, never more) until stopped or for
                            60 s at most, never completed and no reply read,
                            in the background: "invitations started"
  stop                      ends the invitations: "invitations sent N in S s,
                            R a second, the peer's CPU C % of one core", or
                            "invitations ended N in S s, ..." when they had
                            reached their bound before
  console ADDRESS           a session of its own, the console's:
                            "console up" or "console refused"
  go HEX                    the console sends the MIDI in its next packet
  far HEX                   the console's data port sends the MIDI in a
                            packet half the sequence ahead of its last one:
                            "far sent"
  forge HEX                 from other ports of the console's address, with
                            its SSRC: the MIDI, a BY to each port and an
                            invitation: "forge invitation answered NO"
  reinvite                  the console sends its control invitation again:
                            "reinvite answered OK"
  flood SECONDS             the console sends packets of 511 MIDI Show
                            Control Stops for that long, in the background:
                            "flood started", then "flood sent N packets"

  hostile_peer.py HOST CONTROL_PORT
"""

import itertools
import random
import socket
import struct
import sys
import threading
import time

STOP = bytes.fromhex("F0 7F 01 02 01 02 F7")
INVITATIONS_SECONDS = 60
ssrcs = itertools.count(random.Random().randrange(1 << 24) << 8)
lock = threading.Lock()


def say(line):
    with lock:
        print(line, flush=True)


def exchange(command, token, ssrc, name=b""):
    return b"\xff\xff" + command + struct.pack(">III", 2, token, ssrc) + (name + b"\0" if name else b"")


def synchronisation(ssrc, count=0, initiators=None, listeners=0):
    now = int(time.monotonic() * 10000)
    first = now if initiators is None else initiators
    return b"\xff\xffCK" + struct.pack(">IB3xQQQ", ssrc, count, first, listeners, now if count == 2 else 0)


def rtp(sequence, ssrc, midi):
    length = len(midi)
    header = bytes([length]) if length < 16 else struct.pack(">H", 0x8000 | length)
    return struct.pack(">BBHII", 0x80, 0x61, sequence & 0xffff, 0, ssrc) + header + midi


def bound(address):
    sock = socket.socket(socket.AF_INET6 if ":" in address else socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind((address, 0))
    return sock


def answer(sock, token, wait=2):
    """The listener's OK or NO to the invitation with token, or None."""
    deadline = time.monotonic() + wait
    while (left := deadline - time.monotonic()) > 0:
        sock.settimeout(left)
        try:
            reply = sock.recv(2048)
        except socket.timeout:
            return None
        if reply[2:4] in (b"OK", b"NO") and struct.unpack(">I", reply[8:12])[0] == token:
            return reply[2:4].decode()
    return None


class Peer:
    def __init__(self, host, port):
        self.host, self.port = host, port
        self.kept = []          # (data socket, ssrc) of sessions kept alive
        self.blind = []         # the same, of sessions whose replies are never read
        self.console = None
        # The sockets of kept sessions are read by the invitations and the clock rounds in turn.
        self.io = threading.Lock()
        self.stop_invitations, self.invitations_ended = threading.Event(), threading.Event()
        self.invitations_done, self.invitations_started = None, False

    def invite(self, control, data, ssrc, token, wait=2):
        with self.io:
            control.sendto(exchange(b"IN", token, ssrc, b"hostile"), (self.host, self.port))
            if answer(control, token, wait) != "OK":
                return False
            if data is None:
                return True
            data.sendto(exchange(b"IN", token, ssrc, b"hostile"), (self.host, self.port + 1))
            return answer(data, token, wait) == "OK"

    # An invitation that the rate of new places leaves unanswered is not waited for long.
    def fill(self, address, count):
        control = bound(address)
        accepted = sum(self.invite(control, None, next(ssrcs), 0x100 + i, 0.5) for i in range(int(count)))
        say(f"fill {accepted} of {count} answered OK")

    def sessions(self, address, count):
        control, data = bound(address), bound(address)
        accepted = 0
        for i in range(int(count)):
            ssrc = next(ssrcs)
            if self.invite(control, data, ssrc, 0x200 + i, 0.5):
                accepted += 1
                self.kept.append((data, ssrc))
        say(f"sessions {accepted} of {count} accepted")

    def open_blind(self, count):
        opened = []
        for i in range(int(count)):
            control, data = bound(f"127.0.2.{i + 1}"), bound(f"127.0.2.{i + 1}")
            ssrc, token = next(ssrcs), 0x300 + i
            control.sendto(exchange(b"IN", token, ssrc, b"blind"), (self.host, self.port))
            opened.append((control, data, ssrc, token))
        # The data port a moment later, as if the OK had been read.
        time.sleep(0.2)
        for control, data, ssrc, token in opened:
            data.sendto(exchange(b"IN", token, ssrc, b"blind"), (self.host, self.port + 1))
            self.blind.append((data, ssrc))
        say(f"blind {count} sent")

    def invitations(self, rate, addresses):
        rate = int(rate)
        total, seconds = rate * INVITATIONS_SECONDS, float(INVITATIONS_SECONDS)
        sockets = [bound(f"127.0.1.{i + 1}") for i in range(int(addresses))]
        for sock in sockets:
            sock.setblocking(False)
        invitation = bytearray(exchange(b"IN", 0, 0, b"flood"))
        target = (self.host, self.port)
        sent, begun, cpu = 0, time.monotonic(), time.process_time()
        while sent < total and time.monotonic() - begun < seconds and not self.stop_invitations.is_set():
            # Paced 10 ms ahead, so that the rate holds whatever one send
            # costs, and the sender sleeps between its batches.
            due = min(total, int((time.monotonic() - begun + 0.01) * rate))
            while sent < due:
                struct.pack_into(">II", invitation, 8, sent, next(ssrcs))
                try:
                    sockets[sent % len(sockets)].sendto(invitation, target)
                except OSError:
                    pass
                sent += 1
            time.sleep(0.005)
        took = time.monotonic() - begun
        self.invitations_done = (sent, took, 100 * (time.process_time() - cpu) / took)
        self.invitations_ended.set()

    def stop(self):
        if self.invitations_done is None and not self.invitations_started:
            say("invitations none to stop")
            return
        ended = self.invitations_ended.is_set()
        self.stop_invitations.set()
        self.invitations_ended.wait()
        sent, took, cpu = self.invitations_done
        say(f"invitations {'ended' if ended else 'sent'} {sent} in {took:.1f} s, {sent / took:.0f} a second,"
            f" the peer's CPU {cpu:.0f} % of one core")

    def keep_alive(self):
        while True:
            time.sleep(5)
            for data, ssrc in list(self.blind):
                data.sendto(synchronisation(ssrc), (self.host, self.port + 1))
            with self.io:
                self.synchronise()

    def synchronise(self):
        """A clock round for each kept session: CK 0, and CK 2 with the time that the CK 1 carried."""
        opened = {}
        for i, (data, ssrc) in enumerate(self.kept):
            initiators = int(time.monotonic() * 10000) + i
            opened[initiators] = (data, ssrc)
            data.sendto(synchronisation(ssrc, 0, initiators), (self.host, self.port + 1))
        deadline = time.monotonic() + 0.3
        sockets = {id(data): data for data, _ in self.kept}
        while opened and (left := deadline - time.monotonic()) > 0:
            for data in sockets.values():
                data.settimeout(max(0.001, left / len(sockets)))
                try:
                    reply = data.recv(2048)
                except socket.timeout:
                    continue
                if reply[2:4] != b"CK" or len(reply) < 36 or reply[8] != 1:
                    continue
                initiators, listeners = struct.unpack(">QQ", reply[12:28])
                if (session := opened.pop(initiators, None)) is not None:
                    session[0].sendto(synchronisation(session[1], 2, initiators, listeners),
                                      (self.host, self.port + 1))

    def open_console(self, address):
        self.address = address
        control, data = bound(address), bound(address)
        ssrc, token = next(ssrcs), 0xc0c0
        if self.invite(control, data, ssrc, token):
            self.console = {"control": control, "data": data, "ssrc": ssrc, "token": token, "sequence": 1}
            self.kept.append((data, ssrc))
            say("console up")
        else:
            say("console refused")

    def send(self, midi, ahead_of_last=1):
        c = self.console
        c["data"].sendto(rtp(c["sequence"] - 1 + ahead_of_last, c["ssrc"], midi), (self.host, self.port + 1))
        if ahead_of_last == 1:
            c["sequence"] += 1

    def go(self, midi):
        self.send(midi)
        say("go sent")

    def far(self, midi):
        self.send(midi, 0x8000)
        say("far sent")

    def forge(self, midi):
        c = self.console
        control, data = bound(self.address), bound(self.address)
        data.sendto(rtp(c["sequence"], c["ssrc"], midi), (self.host, self.port + 1))
        control.sendto(exchange(b"BY", c["token"], c["ssrc"]), (self.host, self.port))
        data.sendto(exchange(b"BY", c["token"], c["ssrc"]), (self.host, self.port + 1))
        control.sendto(exchange(b"IN", c["token"], c["ssrc"], b"forged"), (self.host, self.port))
        say(f"forge invitation answered {answer(control, c['token'])}")

    def reinvite(self):
        c = self.console
        c["control"].sendto(exchange(b"IN", c["token"], c["ssrc"], b"console"), (self.host, self.port))
        say(f"reinvite answered {answer(c['control'], c['token'])}")

    def flood(self, seconds):
        stops = b"\x00".join([STOP] * 511)
        packets = 0
        end = time.monotonic() + float(seconds)
        while time.monotonic() < end:
            try:
                self.send(stops)
                packets += 1
            except OSError:     # the listener's end, told by the system
                time.sleep(0.01)
        say(f"flood sent {packets} packets in {seconds} s")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    peer = Peer(sys.argv[1], int(sys.argv[2]))
    threading.Thread(target=peer.keep_alive, daemon=True).start()
    commands = {"fill": peer.fill, "sessions": peer.sessions, "console": peer.open_console, "go": peer.go,
                "far": peer.far, "forge": peer.forge, "reinvite": peer.reinvite, "blind": peer.open_blind,
                "stop": peer.stop}

    for line in sys.stdin:
        words = line.split(maxsplit=1)
        if not words:
            continue
        name, rest = words[0], words[1].strip() if len(words) > 1 else ""
        if name == "flood":
            threading.Thread(target=peer.flood, args=(rest,), daemon=True).start()
            say("flood started")
        elif name == "invitations":
            peer.invitations_started = True
            threading.Thread(target=peer.invitations, args=rest.split(), daemon=True).start()
            say("invitations started")
        elif name in ("go", "far", "forge"):
            commands[name](bytes.fromhex(rest))
        elif name in commands:
            commands[name](*rest.split())
        else:
            say(f"unknown command: {name}")


if __name__ == "__main__":
    main()
