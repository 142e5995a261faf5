// How the program finds the shop's fbclient.dll, under Wine where there is
// none: what it says for each kind of file it cannot take, and what a
// database call does without a client.
#include <gmock/gmock.h>

#include <fstream>
#include <string>

#include "support/TempFolder.h"
#include "upgrade/FbClientLibrary.h"
#include "upgrade/FbClientLibrary_windows.h"
#include "upgrade/FbDatabase.h"
#include "upgrade/FbError.h"

namespace velm {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(FbClientDll, SaysWhyEachFileIsNotTaken) {
    test::TempFolder folder;
    const std::filesystem::path text = folder.path() / "texto" / "fbclient.dll";
    std::filesystem::create_directories(text.parent_path());
    std::ofstream(text) << "not a program\r\n";

    struct Case {
        std::string file;
        std::string why;
    };
    const Case cases[] = {
        {(folder.path() / "nada" / "fbclient.dll").string(), "n\xE3o existe"},
        {text.string(), "n\xE3o \xE9 uma biblioteca de 64 bits"},
        {VELM_INCOMPLETE_FBCLIENT, "n\xE3o tem a fun\xE7\xE3o fb_interpret (vers\xE3o antiga?)"},
        {"velm-no-such-client.dll", "n\xE3o encontrado"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(FbClientDll::open(c.file, why), nullptr) << c.file;
        EXPECT_EQ(why, c.why) << c.file;
    }
}

// The test program has no fbclient.dll beside it, in its folder or on the
// system: the search fails, names every place, and a database call fails
// the way an unreachable database does, naming the missing DLL.
TEST(FbClientSearch, WithoutAClientEveryPlaceIsNamedAndCallsFail) {
    const FbClientSearch& search = fbClient();
    ASSERT_FALSE(search.loaded);
    ASSERT_GE(search.looked.size(), 2u);
    EXPECT_THAT(search.looked.front(), HasSubstr("\\fbclient.dll: n\xE3o existe"));
    EXPECT_EQ(search.looked.back(), "fbclient.dll (pastas do sistema e PATH): n\xE3o encontrado");
    const std::string text = missingFbClientText(search);
    EXPECT_THAT(text, StartsWith("O cliente do Firebird (fbclient.dll) n\xE3o foi encontrado"));
    for (const std::string& line : search.looked) EXPECT_THAT(text, HasSubstr("\r\n" + line));

    FbDatabase database;
    database.setDatabaseName("C:\\dados\\BASE.GDB");
    try {
        database.Open();
        FAIL() << "opened without a client";
    } catch (const FbError& error) {
        EXPECT_EQ(error.sqlCode(), -904);
        EXPECT_STREQ(error.what(), "cliente do Firebird (fbclient.dll) n\xE3o encontrado");
    }
    EXPECT_FALSE(database.Connected());
}

}  // namespace
}  // namespace velm
