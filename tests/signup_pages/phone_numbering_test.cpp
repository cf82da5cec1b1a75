// The phone-number module: found beside the app library and used by the process, refused when a file is
// not it, and the answers of the phone helpers without it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>

#include "support/case_names.h"
#include "ui/signup/phone_countries.h"
#include "ui/signup/phone_library/phone_numbers_loader.h"

namespace mirrow::test {
namespace {

using app::PhoneNumbering;

// The first two tests use the numbering the process itself loads, so they need the real module on
// disk. The link test builds folders of empty files instead, because the lookup goes by file name
// and opens nothing. The refusal cases each produce a path, in a fresh temporary folder or beside
// the real module, and hand it to the loader. The last test builds its own numbering on a null
// library, so its answers don't depend on what the process has loaded.
TEST(PhoneNumbersModule, IsFoundBesideTheAppLibraryAndServesTheProcess)
{
    const QFileInfo module(app::phoneNumbersModulePath());
    EXPECT_EQ(module.fileName(), QString::fromLatin1(kPhoneNumbersModuleFile));
    // The bundle's libApp.so or, in the tests, its copy that carries the engine.
    EXPECT_TRUE(module.dir().exists(QStringLiteral("libApp.so")) || module.dir().exists(QStringLiteral("libAppWithEngine.so")))
        << module.filePath().toStdString();

    ASSERT_TRUE(app::phoneNumbering().hasLibrary());
    const QList<app::PhoneCountry> &countries = app::phoneCountries();
    ASSERT_FALSE(countries.isEmpty());
    // The comparison is strict, so equal neighbours still pass: this checks the order, not that
    // the codes are unique.
    EXPECT_TRUE(std::is_sorted(countries.begin(), countries.end(),
                               [](const auto &a, const auto &b) { return a.isoCode < b.isoCode; }));
    // A lower-case code has to find its country too.
    EXPECT_EQ(app::dialCodeOfCountry("cn"), "+86");
}

TEST(PhoneNumbersModule, ANumberLongerThanAnyCountrysIsTakenAsTyped)
{
    // Forty nines, far beyond the 15 digits an international number may have. The text has to come
    // back whole, neither cut nor emptied.
    const QString typed = QString(40, QLatin1Char('9'));
    EXPECT_EQ(app::nationalNumberOfTyped("CN", typed), typed);
}

// A bundle may hold a link to the build's libApp.so, with or without the module beside the link.
TEST(PhoneNumbersModule, IsLookedForBesideTheAppLibraryThenBesideWhatItLinksTo)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir dir(root.path());
    for (const char *folder : {"build", "bundle", "linked-bundle"})
        ASSERT_TRUE(dir.mkpath(folder));
    // Opening for writing creates the file, and the temporary QFile closes it at the end of the
    // statement, which leaves an empty file.
    const auto touch = [&](const QString &path) {
        return QFile(dir.filePath(path)).open(QIODevice::WriteOnly);
    };
    const QString module = QString::fromLatin1(kPhoneNumbersModuleFile);
    ASSERT_TRUE(touch("build/libApp.so") && touch("build/" + module) && touch("linked-bundle/" + module));
    // QFile::link takes the target first and the new link's name second.
    ASSERT_TRUE(QFile::link(dir.filePath("build/libApp.so"), dir.filePath("bundle/libApp.so")));
    ASSERT_TRUE(QFile::link(dir.filePath("build/libApp.so"), dir.filePath("linked-bundle/libApp.so")));

    // Each row pairs a library path with the folder whose module should be found. "bundle" holds
    // just the link, so the search follows it to "build"; "linked-bundle" has a module of its own,
    // which wins over the one in "build".
    const struct {
        const char *appLibrary;
        const char *module;
    } cases[] = {
        {"build/libApp.so", "build"},
        {"bundle/libApp.so", "build"},
        {"linked-bundle/libApp.so", "linked-bundle"},
    };
    for (const auto &c : cases) {
        const QString found = app::phoneNumbersModuleBeside(dir.filePath(c.appLibrary));
        const QString expected = dir.filePath(QStringLiteral("%1/%2").arg(QLatin1String(c.module), module));
        // Canonical paths make two spellings of one file compare equal. A missing file gives an
        // empty canonical path while the expected file exists, so a lookup that finds nothing
        // fails here.
        EXPECT_EQ(QFileInfo(found).canonicalFilePath(), QFileInfo(expected).canonicalFilePath())
            << c.appLibrary;
    }
}

// The path comes from a function because the temporary folder exists only once the test runs,
// after the cases were set up.
struct RefusedCase {
    const char *name;
    // The file to load, made in `folder`; empty for no path at all.
    std::function<QString(const QDir &folder)> make;
};

class PhoneNumbersModuleRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(PhoneNumbersModuleRefuses, AFileThatIsNotTheModule)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = GetParam().make(QDir(folder.path()));
    QString error;
    EXPECT_EQ(app::loadPhoneNumbersModule(path, &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
}

// The bytes go under the module's own file name, so a refusal has to come from the content. A
// failed open or a short write gives an empty path.
QString writtenFile(const QDir &folder, const QByteArray &bytes)
{
    QFile file(folder.filePath(QString::fromLatin1(kPhoneNumbersModuleFile)));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return file.fileName();
}

// The "\x7f" literal stands apart from "ELF" because E is a hex digit and would otherwise be read
// as part of the escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, PhoneNumbersModuleRefuses,
    ::testing::Values(
        RefusedCase{"no_path", [](const QDir &) { return QString(); }},
        RefusedCase{"missing_file",
                    [](const QDir &folder) {
                        return folder.filePath(QString::fromLatin1(kPhoneNumbersModuleFile));
                    }},
        RefusedCase{"not_a_library",
                    [](const QDir &folder) { return writtenFile(folder, "not a shared object\n"); }},
        RefusedCase{"truncated_library",
                    [](const QDir &folder) { return writtenFile(folder, "\x7f" "ELF\x02\x01\x01"); }},
        // A real library without the module's entry.
        RefusedCase{"library_without_the_entry",
                    [](const QDir &) {
                        const QDir folder = QFileInfo(app::phoneNumbersModulePath()).dir();
                        return folder.filePath(QStringLiteral("libApp.so"));
                    }}),
    testsupport::ByName{});

// Without the module the input still takes what is typed: its digits, and no country list to choose from.
TEST(PhoneNumberingWithoutModule, KnowsNoCountryAndKeepsTheTypedDigits)
{
    const PhoneNumbering none(nullptr);
    EXPECT_FALSE(none.hasLibrary());
    EXPECT_TRUE(none.countries().isEmpty());
    EXPECT_EQ(none.dialCodeOfCountry("CN"), "");
    for (const char *dialCode : {"+86", "1", "+44"})
        EXPECT_EQ(none.mainCountryOfDialCode(dialCode), std::nullopt) << dialCode;

    struct Typed {
        const char *isoCode;
        const char *typed;
        const char *national;
    };
    // Without a library just the digits are kept, and the country changes nothing: "(212)
    // 555-0123" loses its brackets, space and dash, the British number keeps its leading 0, and
    // "--" leaves an empty text.
    const Typed cases[] = {
        {"CN", "138 0013 8000", "13800138000"},
        {"GB", "07911 123456", "07911123456"},
        {"US", "(212) 555-0123", "2125550123"},
        {"HK", "--", ""},
        {"", "12", "12"},
    };
    for (const Typed &c : cases)
        EXPECT_EQ(none.nationalNumberOfTyped(c.isoCode, c.typed), c.national) << c.isoCode << " " << c.typed;
}

}  // namespace
}  // namespace mirrow::test
