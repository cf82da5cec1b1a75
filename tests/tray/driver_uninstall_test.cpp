// The driver uninstall command: the driver library's routine when the library is there, nothing otherwise.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "driver_uninstall.h"

namespace {

// The stub library is copied under the file name the uninstall looks for in the folder it is
// given.
TEST(DriverUninstall, CallsTheDriverLibrarysRoutineBesideTheExecutable)
{
    QTemporaryDir folder;
    ASSERT_TRUE(QFile::copy(MIRROW_APP_OP_STUB, folder.filePath("app-op.dll")));
    const QString mark = folder.filePath("mark");
    // The stub runs in this process and reads the variable when called, so it must be set
    // beforehand. It is removed before any check that could end the test early.
    qputenv("MIRROW_APP_OP_MARK", mark.toLocal8Bit());
    mirrow::engine::uninstallDriverFrom(folder.path());
    qunsetenv("MIRROW_APP_OP_MARK");
    QFile marked(mark);
    ASSERT_TRUE(marked.open(QIODevice::ReadOnly)) << "op_uninstall_driver was not called";
    EXPECT_EQ(marked.readAll(), "uninstalled");
}

TEST(DriverUninstall, WithoutTheLibraryNothingHappensAndNothingFails)
{
    QTemporaryDir folder;
    mirrow::engine::uninstallDriverFrom(folder.path());
    // First an empty folder, then one that does not exist.
    mirrow::engine::uninstallDriverFrom(folder.filePath("missing"));
    SUCCEED();
}

TEST(DriverUninstall, TheFlagIsFoundAnywhereOnTheCommandLine)
{
    char program[] = "MirrowVPN", lang[] = "--lang=en", flag[] = "--uninstallDriver", other[] = "--uninstall";
    char *withFlag[] = {program, lang, flag};
    char *without[] = {program, other};
    EXPECT_TRUE(mirrow::engine::wantsDriverUninstall(3, withFlag));
    EXPECT_FALSE(mirrow::engine::wantsDriverUninstall(2, without));
    // The flag sits at index 2, but a count of 1 ends the search before it.
    EXPECT_FALSE(mirrow::engine::wantsDriverUninstall(1, withFlag)) << "the program's own name is no flag";
}

}  // namespace
