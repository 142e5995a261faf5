"""The floor of a nothing-changed run's size queries on a server.

    size_queries_floor.py HOST PORT USER PASSWORD FOLDER NAMES_FILE

Logs in, changes to FOLDER, then sends a SIZE query for every name of
NAMES_FILE (one a line) in one write and reads every answer: the least a
client that must ask every file's size can spend on it against this server.
Prints the seconds from the first query sent to the last answer read.
"""
import socket
import sys
import time


def main():
    host, port, user, password, folder, names_file = sys.argv[1:7]
    with open(names_file, encoding="utf-8") as f:
        names = [line.rstrip("\n") for line in f if line.strip()]
    connection = socket.create_connection((host, int(port)))
    replies = connection.makefile("rb")

    def reply():
        line = replies.readline()
        code = line[:3]
        while line[3:4] == b"-" or not line.startswith(code + b" "):
            line = replies.readline()
        return line

    reply()
    for command in ("USER " + user, "PASS " + password, "TYPE I", "CWD " + folder):
        connection.sendall((command + "\r\n").encode())
        reply()
    start = time.monotonic()
    connection.sendall("".join("SIZE %s\r\n" % name for name in names).encode())
    for _ in names:
        reply()
    took = time.monotonic() - start
    connection.sendall(b"QUIT\r\n")
    connection.close()
    print("%.4f" % took)


if __name__ == "__main__":
    main()
