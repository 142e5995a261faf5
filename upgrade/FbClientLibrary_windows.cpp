/*
 * Finds fbclient.dll once per process and keeps it loaded until exit. places() lists candidate
 * files without duplicates. processClient() tries them in order with FbClientDll::open and stops
 * at the first that loads and exports every needed function. Each failure before that is recorded
 * as a line naming the file and the reason. fbClient() and loadedFbClientFunctions() read that one
 * static result, so whichever is called first does the search.
 */
#include "upgrade/FbClientLibrary_windows.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "platform/WorkingFolder.h"
#include "upgrade/FbClientLibrary.h"

namespace velm {

namespace {

constexpr char kDllName[] = "fbclient.dll";

template <class Function>
bool resolve(HMODULE module, const char* name, Function& function) {
    // Casts through void* to the field's exact function type. A missing export leaves the field
    // null and returns false.
    FARPROC address = GetProcAddress(module, name);
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(address));
    return address != nullptr;
}

std::string folderOf(const std::string& file) {
    // Everything before the last slash or backslash. A name with neither gives an empty folder,
    // which add() in places() skips.
    const auto slash = file.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : file.substr(0, slash);
}

std::string withBackslash(std::string folder) {
    // Adds a separator only when it is missing, so "C:\x" and "C:\x\" give the same file and the
    // duplicate check compares like with like. An empty folder stays empty.
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
    return folder;
}

std::string programFolder() {
    char buffer[MAX_PATH + 1];
    const DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    // Zero means failure, and a length equal to the buffer size means the path was cut; both give
    // no folder rather than a wrong one.
    if (length == 0 || length >= sizeof buffer) return {};
    return folderOf(std::string(buffer, length));
}

// The folder of the Firebird installed on this computer (its 64-bit
// registry view: the program is a 64-bit one and needs a 64-bit client).
std::string installedFirebirdFolder() {
    char buffer[MAX_PATH + 1];
    DWORD size = sizeof buffer;
    const LSTATUS status = RegGetValueA(HKEY_LOCAL_MACHINE,
                                        "SOFTWARE\\Firebird Project\\Firebird Server\\Instances",
                                        "DefaultInstance", RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY,
                                        nullptr, buffer, &size);
    // Any failure, a missing key or a value too long for the buffer, gives an empty string, and
    // places() then skips the Firebird folders.
    return status == ERROR_SUCCESS ? std::string(buffer) : std::string();
}

bool sameFile(const std::string& a, const std::string& b) {
    // Compares byte by byte ignoring ASCII case. Strings of different lengths never match. Paths
    // that differ in slashes, "..", or short names are still treated as different.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// The places tried, in order: beside the program, the installation folder
// it runs in, the installed Firebird (its folder and bin\ of older
// layouts), and last the system's own DLL search (system folders, PATH).
std::vector<std::string> places() {
    std::vector<std::string> files;
    // Adds each file once. The program folder and the working folder may be the same, and trying
    // it twice would list the same failure twice.
    auto add = [&files](const std::string& folder) {
        if (folder.empty()) return;
        const std::string file = withBackslash(folder) + kDllName;
        for (const std::string& known : files)
            if (sameFile(known, file)) return;
        files.push_back(file);
    };
    add(programFolder());
    add(workingFolder());
    const std::string firebird = installedFirebirdFolder();
    if (!firebird.empty()) {
        add(firebird);
        add(withBackslash(firebird) + "bin");
    }
    // The bare name goes last and skips the duplicate check, since Windows searches for it rather
    // than taking it as a path.
    files.push_back(kDllName);
    return files;
}

// A path that does not exist is reported as such before the error code is looked at. For a file
// that exists, ERROR_MOD_NOT_FOUND means one of the DLLs it needs was missing. For a bare name,
// the same code means the search found nothing.
std::string loadFailure(const std::string& file, DWORD error) {
    const bool bare = file.find_first_of("\\/") == std::string::npos;
    const bool present = !bare && GetFileAttributesA(file.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (!bare && !present) return "n\xE3o existe";
    if (bare && error == ERROR_MOD_NOT_FOUND) return "n\xE3o encontrado";
    if (error == ERROR_BAD_EXE_FORMAT) return "n\xE3o \xE9 uma biblioteca de 64 bits";
    if (error == ERROR_MOD_NOT_FOUND)
        return "n\xE3o carregou: falta uma DLL de que ele depende (erro 126)";
    return "n\xE3o carregou (erro " + std::to_string(error) + ")";
}

struct ProcessClient {
    FbClientSearch search;
    std::unique_ptr<FbClientDll> dll;
};

const ProcessClient& processClient() {
    // Runs once, on the first call, under C++ static initialization. Since the loop stops at the
    // first file that loads, `looked` holds only the failures before it.
    static const ProcessClient client = [] {
        ProcessClient found;
        for (const std::string& file : places()) {
            std::string why;
            found.dll = FbClientDll::open(file, why);
            if (found.dll) {
                found.search.loaded = true;
                break;
            }
            const std::string label =
                file == kDllName ? std::string(kDllName) + " (pastas do sistema e PATH)" : file;
            found.search.looked.push_back(label + ": " + why);
        }
        return found;
    }();
    return client;
}

}  // namespace

std::unique_ptr<FbClientDll> FbClientDll::open(const std::string& file, std::string& why) {
    const bool bare = file.find_first_of("\\/") == std::string::npos;
    // No "insert the disk" boxes from the system while looking.
    const UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    // With a path, the DLL's own folder comes first when its dependencies are searched. A bare
    // name has no folder, so it gets the default search.
    HMODULE module = LoadLibraryExA(file.c_str(), nullptr, bare ? 0 : LOAD_WITH_ALTERED_SEARCH_PATH);
    // Read before SetErrorMode runs, so that call cannot replace the load's error.
    const DWORD error = GetLastError();
    SetErrorMode(previousMode);
    if (!module) {
        why = loadFailure(file, error);
        return nullptr;
    }
    // Made before resolving, so any early return below frees the library through the destructor.
    auto dll = std::make_unique<FbClientDll>(Key{}, module);
    FbClientFunctions& functions = dll->functions_;
#define VELM_FB_CLIENT_RESOLVE(name)                                  \
    if (!resolve(module, #name, functions.name)) {                    \
        why = "n\xE3o tem a fun\xE7\xE3o " #name " (vers\xE3o antiga?)"; \
        return nullptr;                                               \
    }
    // Expands to one resolve per listed function. The first missing one ends the open and puts its
    // name in `why`.
    VELM_FB_CLIENT_FUNCTIONS(VELM_FB_CLIENT_RESOLVE)
#undef VELM_FB_CLIENT_RESOLVE
    return dll;
}

FbClientDll::~FbClientDll() {
    FreeLibrary(module_);
}

const FbClientSearch& fbClient() {
    return processClient().search;
}

const FbClientFunctions* loadedFbClientFunctions() {
    const ProcessClient& client = processClient();
    // Null when no candidate loaded; the search itself already ran inside processClient().
    return client.dll ? &client.dll->functions() : nullptr;
}

}  // namespace velm
