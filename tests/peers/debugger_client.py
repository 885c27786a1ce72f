#!/usr/bin/env python3
"""A small remote debugger host for the end-to-end cases.

    debugger_client.py <port file> <transcript file>

Listens on 127.0.0.1 (a free port, written to <port file>), takes the game's connection and runs
one session: at the breakpoint it asks for the stack and the locals, steps to the next line, looks
at the locals again and continues; at the script error it asks for the stack and continues; it
collects the game's output and errors; then it sets the game script's member "verdict" (through
"self" of the first stop) to "ok", or to the list of what it did not see, and the game prints it
and quits. Everything received is written to <transcript file>. Ends by itself after 60 seconds.

Wire: packets of a 4-byte little-endian length and one value in the engine's binary encoding.
Commands are one packet holding an array [name, arguments...]; messages are the name, the count
N, then N values.
"""
import socket
import struct
import sys
import time

NIL, BOOL, INT, REAL, STRING = 0, 1, 2, 3, 4
OBJECT, DICTIONARY, ARRAY = 17, 18, 19
WIDE = 1 << 16
# Math types: their number of 32-bit reals.
FIXED_REALS = {5: 2, 6: 4, 7: 3, 8: 6, 9: 4, 10: 4, 11: 6, 12: 9, 13: 12, 14: 4}


class ObjectId:
    def __init__(self, value):
        self.value = value

    def __repr__(self):
        return "ObjectId(%d)" % self.value


def pad4(n):
    return (4 - n % 4) % 4


def decode(data, at=0):
    """The value at data[at:] and the offset after it."""
    header = struct.unpack_from("<I", data, at)[0]
    kind = header & 0xFF
    at += 4
    if kind == NIL:
        return None, at
    if kind == BOOL:
        return struct.unpack_from("<I", data, at)[0] != 0, at + 4
    if kind == INT:
        if header & WIDE:
            return struct.unpack_from("<q", data, at)[0], at + 8
        return struct.unpack_from("<i", data, at)[0], at + 4
    if kind == REAL:
        if header & WIDE:
            return struct.unpack_from("<d", data, at)[0], at + 8
        return struct.unpack_from("<f", data, at)[0], at + 4
    if kind == STRING:
        size = struct.unpack_from("<I", data, at)[0]
        text = data[at + 4:at + 4 + size].decode("utf-8")
        return text, at + 4 + size + pad4(size)
    if kind in FIXED_REALS:
        count = FIXED_REALS[kind]
        return struct.unpack_from("<%df" % count, data, at), at + 4 * count
    if kind == OBJECT:
        if not header & WIDE:
            raise ValueError("a whole object: the game sends objects as ids")
        return ObjectId(struct.unpack_from("<Q", data, at)[0]), at + 8
    if kind == DICTIONARY:
        count = struct.unpack_from("<I", data, at)[0] & 0x7FFFFFFF
        at += 4
        result = {}
        for _ in range(count):
            key, at = decode(data, at)
            value, at = decode(data, at)
            result[key] = value
        return result, at
    if kind == ARRAY:
        count = struct.unpack_from("<I", data, at)[0] & 0x7FFFFFFF
        at += 4
        result = []
        for _ in range(count):
            value, at = decode(data, at)
            result.append(value)
        return result, at
    raise ValueError("value type %d is not read by this host" % kind)


def encode(value):
    if value is None:
        return struct.pack("<I", NIL)
    if isinstance(value, bool):
        return struct.pack("<II", BOOL, 1 if value else 0)
    if isinstance(value, int):
        if -2**31 <= value < 2**31:
            return struct.pack("<Ii", INT, value)
        return struct.pack("<Iq", INT | WIDE, value)
    if isinstance(value, str):
        raw = value.encode("utf-8")
        return struct.pack("<II", STRING, len(raw)) + raw + b"\0" * pad4(len(raw))
    if isinstance(value, list):
        return struct.pack("<II", ARRAY, len(value)) + b"".join(encode(v) for v in value)
    raise ValueError("cannot encode %r" % (value,))


class Host:
    def __init__(self, conn, transcript):
        self.conn = conn
        self.buffer = b""
        self.transcript = transcript
        self.output = []   # printed lines
        self.errors = []   # [header, stack]

    def _packet(self):
        while True:
            if len(self.buffer) >= 4:
                size = struct.unpack_from("<I", self.buffer, 0)[0]
                if len(self.buffer) >= 4 + size:
                    payload = self.buffer[4:4 + size]
                    self.buffer = self.buffer[4 + size:]
                    return decode(payload)[0]
            chunk = self.conn.recv(65536)
            if not chunk:
                raise EOFError("the game closed the connection")
            self.buffer += chunk

    def message(self):
        name = self._packet()
        count = self._packet()
        if not isinstance(name, str) or not isinstance(count, int):
            raise ValueError("out of step: %r %r" % (name, count))
        values = [self._packet() for _ in range(count)]
        self.transcript.write("%s %d %r\n" % (name, count, values))
        self.transcript.flush()
        if name == "output":
            self.output.extend(line[0] for line in values)
        elif name == "error":
            self.errors.append((values[0], values[2:]))
        return name, values

    def wait_for(self, wanted):
        while True:
            name, values = self.message()
            if name == wanted:
                return values

    def send(self, *command):
        payload = encode(list(command))
        self.conn.sendall(struct.pack("<I", len(payload)) + payload)


def frame_vars(values):
    """locals, members, globals of a "stack_frame_vars" message as three dicts."""
    parts = []
    at = 0
    for _ in range(3):
        count = values[at]
        at += 1
        part = {}
        for _ in range(count):
            part[values[at]] = values[at + 1]
            at += 2
        parts.append(part)
    return parts


def session(host):
    problems = []

    def expect(what, ok):
        if not ok:
            problems.append(what)

    # The breakpoint in add().
    enter = host.wait_for("debug_enter")
    expect("breakpoint can continue", enter == [True, "Breakpoint"])
    host.send("get_stack_dump")
    dump = host.wait_for("stack_dump")
    expect("stack of two levels", [(d["function"], d["line"]) for d in dump] == [("add", 7), ("_initialize", 12)])
    expect("stack file", dump[0]["file"] == "res://main.vx" and list(dump[0].keys()) == ["file", "line", "function", "id"])
    host.send("get_stack_frame_vars", 0)
    local, members, _ = frame_vars(host.wait_for("stack_frame_vars"))
    expect("locals at the breakpoint", local == {"a": 2, "b": 3, "sum": None})
    me = members.get("self")
    expect("self is an object id", isinstance(me, ObjectId))
    host.send("next")
    host.wait_for("debug_exit")
    host.wait_for("debug_enter")
    host.send("get_stack_frame_vars", 0)
    local, _, _ = frame_vars(host.wait_for("stack_frame_vars"))
    expect("locals after next", local == {"a": 2, "b": 3, "sum": 5})
    host.send("continue")
    host.wait_for("debug_exit")

    # The script error.
    enter = host.wait_for("debug_enter")
    expect("script error stops without continuing", enter == [False, "Invalid get index '5' (on base: 'Array')."])
    host.send("get_stack_dump")
    dump = host.wait_for("stack_dump")
    expect("stack of the error", [(d["function"], d["line"]) for d in dump] == [("_initialize", 17)])
    host.send("continue")
    host.wait_for("debug_exit")

    # The reported error with its script stack, and the prints before it.
    deadline = time.time() + 20
    def is_custom(record):
        return "custom failure" in (record[0][7], record[0][8])

    while not any(is_custom(e) for e in host.errors) and time.time() < deadline:
        host.message()
    custom = [e for e in host.errors if is_custom(e)]
    expect("the reported error", len(custom) == 1 and custom[0][1] == ["res://main.vx", "_initialize", 15])
    printed = [line for line in host.output if line in ("hello host", "total 5")]
    expect("the prints", printed == ["hello host", "total 5"])

    verdict = "ok" if not problems else "missed: " + ", ".join(problems)
    if isinstance(me, ObjectId):
        host.send("set_object_property", me.value, "Members/verdict", verdict)
    # Read on until the game goes away.
    try:
        while True:
            host.message()
    except (EOFError, OSError):
        pass


def main():
    port_file, transcript_path = sys.argv[1], sys.argv[2]
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    server.settimeout(60)
    with open(port_file + ".tmp", "w") as f:
        f.write(str(server.getsockname()[1]))
    import os
    os.replace(port_file + ".tmp", port_file)
    conn, _ = server.accept()
    conn.settimeout(60)
    with open(transcript_path, "w") as transcript:
        try:
            session(Host(conn, transcript))
        except Exception as e:  # noqa: BLE001 - the transcript says what went wrong
            transcript.write("host stopped: %r\n" % (e,))
    conn.close()


if __name__ == "__main__":
    main()
