// The update run over a product directory of many small files against
// `lftp -e mirror` on the same data, alternating: once with every file new
// (an empty local folder) and once with nothing changed.
//
//   update_run_bench [--files N] [--kib N] [--runs N] [--server pyftpdlib|vsftpd]
//                    [--rtt-ms MS [--late-probe-ms MS]]
//   update_run_bench --scale 500,2000,5000,20000 [--server ...] [--rtt-ms MS]
//   update_run_bench --proxy-overhead [--files N] [--runs N]
//   update_run_bench --big-mib N [--runs N] [--signed]
//   update_run_bench --signed [--files N] [--runs N] [--rtt-ms MS]
//
// Prints the median wall time of each side and case and their ratio. The
// server is a pyftpdlib or a vsftpd the benchmark starts itself (vsftpd logs
// in as ftpuser, the account scripts/services.sh makes). --rtt-ms puts
// bench/delay_proxy.py between both clients and the server, commands and data;
// --late-probe-ms makes the proxy hold the second size reply of every control
// connection that long, as a busy server answers the run's first two size
// queries sent together (the probe) late.
// --scale runs the update run alone over folders of growing size and prints
// the time per file; --proxy-overhead compares direct loopback with the proxy
// set to 0 ms. With --big-mib it fetches one file of N MiB through the run
// (progress handlers active) against curl instead, into /dev/shm, and prints
// throughput and the run's peak memory. --signed times nothing-changed runs
// of a folder holding the maker's public key against a folder without it,
// alternating, over the same tree signed with minisign: the signed run's
// extra cost. Each small transfer leaves a socket
// in TIME_WAIT: the runs wait for them to drain between each other.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchPeers.h"
#include "ftp/FtpClient.h"
#include "support/DelayProxy.h"
#include "support/FileBytes.h"
#include "support/PyftpdlibServer.h"
#include "support/TempFolder.h"
#include "sync/TransferProgress.h"
#include "sync/UpdateRun.h"
#include "sync/UpdateRunView.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string password = "bench";  // the server's password for ftpuser

// The window reduced to what the run needs: ready, the password, nothing shown.
class QuietView : public velm::UpdateRunView {
public:
    bool readyToDownload() override { return true; }
    std::string firstProgramCaption() override {
        return "App_Vezra_Config.exe - Ser\xE1 atualizado";
    }
    std::string programFilesFolder() override { return "/nowhere"; }
    std::string ftpPassword(const std::string&, const std::string&) override { return password; }
    void showListing(const std::vector<std::string>&) override {}
    void clearTree() override {}
    void addNode(const std::string&, velm::TreeState) override {}
    void setNodeState(int, velm::TreeState) override {}
    void repaintTree() override {}
    void showFileName(const std::string&) override {}
    void showStatus(const std::string& text) override { status = text; }
    void showCounter(const std::string&) override {}
    void showStatusPanel(const std::string&) override {}
    void setGauge(int) override {}
    void resetGauge() override {}
    void repaintWindow() override {}
    void showBeforeWaiting() override {}
    bool pumpMessages() override { return false; }
    void setTag(int) override {}
    std::string savedScriptErrorFile() override { return {}; }
    void showScriptErrorNotice(const std::string&) override {}
    int runUpgrade() override { return 0; }
    std::string status;
};

double ourRun(const fs::path& local, int port) {
    fs::current_path(local);
    velm::test::writeFileBytes("atualiza.cfg", "127.0.0.1\r\n" + std::to_string(port) + "\r\n");
    QuietView view;
    velm::TFtpClient client;
    velm::TransferProgress progress(view);
    progress.bind(client);
    const auto start = Clock::now();
    velm::UpdateRun(client, view, progress).AtualizaSistema();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (view.status != "Atualiza\xE7\xE3o finalizada com sucesso.")
        std::fprintf(stderr, "run ended with: %s\n", view.status.c_str());
    return seconds;
}

double lftpRun(const fs::path& local, int port) {
    const std::string command = "lftp -u ftpuser," + password + " -p " + std::to_string(port) +
                                " -e 'set cmd:fail-exit yes; mirror --no-perms quorixsenha " +
                                local.string() + "; quit' 127.0.0.1 >/dev/null";
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "lftp failed\n");
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double curlRun(const fs::path& local, int port) {
    const std::string command = "curl -s -o " + (local / "big.bin").string() +
                                " ftp://ftpuser:bench@127.0.0.1:" + std::to_string(port) +
                                "/quorixsenha/big.bin";
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "curl failed\n");
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void shell(const std::string& command) {
    if (std::system((command + " >/dev/null").c_str()) != 0)
        std::fprintf(stderr, "failed: %s\n", command.c_str());
}

// The tree signed as the maker does; the public key lands in `keyFolder`.
void signTree(const fs::path& ftpRoot, const fs::path& keyFolder) {
    shell("minisign -G -W -p '" + (keyFolder / "atualiza.pub").string() + "' -s '" +
          (keyFolder / "maker.key").string() + "'");
    shell(std::string("'") + VELM_SIGN_RELEASE_SCRIPT + "' '" + (ftpRoot / "quorixsenha").string() +
          "' '" + (keyFolder / "maker.key").string() + "'");
}

int bigFile(int mib, int runs, bool signedLists) {
    const fs::path home = fs::current_path();
    velm::test::TempFolder root;
    fs::create_directories(root.path() / "quorixsenha");
    {
        std::mt19937 random(9);
        std::string block(1 << 20, '\0');
        for (char& c : block) c = static_cast<char>(random() & 0xFF);
        std::ofstream out(root.path() / "quorixsenha" / "big.bin", std::ios::binary);
        for (int i = 0; i < mib; ++i)
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    velm::test::TempFolder keys;
    if (signedLists) signTree(root.path(), keys.path());
    velm::test::PyftpdlibServer server(root.path(), "ftpuser", "bench");
    std::vector<double> ours, curl;
    for (int r = 0; r < runs; ++r) {
        for (int side = 0; side < 2; ++side) {
            const fs::path local = fs::path("/dev/shm") / ("velm-bench-" + std::to_string(r));
            fs::remove_all(local);
            fs::create_directories(local);
            if ((side + r) % 2 == 0) {
                if (signedLists)
                    fs::copy_file(keys.path() / "atualiza.pub", local / "atualiza.pub");
                ours.push_back(ourRun(local, server.port()));
                fs::current_path(home);
            } else {
                curl.push_back(curlRun(local, server.port()));
            }
            fs::remove_all(local);
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%d MiB, %s, %d runs each, medians\n", mib,
                signedLists ? "signed (hashed while it streams)" : "unsigned", runs);
    std::printf("update run %.1f MiB/s  curl %.1f MiB/s  ratio %.2f  run peak memory %.1f MiB\n",
                mib / median(ours), mib / median(curl), median(curl) / median(ours),
                usage.ru_maxrss / 1024.0);
    return 0;
}

int signedAgainstUnsigned(const fs::path& ftpRoot, int port, int runs, const fs::path& home,
                          const std::string& where) {
    velm::test::TempFolder keys, plain, withKey;
    signTree(ftpRoot, keys.path());
    fs::copy_file(keys.path() / "atualiza.pub", withKey.path() / "atualiza.pub");
    const double plainFirst = ourRun(plain.path(), port);
    const double signedFirst = ourRun(withKey.path(), port);
    fs::current_path(home);
    velm::bench::drainTimeWait();
    // Three sides taking turns: unsigned; signed with the digest cache the
    // last run left (warm); signed with the cache removed first, so that
    // every listed file is read and hashed (cold, as on the first signed
    // run after an update of the program, or after a damaged cache).
    std::vector<double> unsignedTimes, signedTimes, coldTimes;
    for (int r = 0; r < runs; ++r) {
        for (int side = 0; side < 3; ++side) {
            switch ((side + r) % 3) {
            case 0: unsignedTimes.push_back(ourRun(plain.path(), port)); break;
            case 1: signedTimes.push_back(ourRun(withKey.path(), port)); break;
            case 2:
                fs::remove(withKey.path() / "VelmUpdate.digests");
                coldTimes.push_back(ourRun(withKey.path(), port));
                break;
            }
            fs::current_path(home);
            velm::bench::drainTimeWait();
        }
    }
    std::printf("%s, %d runs each, medians (s)\n", where.c_str(), runs);
    std::printf("every file new:   unsigned %.2f  signed %.2f (one run each)\n", plainFirst,
                signedFirst);
    std::printf("nothing changed:  unsigned %.3f  signed, cache warm %.3f (ratio %.3f)  "
                "signed, cache cold %.3f (ratio %.3f)\n",
                median(unsignedTimes), median(signedTimes),
                median(signedTimes) / median(unsignedTimes), median(coldTimes),
                median(coldTimes) / median(unsignedTimes));
    return 0;
}

// The served tree: quorixsenha/ with `files` files of `kib` KiB of random bytes.
void makeTree(const fs::path& ftpRoot, int files, int kib) {
    fs::remove_all(ftpRoot / "quorixsenha");
    fs::create_directories(ftpRoot / "quorixsenha");
    std::mt19937 random(7);
    std::string bytes(static_cast<std::size_t>(kib) * 1024, '\0');
    for (int f = 0; f < files; ++f) {
        for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
        velm::test::writeFileBytes(
            ftpRoot / "quorixsenha" / ("arquivo" + std::to_string(f) + ".bin"), bytes);
    }
}

// One server over `ftpRoot`, pyftpdlib or vsftpd.
struct Server {
    Server(const std::string& kind, const fs::path& ftpRoot) {
        if (kind == "vsftpd") {
            password = "velmftp";
            vsftpd = std::make_unique<velm::bench::VsftpdServer>(ftpRoot);
            port = vsftpd->port();
        } else {
            pyftpdlib = std::make_unique<velm::test::PyftpdlibServer>(ftpRoot, "ftpuser", password);
            port = pyftpdlib->port();
        }
    }
    std::unique_ptr<velm::test::PyftpdlibServer> pyftpdlib;
    std::unique_ptr<velm::bench::VsftpdServer> vsftpd;
    int port = 0;
};

struct Times {
    std::vector<double> ourNew, ourSame, lftpNew, lftpSame;
};

// One round: each side once with every file new, then once with nothing
// changed; `ourFirst` picks the side that starts.
void round(Times& times, int ourPort, int lftpPort, bool ourFirst, const fs::path& home) {
    for (int side = 0; side < 2; ++side) {
        velm::test::TempFolder local;
        if ((side == 0) == ourFirst) {
            times.ourNew.push_back(ourRun(local.path(), ourPort));
            times.ourSame.push_back(ourRun(local.path(), ourPort));
            fs::current_path(home);
        } else {
            times.lftpNew.push_back(lftpRun(local.path(), lftpPort));
            times.lftpSame.push_back(lftpRun(local.path(), lftpPort));
        }
        velm::bench::drainTimeWait();
    }
}

void printTimes(const Times& t, const char* ours, const char* lftp) {
    std::printf("every file new:   %s %.2f  %s %.2f  ratio %.2f\n", ours, median(t.ourNew), lftp,
                median(t.lftpNew), median(t.ourNew) / median(t.lftpNew));
    std::printf("nothing changed:  %s %.2f  %s %.2f  ratio %.2f\n", ours, median(t.ourSame), lftp,
                median(t.lftpSame), median(t.ourSame) / median(t.lftpSame));
}

std::unique_ptr<velm::test::DelayProxy> startProxy(int serverPort, double rttMs, int lateProbeMs) {
    std::vector<std::string> options = {"--rtt-ms", std::to_string(rttMs)};
    if (lateProbeMs > 0)
        options.insert(options.end(), {"--late-second-size-reply-ms", std::to_string(lateProbeMs)});
    return std::make_unique<velm::test::DelayProxy>(serverPort, options);
}

std::string describe(const std::string& server, double rttMs) {
    return server + (rttMs >= 0
                         ? ", through the proxy at " + std::to_string(int(rttMs)) + " ms round trip"
                         : ", direct loopback");
}

}  // namespace

int main(int argc, char** argv) {
    int files = 2000, kib = 10, runs = 3, bigMib = 0, lateProbeMs = 0;
    double rttMs = -1;
    std::string serverKind = "pyftpdlib", scale;
    bool proxyOverhead = false, signedLists = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : "";
        if (option == "--proxy-overhead") {
            proxyOverhead = true;
            continue;
        }
        if (option == "--signed") {
            signedLists = true;
            continue;
        }
        if (option == "--big-mib")
            bigMib = std::atoi(value);
        else if (option == "--files")
            files = std::atoi(value);
        else if (option == "--kib")
            kib = std::atoi(value);
        else if (option == "--runs")
            runs = std::atoi(value);
        else if (option == "--rtt-ms")
            rttMs = std::atof(value);
        else if (option == "--server")
            serverKind = value;
        else if (option == "--scale")
            scale = value;
        else if (option == "--late-probe-ms")
            lateProbeMs = std::atoi(value);
        else {
            std::fprintf(stderr, "unknown option %s\n", option.c_str());
            return 2;
        }
        ++i;
    }
    if (bigMib > 0) return bigFile(bigMib, runs, signedLists);
    const fs::path home = fs::current_path();
    velm::test::TempFolder root;
    const fs::path ftpRoot = root.path() / "ftp";

    if (!scale.empty()) {
        std::printf("update run alone, %d KiB files, %s; time per file (ms)\n", kib,
                    describe(serverKind, rttMs).c_str());
        std::printf("%8s %12s %12s %14s %14s\n", "files", "new (s)", "same (s)", "new ms/file",
                    "same ms/file");
        std::stringstream sizes(scale);
        std::string size;
        while (std::getline(sizes, size, ',')) {
            const int n = std::stoi(size);
            velm::test::TempFolder sizeRoot;  // a fresh server log too: its port is read from it
            makeTree(sizeRoot.path() / "ftp", n, kib);
            Server server(serverKind, sizeRoot.path() / "ftp");
            std::unique_ptr<velm::test::DelayProxy> proxy;
            if (rttMs >= 0) proxy = startProxy(server.port, rttMs, lateProbeMs);
            const int port = proxy ? proxy->port() : server.port;
            velm::bench::drainTimeWait();
            velm::test::TempFolder local;
            const double fresh = ourRun(local.path(), port);
            const double same = ourRun(local.path(), port);
            fs::current_path(home);
            std::printf("%8d %12.2f %12.2f %14.3f %14.3f\n", n, fresh, same, 1000 * fresh / n,
                        1000 * same / n);
            std::fflush(stdout);
        }
        return 0;
    }

    makeTree(ftpRoot, files, kib);
    Server server(serverKind, ftpRoot);
    if (proxyOverhead) {
        // Both clients, direct against through the proxy at 0 ms: the proxy's own cost.
        velm::test::DelayProxy proxy(server.port, {"--rtt-ms", "0"});
        Times direct, proxied;
        for (int r = 0; r < runs; ++r) {
            round(direct, server.port, server.port, r % 2 == 0, home);
            round(proxied, proxy.port(), proxy.port(), r % 2 == 1, home);
        }
        std::printf("%d files of %d KiB, %s, %d runs each, medians (s)\n", files, kib,
                    serverKind.c_str(), runs);
        std::printf("update run  direct new %.2f same %.2f | 0 ms proxy new %.2f same %.2f\n",
                    median(direct.ourNew), median(direct.ourSame), median(proxied.ourNew),
                    median(proxied.ourSame));
        std::printf("lftp mirror direct new %.2f same %.2f | 0 ms proxy new %.2f same %.2f\n",
                    median(direct.lftpNew), median(direct.lftpSame), median(proxied.lftpNew),
                    median(proxied.lftpSame));
        return 0;
    }
    std::unique_ptr<velm::test::DelayProxy> proxy;
    if (rttMs >= 0) proxy = startProxy(server.port, rttMs, lateProbeMs);
    const int port = proxy ? proxy->port() : server.port;
    if (signedLists)
        return signedAgainstUnsigned(
            ftpRoot, port, runs, home,
            std::to_string(files) + " files of " + std::to_string(kib) + " KiB, " +
                describe(serverKind, rttMs));
    Times times;
    for (int r = 0; r < runs; ++r) {
        round(times, port, port, r % 2 == 0, home);  // alternate which side goes first
        std::printf("round %d: update run new %.2f same %.2f, lftp new %.2f same %.2f\n", r + 1,
                    times.ourNew.back(), times.ourSame.back(), times.lftpNew.back(),
                    times.lftpSame.back());
        std::fflush(stdout);
    }
    std::printf("%d files of %d KiB, %s, %d runs each, medians (s)\n", files, kib,
                describe(serverKind, rttMs).c_str(), runs);
    printTimes(times, "update run", "lftp mirror");
}
