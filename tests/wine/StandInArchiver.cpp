// The archiver's stand-in for the program under Wine: records the folder it
// was started in, its command line as received and its arguments, one per
// line, in arguments.txt beside itself (written aside, then renamed in), and
// touches nothing else.
#include <windows.h>

#include <cstdio>
#include <string>

int _dowildcard = 0;  // the C runtime must not expand "*.exe" by itself

namespace {

std::string ownFolder() {
    char buffer[MAX_PATH + 1];
    const DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    std::string file(buffer, length);
    return file.substr(0, file.find_last_of('\\') + 1);
}

}  // namespace

int main(int argc, char** argv) {
    char folder[MAX_PATH + 1];
    const DWORD length = GetCurrentDirectoryA(sizeof folder, folder);
    const std::string target = ownFolder() + "arguments.txt";
    const std::string part = target + ".part";
    std::FILE* f = std::fopen(part.c_str(), "wb");
    if (!f) return 1;
    std::fprintf(f, "folder: %.*s\ncommand line: %s\n", static_cast<int>(length), folder,
                 GetCommandLineA());
    for (int i = 1; i < argc; ++i) std::fprintf(f, "argument %d: %s\n", i, argv[i]);
    if (std::fclose(f) != 0) return 1;
    return MoveFileExA(part.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
