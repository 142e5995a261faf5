/* A DLL named fbclient.dll that is not a usable client: it has one of the
 * client's functions and lacks the others, like a client of another
 * product or a far older version. */
#include <ibase.h>

__declspec(dllexport) ISC_STATUS ISC_EXPORT isc_attach_database(ISC_STATUS* s, short length,
                                                                const ISC_SCHAR* name,
                                                                isc_db_handle* db, short dpbLength,
                                                                const ISC_SCHAR* dpb) {
    (void)length, (void)name, (void)db, (void)dpbLength, (void)dpb;
    s[0] = 1;
    s[1] = 335544375L;
    s[2] = 0;
    return s[1];
}
