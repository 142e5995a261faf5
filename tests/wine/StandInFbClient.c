/* A stand-in fbclient.dll for driving the program under Wine, where no
 * Windows Firebird client can be had. It exports every function the program
 * calls and plays a database that is not the product's: connections and
 * transactions succeed, every query answers one row whose single integer
 * column (CT) is 0, so the environment check passes and the upgrade run
 * finds no product database to upgrade. Each attach and statement is
 * appended to the file named by VELM_STANDIN_FBCLIENT_LOG, if set. */
#include <ibase.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* Marks each entry point for export from the DLL, so that calls made by name to the client
   functions land on these definitions. */
#define EXPORT __declspec(dllexport)

/* Rows still to hand out for the last executed statement. isc_dsql_execute sets it to 1 and each
   successful fetch takes one, so the second fetch after an execute reports end of data. It is
   shared by every statement handle, since the handles are all 1 and are never told apart. */
static int rowsLeft;

/* Appends one "what: text" line and closes the file again, so nothing stays open between calls. A
   zero length falls back to strlen, so the text must then end in a null byte. Nothing is logged
   when the variable is unset or the file will not open. */
static void record(const char* what, const char* text, unsigned length) {
    const char* file = getenv("VELM_STANDIN_FBCLIENT_LOG");
    if (!file) return;
    FILE* f = fopen(file, "ab");
    if (!f) return;
    fprintf(f, "%s: %.*s\n", what, (int)(length ? length : strlen(text)), text);
    fclose(f);
}

/* Writes a three-slot success vector (gds code 0, then end) and returns 0. The caller's vector
   must have at least three slots. */
static ISC_STATUS ok(ISC_STATUS* status) {
    status[0] = isc_arg_gds;
    status[1] = 0;
    status[2] = isc_arg_end;
    return 0;
}

/* Same shape as ok(), but with the unavailable-database code, which is also returned. Callers that
   test the result and callers that read status[1] both see the failure, and isc_sqlcode below
   turns it into -904. */
static ISC_STATUS refused(ISC_STATUS* status) {
    status[0] = isc_arg_gds;
    status[1] = 335544375L; /* unavailable database */
    status[2] = isc_arg_end;
    return status[1];
}

/* One integer column, CT. */
static void describe(XSQLDA* sqlda) {
    /* A null descriptor is ignored. sqld is set before sqln is checked, so a caller whose
       descriptor has no room (sqln 0) still learns that one column is needed. */
    if (!sqlda) return;
    sqlda->sqld = 1;
    if (sqlda->sqln < 1) return;
    /* Only the first variable is filled: a four-byte integer with scale 0, named and aliased CT,
       with no table or owner name. */
    XSQLVAR* v = &sqlda->sqlvar[0];
    v->sqltype = SQL_LONG;
    v->sqlscale = 0;
    v->sqllen = sizeof(ISC_LONG);
    strcpy(v->sqlname, "CT");
    v->sqlname_length = 2;
    strcpy(v->aliasname, "CT");
    v->aliasname_length = 2;
    v->relname_length = 0;
    v->ownname_length = 0;
}

/* Logs the database name, then hands back handle 1 whatever the name or parameters are, so every
   attach succeeds. */
EXPORT ISC_STATUS ISC_EXPORT isc_attach_database(ISC_STATUS* s, short length, const ISC_SCHAR* name,
                                                 isc_db_handle* db, short dpbLength,
                                                 const ISC_SCHAR* dpb) {
    (void)dpbLength, (void)dpb;
    record("attach", name, (unsigned)length);
    *db = 1;
    return ok(s);
}

EXPORT ISC_STATUS ISC_EXPORT isc_detach_database(ISC_STATUS* s, isc_db_handle* db) {
    *db = 0;
    return ok(s);
}

/* A transaction over no databases (count below 1) is refused. This is what the Windows wrapper
   passes on when its list is out of range. Any other start gives handle 1. */
EXPORT ISC_STATUS ISC_EXPORT isc_start_multiple(ISC_STATUS* s, isc_tr_handle* tr, short count,
                                                void* teb) {
    (void)teb;
    if (count < 1) return refused(s);
    *tr = 1;
    return ok(s);
}

/* Commit and rollback both just zero the handle, since no work is kept. */
static ISC_STATUS endTransaction(ISC_STATUS* s, isc_tr_handle* tr) {
    *tr = 0;
    return ok(s);
}

EXPORT ISC_STATUS ISC_EXPORT isc_commit_transaction(ISC_STATUS* s, isc_tr_handle* tr) {
    return endTransaction(s, tr);
}
EXPORT ISC_STATUS ISC_EXPORT isc_rollback_transaction(ISC_STATUS* s, isc_tr_handle* tr) {
    return endTransaction(s, tr);
}
/* The retaining forms leave the handle as it is, so the transaction stays open for the next
   statement. */
EXPORT ISC_STATUS ISC_EXPORT isc_commit_retaining(ISC_STATUS* s, isc_tr_handle* tr) {
    (void)tr;
    return ok(s);
}
EXPORT ISC_STATUS ISC_EXPORT isc_rollback_retaining(ISC_STATUS* s, isc_tr_handle* tr) {
    (void)tr;
    return ok(s);
}

/* Every statement gets handle 1; no per-statement state exists. */
EXPORT ISC_STATUS ISC_EXPORT isc_dsql_allocate_statement(ISC_STATUS* s, isc_db_handle* db,
                                                         isc_stmt_handle* st) {
    (void)db;
    *st = 1;
    return ok(s);
}

EXPORT ISC_STATUS ISC_EXPORT isc_dsql_prepare(ISC_STATUS* s, isc_tr_handle* tr, isc_stmt_handle* st,
                                              unsigned short length, const ISC_SCHAR* sql,
                                              unsigned short dialect, XSQLDA* out) {
    (void)tr, (void)st, (void)dialect;
    /* Logs the statement text, then describes the single CT column whatever the SQL says. */
    record("prepare", sql, length);
    describe(out);
    return ok(s);
}

EXPORT ISC_STATUS ISC_EXPORT isc_dsql_describe(ISC_STATUS* s, isc_stmt_handle* st,
                                               unsigned short version, XSQLDA* out) {
    (void)st, (void)version;
    describe(out);
    return ok(s);
}

EXPORT ISC_STATUS ISC_EXPORT isc_dsql_sql_info(ISC_STATUS* s, isc_stmt_handle* st, short itemsLength,
                                               const ISC_SCHAR* items, short length,
                                               ISC_SCHAR* buffer) {
    (void)st, (void)itemsLength, (void)items;
    const ISC_SCHAR answer[] = {isc_info_sql_stmt_type, 4, 0, isc_info_sql_stmt_select, 0, 0, 0,
                                isc_info_end};
    /* Every info request gets the same answer: a select statement. The caller therefore treats
       each prepared statement as one that returns rows. A buffer shorter than the answer is
       refused rather than written past. */
    if (length < (short)sizeof answer) return refused(s);
    memcpy(buffer, answer, sizeof answer);
    return ok(s);
}

EXPORT ISC_STATUS ISC_EXPORT isc_dsql_execute(ISC_STATUS* s, isc_tr_handle* tr, isc_stmt_handle* st,
                                              unsigned short version, const XSQLDA* in) {
    (void)tr, (void)st, (void)version, (void)in;
    /* Arms exactly one row for the fetches that follow. */
    rowsLeft = 1;
    return ok(s);
}

EXPORT ISC_STATUS ISC_EXPORT isc_dsql_execute2(ISC_STATUS* s, isc_tr_handle* tr, isc_stmt_handle* st,
                                               unsigned short version, const XSQLDA* in,
                                               const XSQLDA* out) {
    (void)tr, (void)st, (void)version, (void)in, (void)out;
    return ok(s);
}

EXPORT ISC_STATUS ISC_EXPORT isc_dsql_execute_immediate(ISC_STATUS* s, isc_db_handle* db,
                                                        isc_tr_handle* tr, unsigned short length,
                                                        const ISC_SCHAR* sql,
                                                        unsigned short dialect, const XSQLDA* in) {
    (void)db, (void)tr, (void)dialect, (void)in;
    /* Logged as "execute" so that the log tells immediate statements apart from prepared ones. */
    record("execute", sql, length);
    return ok(s);
}

EXPORT ISC_STATUS ISC_EXPORT isc_dsql_fetch(ISC_STATUS* s, isc_stmt_handle* st,
                                            unsigned short version, const XSQLDA* out) {
    (void)st, (void)version;
    /* The vector reads as success even when 100 is returned, since end of data is not an error. */
    ok(s);
    if (rowsLeft == 0 || !out || out->sqld < 1) return 100; /* no more rows */
    --rowsLeft;
    const XSQLVAR* v = &out->sqlvar[0];
    const ISC_LONG zero = 0;
    /* Writes 0 into the column and clears its null indicator, each only when the caller supplied
       the buffer. */
    if (v->sqldata) memcpy(v->sqldata, &zero, sizeof zero);
    if (v->sqlind) *v->sqlind = 0;
    return 0;
}

EXPORT ISC_STATUS ISC_EXPORT isc_dsql_free_statement(ISC_STATUS* s, isc_stmt_handle* st,
                                                     unsigned short option) {
    /* Only DSQL_drop releases the handle; any other option keeps it for reuse. */
    if (option == DSQL_drop) *st = 0;
    return ok(s);
}

EXPORT ISC_STATUS ISC_EXPORT isc_open_blob2(ISC_STATUS* s, isc_db_handle* db, isc_tr_handle* tr,
                                            isc_blob_handle* blob, ISC_QUAD* id,
                                            ISC_USHORT length, const ISC_UCHAR* bpb) {
    (void)db, (void)tr, (void)blob, (void)id, (void)length, (void)bpb;
    /* Blobs are never opened, so any blob read fails as an unavailable database. */
    return refused(s);
}

EXPORT ISC_STATUS ISC_EXPORT isc_get_segment(ISC_STATUS* s, isc_blob_handle* blob,
                                             unsigned short* got, unsigned short length,
                                             ISC_SCHAR* buffer) {
    (void)blob, (void)got, (void)length, (void)buffer;
    return refused(s);
}

EXPORT ISC_STATUS ISC_EXPORT isc_close_blob(ISC_STATUS* s, isc_blob_handle* blob) {
    *blob = 0;
    return ok(s);
}

EXPORT ISC_LONG ISC_EXPORT isc_sqlcode(const ISC_STATUS* s) {
    /* Success (status[1] 0) maps to 0 and any error code to -904, the code for an unavailable
       database. */
    return s[1] == 0 ? 0 : -904;
}

EXPORT ISC_LONG ISC_EXPORT fb_interpret(ISC_SCHAR* buffer, unsigned int size,
                                        const ISC_STATUS** status) {
    /* Returns 0 when there is nothing to interpret: the vector is at its end, it holds success, or
       the buffer is empty. Otherwise it writes one fixed message and advances the vector two slots
       to its end marker, so the caller's next call returns 0. */
    if ((*status)[0] == isc_arg_end || (*status)[1] == 0 || size == 0) return 0;
    snprintf(buffer, size, "stand-in Firebird client: no database here");
    *status += 2;
    return (ISC_LONG)strlen(buffer);
}

/* Reads up to four bytes, least significant first. For example, bytes 0x10, 0x02 with length 2
   give 0x0210 = 528. Lengths above four are cut to four. */
EXPORT ISC_LONG ISC_EXPORT isc_vax_integer(const ISC_SCHAR* bytes, short length) {
    ISC_LONG value = 0;
    for (short i = 0; i < length && i < 4; ++i)
        value |= (ISC_LONG)(unsigned char)bytes[i] << (8 * i);
    return value;
}

/* Dates, times and timestamps all decode to a zeroed struct tm, since the only column ever
   described is an integer. */
EXPORT void ISC_EXPORT isc_decode_sql_date(const ISC_DATE* date, void* time) {
    (void)date;
    memset(time, 0, sizeof(struct tm));
}
EXPORT void ISC_EXPORT isc_decode_sql_time(const ISC_TIME* t, void* time) {
    (void)t;
    memset(time, 0, sizeof(struct tm));
}
EXPORT void ISC_EXPORT isc_decode_timestamp(const ISC_TIMESTAMP* stamp, void* time) {
    (void)stamp;
    memset(time, 0, sizeof(struct tm));
}
