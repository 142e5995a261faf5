// The update run over a product directory of many small files on a local
// pyftpdlib, against `lftp -e mirror` on the same data, alternating: once with
// every file changed (an empty local folder) and once with nothing changed.
//
//   update_run_bench [--files N] [--kib N] [--runs N]
//   update_run_bench --big-mib N [--runs N]
//
// Prints the median wall time of each side and case. With --big-mib it
// fetches one file of N MiB through the run (progress handlers active)
// against curl instead, into /dev/shm, and prints throughput and the run's
// peak memory. Each small transfer
// leaves a socket in TIME_WAIT; the runs pause between each other so that
// they drain a little.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/FileBytes.h"
#include "support/PyftpdlibServer.h"
#include "support/TempFolder.h"
#include "sync/FtpClient.h"
#include "sync/TransferProgress.h"
#include "sync/UpdateRun.h"
#include "sync/UpdateRunView.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The window reduced to what the run needs: ready, the password, nothing shown.
class QuietView : public velm::UpdateRunView {
public:
    bool readyToDownload() override { return true; }
    std::string firstProgramCaption() override {
        return "App_Vezra_Config.exe - Ser\xE1 atualizado";
    }
    std::string programFilesFolder() override { return "/nowhere"; }
    std::string ftpPassword(const std::string&, const std::string&) override { return "bench"; }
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
    const std::string command = "lftp -u ftpuser,bench -p " + std::to_string(port) +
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

int bigFile(int mib, int runs) {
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
    velm::test::PyftpdlibServer server(root.path(), "ftpuser", "bench");
    std::vector<double> ours, curl;
    for (int r = 0; r < runs; ++r) {
        for (int side = 0; side < 2; ++side) {
            const fs::path local = fs::path("/dev/shm") / ("velm-bench-" + std::to_string(r));
            fs::remove_all(local);
            fs::create_directories(local);
            if ((side + r) % 2 == 0) {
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
    std::printf("%d MiB, %d runs each, medians\n", mib, runs);
    std::printf("update run %.1f MiB/s  curl %.1f MiB/s  ratio %.2f  run peak memory %.1f MiB\n",
                mib / median(ours), mib / median(curl), median(curl) / median(ours),
                usage.ru_maxrss / 1024.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int files = 2000, kib = 10, runs = 3, bigMib = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--big-mib")) bigMib = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--files"))
            files = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--kib"))
            kib = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--runs"))
            runs = std::atoi(argv[i + 1]);
    }
    if (bigMib > 0) return bigFile(bigMib, runs);
    const fs::path home = fs::current_path();
    velm::test::TempFolder root;
    fs::create_directories(root.path() / "quorixsenha");
    std::mt19937 random(7);
    std::string bytes(static_cast<std::size_t>(kib) * 1024, '\0');
    for (int f = 0; f < files; ++f) {
        for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
        velm::test::writeFileBytes(
            root.path() / "quorixsenha" / ("arquivo" + std::to_string(f) + ".bin"), bytes);
    }
    velm::test::PyftpdlibServer server(root.path(), "ftpuser", "bench");

    std::vector<double> ourChanged, ourSame, lftpChanged, lftpSame;
    for (int r = 0; r < runs; ++r) {
        for (int side = 0; side < 2; ++side) {
            const bool ours = (side + r) % 2 == 0;  // alternate which side goes first
            velm::test::TempFolder local;
            if (ours) {
                ourChanged.push_back(ourRun(local.path(), server.port()));
                ourSame.push_back(ourRun(local.path(), server.port()));
                fs::current_path(home);
            } else {
                lftpChanged.push_back(lftpRun(local.path(), server.port()));
                lftpSame.push_back(lftpRun(local.path(), server.port()));
            }
            std::this_thread::sleep_for(std::chrono::seconds(5));
        }
    }
    std::printf("%d files of %d KiB, %d runs each, medians (s)\n", files, kib, runs);
    std::printf("everything changed: update run %.2f  lftp mirror %.2f  ratio %.2f\n",
                median(ourChanged), median(lftpChanged), median(ourChanged) / median(lftpChanged));
    std::printf("nothing changed:    update run %.2f  lftp mirror %.2f  ratio %.2f\n",
                median(ourSame), median(lftpSame), median(ourSame) / median(lftpSame));
}
