// The Firebird client functions the program calls, defined here and passed
// on to the fbclient.dll that fbClient() loaded. Without one every call fails
// the way an unreachable database does (SQL code -904), with a text that
// names the missing DLL: the environment check has said so already.
#include <cstdarg>
#include <cstring>

#include "upgrade/FbClientLibrary_windows.h"

namespace velm {
namespace {

// isc_unavailable in the client's error codes: "unavailable database".
constexpr ISC_STATUS kUnavailable = 335544375L;
// Text fb_interpret gives when no client is loaded; it is cut to fit the caller's buffer.
constexpr char kMissingText[] = "cliente do Firebird (fbclient.dll) n\xE3o encontrado";

// Builds the three-slot vector an unavailable database produces, so the caller's error handling,
// isc_sqlcode and fb_interpret all take their usual path. The code is also the call's result.
ISC_STATUS clientMissing(ISC_STATUS* status) {
    status[0] = isc_arg_gds;
    status[1] = kUnavailable;
    status[2] = isc_arg_end;
    return kUnavailable;
}

// Forwards one call to the loaded client's function, named by a pointer-to-member template
// argument. The first call looks for the DLL. Arguments are deduced from what the caller passes,
// not from the member's signature, which is why callers spell out short{0} and the void* casts.
template <auto Function, class... Arguments>
ISC_STATUS passOn(ISC_STATUS* status, Arguments... arguments) {
    if (const FbClientFunctions* client = loadedFbClientFunctions())
        return (client->*Function)(status, arguments...);
    return clientMissing(status);
}

// One transaction's part of isc_start_multiple's array.
struct TransactionDatabase {
    // Read with va_arg in this order. The field order is what isc_start_multiple reads from the
    // array it receives as void*.
    isc_db_handle* database;
    int parameterLength;
    const char* parameters;
};

}  // namespace
}  // namespace velm

using velm::FbClientFunctions;
using velm::passOn;

// Written out by hand because its status argument is not first and it returns a length. With a
// client it forwards. Without one it only ever meets clientMissing's vectors.
ISC_LONG ISC_EXPORT fb_interpret(ISC_SCHAR* buffer, unsigned int size, const ISC_STATUS** status) {
    if (const FbClientFunctions* client = velm::loadedFbClientFunctions())
        return client->fb_interpret(buffer, size, status);
    // Our own vector (clientMissing): one line, then its end.
    if ((*status)[0] == isc_arg_end || size == 0) return 0;
    // Copies at most size-1 bytes and terminates the buffer itself, because strncpy leaves no
    // terminator when the text is cut. With size 1 the result is an empty string. Skipping two
    // slots lands on isc_arg_end, so the next call returns 0 and the caller's loop ends.
    std::strncpy(buffer, velm::kMissingText, size - 1);
    buffer[size - 1] = '\0';
    *status += 2;
    return static_cast<ISC_LONG>(std::strlen(buffer));
}

// Each wrapper has the client function's own name and signature, so the program's calls link to
// it. It only forwards, or fails as an unavailable database.
ISC_STATUS ISC_EXPORT isc_attach_database(ISC_STATUS* s, short nameLength, const ISC_SCHAR* name,
                                          isc_db_handle* db, short dpbLength,
                                          const ISC_SCHAR* dpb) {
    return passOn<&FbClientFunctions::isc_attach_database>(s, nameLength, name, db, dpbLength, dpb);
}

ISC_STATUS ISC_EXPORT isc_detach_database(ISC_STATUS* s, isc_db_handle* db) {
    return passOn<&FbClientFunctions::isc_detach_database>(s, db);
}

// Rebuilds the variadic call on top of isc_start_multiple. The list is unpacked into an array with
// one entry per database, and that array is passed as a single pointer.
ISC_STATUS ISC_EXPORT_VARARG isc_start_transaction(ISC_STATUS* s, isc_tr_handle* transaction,
                                                   short count, ...) {
    // The arguments are (database handle, parameter length, parameters) per database.
    constexpr short kMostDatabases = 16;
    // Out-of-range counts are never unpacked, so at most 16 entries are read and the fixed array
    // cannot overflow. What goes on is then a count of 0 with a null array.
    if (count < 1 || count > kMostDatabases) {
        return passOn<&FbClientFunctions::isc_start_multiple>(s, transaction, short{0},
                                                              static_cast<void*>(nullptr));
    }
    velm::TransactionDatabase databases[kMostDatabases];
    va_list arguments;
    va_start(arguments, count);
    // Each database takes three arguments in this order, so count 2 reads six. A caller that
    // pushes other types or fewer triples leaves undefined values here.
    for (short i = 0; i < count; ++i) {
        databases[i].database = va_arg(arguments, isc_db_handle*);
        databases[i].parameterLength = va_arg(arguments, int);
        databases[i].parameters = va_arg(arguments, const char*);
    }
    va_end(arguments);
    // Here count is between 1 and 16, and exactly that many entries are filled.
    return passOn<&FbClientFunctions::isc_start_multiple>(s, transaction, count,
                                                          static_cast<void*>(databases));
}

ISC_STATUS ISC_EXPORT isc_commit_transaction(ISC_STATUS* s, isc_tr_handle* transaction) {
    return passOn<&FbClientFunctions::isc_commit_transaction>(s, transaction);
}

ISC_STATUS ISC_EXPORT isc_commit_retaining(ISC_STATUS* s, isc_tr_handle* transaction) {
    return passOn<&FbClientFunctions::isc_commit_retaining>(s, transaction);
}

ISC_STATUS ISC_EXPORT isc_rollback_transaction(ISC_STATUS* s, isc_tr_handle* transaction) {
    return passOn<&FbClientFunctions::isc_rollback_transaction>(s, transaction);
}

ISC_STATUS ISC_EXPORT isc_rollback_retaining(ISC_STATUS* s, isc_tr_handle* transaction) {
    return passOn<&FbClientFunctions::isc_rollback_retaining>(s, transaction);
}

ISC_STATUS ISC_EXPORT isc_dsql_allocate_statement(ISC_STATUS* s, isc_db_handle* db,
                                                  isc_stmt_handle* statement) {
    return passOn<&FbClientFunctions::isc_dsql_allocate_statement>(s, db, statement);
}

ISC_STATUS ISC_EXPORT isc_dsql_prepare(ISC_STATUS* s, isc_tr_handle* transaction,
                                       isc_stmt_handle* statement, unsigned short length,
                                       const ISC_SCHAR* text, unsigned short dialect,
                                       XSQLDA* output) {
    return passOn<&FbClientFunctions::isc_dsql_prepare>(s, transaction, statement, length, text,
                                                       dialect, output);
}

ISC_STATUS ISC_EXPORT isc_dsql_describe(ISC_STATUS* s, isc_stmt_handle* statement,
                                        unsigned short version, XSQLDA* output) {
    return passOn<&FbClientFunctions::isc_dsql_describe>(s, statement, version, output);
}

ISC_STATUS ISC_EXPORT isc_dsql_execute(ISC_STATUS* s, isc_tr_handle* transaction,
                                       isc_stmt_handle* statement, unsigned short version,
                                       const XSQLDA* input) {
    return passOn<&FbClientFunctions::isc_dsql_execute>(s, transaction, statement, version, input);
}

ISC_STATUS ISC_EXPORT isc_dsql_execute2(ISC_STATUS* s, isc_tr_handle* transaction,
                                        isc_stmt_handle* statement, unsigned short version,
                                        const XSQLDA* input, const XSQLDA* output) {
    return passOn<&FbClientFunctions::isc_dsql_execute2>(s, transaction, statement, version, input,
                                                        output);
}

ISC_STATUS ISC_EXPORT isc_dsql_execute_immediate(ISC_STATUS* s, isc_db_handle* db,
                                                 isc_tr_handle* transaction, unsigned short length,
                                                 const ISC_SCHAR* text, unsigned short dialect,
                                                 const XSQLDA* input) {
    return passOn<&FbClientFunctions::isc_dsql_execute_immediate>(s, db, transaction, length, text,
                                                                 dialect, input);
}

ISC_STATUS ISC_EXPORT isc_dsql_fetch(ISC_STATUS* s, isc_stmt_handle* statement,
                                     unsigned short version, const XSQLDA* output) {
    return passOn<&FbClientFunctions::isc_dsql_fetch>(s, statement, version, output);
}

ISC_STATUS ISC_EXPORT isc_dsql_free_statement(ISC_STATUS* s, isc_stmt_handle* statement,
                                              unsigned short option) {
    return passOn<&FbClientFunctions::isc_dsql_free_statement>(s, statement, option);
}

ISC_STATUS ISC_EXPORT isc_dsql_sql_info(ISC_STATUS* s, isc_stmt_handle* statement,
                                        short itemsLength, const ISC_SCHAR* items,
                                        short bufferLength, ISC_SCHAR* buffer) {
    return passOn<&FbClientFunctions::isc_dsql_sql_info>(s, statement, itemsLength, items,
                                                        bufferLength, buffer);
}

ISC_STATUS ISC_EXPORT isc_open_blob2(ISC_STATUS* s, isc_db_handle* db, isc_tr_handle* transaction,
                                     isc_blob_handle* blob, ISC_QUAD* id, ISC_USHORT bpbLength,
                                     const ISC_UCHAR* bpb) {
    return passOn<&FbClientFunctions::isc_open_blob2>(s, db, transaction, blob, id, bpbLength, bpb);
}

ISC_STATUS ISC_EXPORT isc_get_segment(ISC_STATUS* s, isc_blob_handle* blob,
                                      unsigned short* actualLength, unsigned short bufferLength,
                                      ISC_SCHAR* buffer) {
    return passOn<&FbClientFunctions::isc_get_segment>(s, blob, actualLength, bufferLength, buffer);
}

ISC_STATUS ISC_EXPORT isc_close_blob(ISC_STATUS* s, isc_blob_handle* blob) {
    return passOn<&FbClientFunctions::isc_close_blob>(s, blob);
}

// Without a client the code is -904 whatever the vector holds, matching what clientMissing writes.
ISC_LONG ISC_EXPORT isc_sqlcode(const ISC_STATUS* s) {
    if (const FbClientFunctions* client = velm::loadedFbClientFunctions())
        return client->isc_sqlcode(s);
    return -904;  // unavailable database
}

// The rest only read values that a database call returned: without the
// client there are none.
ISC_LONG ISC_EXPORT isc_vax_integer(const ISC_SCHAR* bytes, short length) {
    // Returns 0 without a client. No database call succeeds then, so there are no server bytes to
    // read.
    const FbClientFunctions* client = velm::loadedFbClientFunctions();
    return client ? client->isc_vax_integer(bytes, length) : 0;
}

// The decode functions leave the output untouched when no client is loaded.
void ISC_EXPORT isc_decode_sql_date(const ISC_DATE* date, void* time) {
    if (const FbClientFunctions* client = velm::loadedFbClientFunctions())
        client->isc_decode_sql_date(date, time);
}

void ISC_EXPORT isc_decode_sql_time(const ISC_TIME* timeOfDay, void* time) {
    if (const FbClientFunctions* client = velm::loadedFbClientFunctions())
        client->isc_decode_sql_time(timeOfDay, time);
}

void ISC_EXPORT isc_decode_timestamp(const ISC_TIMESTAMP* stamp, void* time) {
    if (const FbClientFunctions* client = velm::loadedFbClientFunctions())
        client->isc_decode_timestamp(stamp, time);
}
