#pragma once

#include <ibase.h>
#include <windows.h>

#include <memory>
#include <string>

namespace velm {

// The entry points of fbclient.dll that the program calls. The one that
// takes a variable argument list (isc_start_transaction) cannot pass it on:
// it goes through isc_start_multiple, which takes the same as an array.
#define VELM_FB_CLIENT_FUNCTIONS(X)                                                         \
    X(fb_interpret)                                                                         \
    X(isc_attach_database) X(isc_detach_database) X(isc_start_multiple)                     \
    X(isc_commit_transaction) X(isc_commit_retaining) X(isc_rollback_transaction)           \
    X(isc_rollback_retaining) X(isc_dsql_allocate_statement) X(isc_dsql_prepare)            \
    X(isc_dsql_describe) X(isc_dsql_execute) X(isc_dsql_execute2)                           \
    X(isc_dsql_execute_immediate) X(isc_dsql_fetch) X(isc_dsql_free_statement)              \
    X(isc_dsql_sql_info) X(isc_open_blob2) X(isc_get_segment) X(isc_close_blob)             \
    X(isc_sqlcode) X(isc_vax_integer) X(isc_decode_sql_date) X(isc_decode_sql_time)         \
    X(isc_decode_timestamp)

struct FbClientFunctions {
#define VELM_FB_CLIENT_FIELD(name) decltype(&::name) name = nullptr;
    VELM_FB_CLIENT_FUNCTIONS(VELM_FB_CLIENT_FIELD)
#undef VELM_FB_CLIENT_FIELD
};

// A loaded fbclient.dll that has every function the program uses; the
// library is freed with this object.
class FbClientDll {
    struct Key {};  // only open() makes one

public:
    FbClientDll(Key, HMODULE module) : module_(module) {}
    // Null when the file does not load or lacks a function; `why` then says
    // which, for the operator (Windows-1252). A bare file name is searched
    // for the way Windows searches for a DLL; a path is taken as it is, its
    // own folder first for the DLLs it needs.
    static std::unique_ptr<FbClientDll> open(const std::string& file, std::string& why);
    ~FbClientDll();
    FbClientDll(const FbClientDll&) = delete;
    FbClientDll& operator=(const FbClientDll&) = delete;

    const FbClientFunctions& functions() const { return functions_; }

private:
    HMODULE module_;
    FbClientFunctions functions_;
};

// The process's client once fbClient() found one, otherwise null (looking
// for it first if nobody asked yet).
const FbClientFunctions* loadedFbClientFunctions();

}  // namespace velm
