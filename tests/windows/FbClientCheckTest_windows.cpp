// The update window's environment check on Windows, under Wine where there
// is no fbclient.dll: with every other check passed, the operator is told
// that the Firebird client is missing and where the program looked, no
// database is tested and the window closes.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <memory>

#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "support/FakeRegistry.h"
#include "support/FileBytes.h"
#include "support/TempFolder.h"
#include "upgrade/FbClientLibrary.h"
#include "upgrade/uAguarde.h"
#include "windows/Unit1.h"
#include "windows/untfrmvelmupdate.h"

namespace velm {
namespace {

namespace fs = std::filesystem;

TEST(UpdateWindowWithoutFbClient, SaysWhereItLookedAndCloses) {
    RecordingDialogs dialogs;
    ScopedService<Dialogs> useDialogs(dialogs);
    test::TempFolder programs;
    test::FakeRegistry registry;
    registry.set(test::kCurrentVersionKey, "ProgramFilesDir", programs / "Programas");
    ScopedService<Registry> useRegistry(registry);
    fs::create_directories(programs.path() / "Programas" / "WinRAR");
    test::writeFileBytes(programs.path() / "Programas" / "WinRAR" / "WinRAR.exe", "rar");
    test::TempFolder shop{test::TempFolder::Enter::Yes};
    for (const char* name : {"App_Vezra_Config.exe", "App_Vezra_Lista.exe", "App_Vezra_Solicita.exe"})
        test::writeFileBytes(name, "programa");
    fileSystem().writeTextLines("Sys_Info.INI", {"[BancoDeDados]C:\\dados\\BASE.GDB"});
    Form1 = std::make_unique<TForm1>();
    Form1->Tag = 1;

    Tfrmvelmupdate window;
    bool closed = false;
    QObject::connect(&window, &Tfrmvelmupdate::closed, [&] { closed = true; });
    window.show();

    ASSERT_FALSE(fbClient().loaded);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, missingFbClientText(fbClient()));
    EXPECT_NE(dialogs.shown[0].text.find(shop.path().string() + "\\fbclient.dll: n\xE3o existe"),
              std::string::npos)
        << "the installation folder is one of the places named";
    EXPECT_FALSE(window.Button1->isEnabled());
    EXPECT_EQ(aguarde, nullptr) << "no database was tested";
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed; }, 2000));
    Form1.reset();
}

}  // namespace
}  // namespace velm
