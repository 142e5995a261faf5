"""A listener in the manner of inetd for one FTP server program.

    inetd_once.py PORT PROGRAM [ARGUMENTS...]

Listens on 127.0.0.1:PORT and starts PROGRAM for every connection, the
connection as its standard input and output, as inetd would (for servers
such as inetutils' ftpd that bind every interface when they listen
themselves). Prints "listening on PORT" once ready.
"""
import os
import socket
import subprocess
import sys


def main():
    port = int(sys.argv[1])
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(16)
    print("listening on %d" % listener.getsockname()[1], flush=True)
    while True:
        connection, _ = listener.accept()
        subprocess.Popen(sys.argv[2:], stdin=connection.fileno(), stdout=connection.fileno(),
                         stderr=subprocess.DEVNULL, close_fds=True, start_new_session=False)
        connection.close()
        # Reap the sessions that ended.
        try:
            while os.waitpid(-1, os.WNOHANG)[0]:
                pass
        except ChildProcessError:
            pass


if __name__ == "__main__":
    main()
