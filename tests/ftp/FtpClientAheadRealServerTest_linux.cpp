#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <random>
#include <sstream>

#include "ftp/FtpClient.h"
#include "support/DelayProxy.h"
#include "support/FileBytes.h"
#include "support/ServerTurn.h"
#include "support/TestServers.h"

namespace velm {
namespace {

namespace fs = std::filesystem;

// The six real servers of scripts/services.sh, each fetched from as the
// update run fetches: the size queries ahead, and each next file's PASV and
// RETR sent while the file before it transfers. Directly on loopback with
// the commands sent the moment a data connection opens (the hardest case
// for a server that answers commands during a transfer), and over a 20 ms
// link (bench/delay_proxy.py) with the client's own timing. A server that
// mishandles them ends the mode (EFtpTransfersAheadRefused): the file is
// fetched again on a new connection, as the run does. Every file must
// arrive byte for byte.
struct AheadCase {
    const char* name;
    const char* prefix;  // of the VELM_TEST_<prefix>_* variables
    int rttMs;
};

void PrintTo(const AheadCase& c, std::ostream* out) { *out << c.name; }

std::string variable(const AheadCase& c, const char* what) {
    return test::serverVariable(("VELM_TEST_" + std::string(c.prefix) + "_" + what).c_str());
}

class FtpAheadRealServerTest : public ::testing::TestWithParam<AheadCase> {};

TEST_P(FtpAheadRealServerTest, EveryFileArrivesWholeWithTheNextAskedAhead) {
    const AheadCase& c = GetParam();
    const std::string prefix = std::string("VELM_TEST_") + c.prefix;
    VELM_REQUIRE_SERVER_VARIABLES((prefix + "_PORT").c_str(), (prefix + "_ROOT").c_str(),
                                  (prefix + "_USER").c_str(), (prefix + "_PASSWORD").c_str());
    const fs::path root = variable(c, "ROOT");
    test::ServerTurn turn(root.parent_path() / (std::string(c.prefix) + "-test-turn"));
    const std::string folder = "velm-ahead-" + std::to_string(std::random_device()());
    struct Removed {
        fs::path path;
        ~Removed() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } remote{root / folder};
    fs::create_directories(remote.path);
    // Small files (below the bound, so their next file goes out early), an
    // empty one and two beyond the bound.
    std::mt19937 random(7);
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < 40; ++i) {
        const std::size_t size = i == 5 ? 0 : i % 13 == 7 ? 300000 : 1000 + (i * 1543) % 60000;
        std::string content(size, '\0');
        for (char& ch : content) ch = static_cast<char>(random() & 0xFF);
        files.emplace_back("f" + std::to_string(i) + ".bin", content);
        test::writeFileBytes(remote.path / files.back().first, content);
    }

    std::optional<test::DelayProxy> proxy;
    const int port = std::stoi(variable(c, "PORT"));
    if (c.rttMs > 0) proxy.emplace(port, std::vector<std::string>{"--rtt-ms", std::to_string(c.rttMs)});
    TFtpClient client;
    client.Host = "127.0.0.1";
    client.Port = static_cast<std::uint16_t>(proxy ? proxy->port() : port);
    client.Username = variable(c, "USER");
    client.Password = variable(c, "PASSWORD");
    client.Passive = true;
    client.ReadTimeout = 20000;
    if (c.rttMs == 0) client.TransferAheadDelayMs = 0;

    std::size_t next = 0;  // the first file whose size answer is not taken
    const auto connect = [&] {
        client.Connect();
        client.SetTransferType(ftBinary);
        client.ChangeDir(folder);
        for (std::size_t i = next; i < files.size(); ++i) client.QueueSize(files[i].first);
    };
    connect();
    int refused = 0;
    bool ended = false;
    for (; next < files.size();) {
        const auto& [name, content] = files[next];
        SCOPED_TRACE(name);
        const std::int64_t size = client.TakeSize(name);
        ++next;
        ASSERT_EQ(size, static_cast<std::int64_t>(content.size()));
        const std::size_t after = next;
        const TFtpClient::NextTransfer ahead = [&, after]() -> std::optional<std::string> {
            if (after >= files.size() || !client.SizeAnswered(0, files[after].first))
                return std::nullopt;
            return files[after].first;
        };
        std::ostringstream out;
        for (;;) {
            try {
                client.Get(name, out, false, size, ahead);
                break;
            } catch (const EFtpTransfersAheadRefused& e) {
                ASSERT_FALSE(ended) << "refused again after the mode ended";
                ++refused;
                ended = e.ModeEnded();
                connect();
                out.str("");
            }
        }
        EXPECT_TRUE(out.str() == content) << "received " << out.str().size() << " bytes";
    }
    EXPECT_LE(refused, 2) << "sent later once, then the mode ends";
    EXPECT_EQ(client.TransfersAhead, !ended);
    ::testing::Test::RecordProperty("transfers_ahead_kept", client.TransfersAhead ? "yes" : "no");
    std::printf("[ %s ] commands during transfers: %s\n", c.name,
                client.TransfersAhead ? "taken" : "mishandled, the mode ended");
    client.Disconnect();
}

INSTANTIATE_TEST_SUITE_P(
    Servers, FtpAheadRealServerTest,
    ::testing::Values(AheadCase{"pyftpdlib_0ms", "FTP", 0}, AheadCase{"pyftpdlib_20ms", "FTP", 20},
                      AheadCase{"vsftpd_0ms", "VSFTPD", 0}, AheadCase{"vsftpd_20ms", "VSFTPD", 20},
                      AheadCase{"proftpd_0ms", "PROFTPD", 0},
                      AheadCase{"proftpd_20ms", "PROFTPD", 20},
                      AheadCase{"pureftpd_0ms", "PUREFTPD", 0},
                      AheadCase{"pureftpd_20ms", "PUREFTPD", 20},
                      AheadCase{"inetutils_0ms", "INETUTILS", 0},
                      AheadCase{"inetutils_20ms", "INETUTILS", 20},
                      AheadCase{"twisted_0ms", "TWISTED", 0},
                      AheadCase{"twisted_20ms", "TWISTED", 20}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velm
