"""Twisted's FTP server over one folder, for the tests.

    twisted_ftp_server.py PORT ROOT USER PASSWORD

Every login of USER with PASSWORD lands in ROOT (read only). Listens on
127.0.0.1 and prints "listening on PORT" once ready.
"""
import sys

from twisted.cred.checkers import InMemoryUsernamePasswordDatabaseDontUse
from twisted.cred.portal import Portal
from twisted.internet import reactor
from twisted.protocols.ftp import BaseFTPRealm, FTPFactory
from twisted.python import filepath


class OneFolderRealm(BaseFTPRealm):
    def getHomeDirectory(self, avatarId):
        return filepath.FilePath(self.anonymousRoot.path)


def main():
    port, root, user, password = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
    checker = InMemoryUsernamePasswordDatabaseDontUse()
    checker.addUser(user, password)  # compared as the server receives them: text
    factory = FTPFactory(Portal(OneFolderRealm(root), [checker]))
    listening = reactor.listenTCP(port, factory, interface="127.0.0.1")
    print("listening on %d" % listening.getHost().port, flush=True)
    reactor.run()


if __name__ == "__main__":
    main()
