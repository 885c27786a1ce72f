#!/usr/bin/env python3
"""A small remote file system server for the end-to-end cases.

    remote_fs_server.py <folder> <password> <port file>

Listens on 127.0.0.1 (a free port, written to <port file>), accepts one client, checks its
password and serves the files of <folder> as "res://" paths until the client goes away. Ends by
itself after 60 seconds in any case. Paths that would leave the folder are answered as missing.
"""
import os
import socket
import struct
import sys

ERR_FILE_NOT_FOUND = 7


def recv_exact(conn, size):
    data = b""
    while len(data) < size:
        chunk = conn.recv(size - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


def recv_u32(conn):
    return struct.unpack("<I", recv_exact(conn, 4))[0]


def recv_path(conn):
    return recv_exact(conn, recv_u32(conn)).decode("utf-8")


def local_path(folder, path):
    if path.startswith("res://"):
        path = path[len("res://"):]
    full = os.path.realpath(os.path.join(folder, path))
    root = os.path.realpath(folder)
    if full != root and not full.startswith(root + os.sep):
        return None
    return full


def serve(conn, folder, password):
    given = recv_exact(conn, recv_u32(conn)).decode("utf-8")
    if given != password:
        conn.sendall(struct.pack("<I", 1))
        return
    conn.sendall(struct.pack("<I", 0))
    files = {}
    while True:
        access_id, command = struct.unpack("<iI", recv_exact(conn, 8))
        if command == 0:  # open
            path = local_path(folder, recv_path(conn))
            if path is None or not os.path.isfile(path):
                conn.sendall(struct.pack("<iII", access_id, 0, ERR_FILE_NOT_FOUND))
                continue
            with open(path, "rb") as f:
                files[access_id] = f.read()
            conn.sendall(struct.pack("<iIIQ", access_id, 0, 0, len(files[access_id])))
        elif command == 1:  # read block
            offset, size = struct.unpack("<QI", recv_exact(conn, 12))
            block = files.get(access_id, b"")[offset:offset + size]
            conn.sendall(struct.pack("<iIQI", access_id, 1, offset, len(block)) + block)
        elif command == 2:  # close
            files.pop(access_id, None)
        elif command == 3:  # file exists
            path = local_path(folder, recv_path(conn))
            exists = 1 if path is not None and os.path.isfile(path) else 0
            conn.sendall(struct.pack("<iII", access_id, 2, exists))
        elif command == 4:  # modified time
            path = local_path(folder, recv_path(conn))
            mtime = int(os.path.getmtime(path)) if path is not None and os.path.exists(path) else 0
            conn.sendall(struct.pack("<iIQ", access_id, 3, mtime))
        else:
            return


def main(argv):
    folder, password, port_file = argv[1], argv[2], argv[3]
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    listener.settimeout(60)
    with open(port_file + ".tmp", "w") as f:
        f.write(str(listener.getsockname()[1]))
    os.rename(port_file + ".tmp", port_file)
    try:
        conn, _ = listener.accept()
        conn.settimeout(60)
        with conn:
            serve(conn, folder, password)
    except (EOFError, OSError):
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
