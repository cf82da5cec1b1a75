// The helper's wire form, method table, build comparison, error texts and bundle information.
#include <gtest/gtest.h>

#include "build_info.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtEndian>

#include "helper/helper_build.h"
#include "helper/helper_notice.h"
#include "helper/xpc_error.h"
#include "helper/zpq_helper_methods.h"
#include "helper/zpq_xpc.h"
#include "platform/xpc_frame.h"
#include "support/case_names.h"

using namespace mirrow::host;
using namespace mirrow::host::xpc;

namespace {

// Builds the length prefix of a frame: four bytes, most significant first, so a length of 2
// becomes 00 00 00 02. The buffer can start uninitialised because all four bytes are overwritten.
QByteArray header(quint32 length)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(length, bytes.data());
    return bytes;
}

TEST(FrameReader, CutsAStreamIntoPayloadsWhateverTheChunking)
{
    const QByteArray stream = encodeReply({1, {true}}) + encodeReply({2, {QStringLiteral("x")}});
    FrameReader reader;
    QList<QByteArray> payloads;
    for (char byte : stream) {
        // One byte at a time is the finest chunking possible: it splits the length prefix as well
        // as the payload.
        reader.append(QByteArray(1, byte));
        // The loop takes every payload that is complete so far; next() gives nothing while a frame
        // is still partial. The payloads come without their length prefix, so they go straight to
        // decodeReply.
        while (auto payload = reader.next())
            payloads.append(*payload);
    }
    ASSERT_EQ(payloads.size(), 2);
    EXPECT_EQ(decodeReply(payloads[0])->id, 1);
    EXPECT_EQ(decodeReply(payloads[1])->reply, QJsonArray{QStringLiteral("x")});
    EXPECT_FALSE(reader.failed());
}

TEST(FrameReader, RefusesFramesPastTheCapOrEmptyAndStaysFailed)
{
    // Zero, one past the cap, and the largest 32-bit value, which would turn into -1 if it were
    // read as a signed number.
    for (const quint32 length : {quint32(0), quint32(kMaxFramePayloadBytes + 1), quint32(0xFFFFFFFF)}) {
        FrameReader reader;
        // Just two bytes follow the prefix, so the large lengths must be refused from the prefix
        // itself, without waiting for the payload to arrive.
        reader.append(header(length) + QByteArray("{}"));
        EXPECT_FALSE(reader.next().has_value()) << length;
        EXPECT_TRUE(reader.failed()) << length;
        // Even a well-formed frame is not accepted afterwards: once a length is refused, the
        // reader no longer knows where the next frame begins.
        reader.append(encodeReply({1, {}}));
        EXPECT_FALSE(reader.next().has_value()) << "a failed stream yields nothing more";
    }
}

TEST(FrameDecoding, RejectsPayloadsThatAreNotTheExpectedObject)
{
    // The id must be a whole number above zero, so 0, 1.5, -3 and the text "1" are refused, as is
    // a missing id. The reply must be an array.
    const QList<QByteArray> badReplies = {
        "", "not json", "[1,2]", R"({"reply":[]})", R"({"id":0,"reply":[]})", R"({"id":1.5,"reply":[]})",
        R"({"id":"1","reply":[]})", R"({"id":1,"reply":{}})", R"({"id":-3,"reply":[]})",
    };
    for (const QByteArray &payload : badReplies)
        EXPECT_FALSE(decodeReply(payload).has_value()) << payload.constData();
    EXPECT_FALSE(decodeRequest(R"({"id":1,"method":"","args":[]})").has_value());
    EXPECT_FALSE(decodeRequest(R"({"id":1,"method":"access:completion:","args":"x"})").has_value());

    // encodeRequest returns a whole frame, while decodeRequest expects the payload, hence the four
    // prefix bytes are cut off.
    const auto request = decodeRequest(encodeRequest({7, "access:completion:", {QStringLiteral("/core")}}).mid(4));
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->id, 7);
    EXPECT_EQ(request->method, "access:completion:");
}

TEST(HelperMethods, TableHoldsTheFifteenMethodsInProtocolOrder)
{
    const auto methods = helperMethods();
    ASSERT_EQ(methods.size(), 15u);
    EXPECT_EQ(methods.front().selector, QLatin1String("exitHelperWithCompletion:"));
    EXPECT_EQ(methods.back().selector, QLatin1String("inAppUpdateWithPath:processID:reply:"));
    // The eight kinds are the core's path and the seven node values. The lookup takes a short name
    // like this one as well as a full selector like the one below.
    EXPECT_EQ(findHelperMethod(QLatin1String("setHive"))->argumentKinds.size(), 8);
    EXPECT_EQ(findHelperMethod(QLatin1String("access:completion:"))->replyKinds, QLatin1String("bss"));
    // An unknown name gives a null pointer, so a caller has to check before using the result.
    EXPECT_EQ(findHelperMethod(QLatin1String("nope")), nullptr);
}

// Each letter stands for one value: b a boolean, s a string, i an integer, e an error or null. The
// number of values must match too, and nothing is converted, so the text "true" is no boolean.
TEST(HelperMethods, KindsMatchOnlyExactValues)
{
    EXPECT_TRUE(matchesKinds({true, "a", "b"}, QLatin1String("bss")));
    EXPECT_FALSE(matchesKinds({"true", "a", "b"}, QLatin1String("bss")));
    EXPECT_FALSE(matchesKinds({true, "a"}, QLatin1String("bss")));
    EXPECT_TRUE(matchesKinds({"/x", 123}, QLatin1String("si")));
    EXPECT_FALSE(matchesKinds({"/x", 1.5}, QLatin1String("si")));
    // JSON numbers are doubles, so a whole number can still be too large: 4294967296 is 2^32, one
    // more than 32 bits can hold.
    EXPECT_FALSE(matchesKinds({"/x", 4294967296.0}, QLatin1String("si")));
    // Null stands for no error. An error itself needs its domain, code and description; the domain
    // alone is refused below.
    EXPECT_TRUE(matchesKinds({QJsonValue::Null}, QLatin1String("e")));
    EXPECT_TRUE(matchesKinds({QJsonObject{{"domain", "d"}, {"code", 2}, {"description", "t"}}}, QLatin1String("e")));
    EXPECT_FALSE(matchesKinds({QJsonObject{{"domain", "d"}}}, QLatin1String("e")));
}

// One comparison of builds; an empty string means that the build is not known.
struct BuildCase {
    const char *installed;
    const char *expected;
    bool older;
};

class BuildComparison : public ::testing::TestWithParam<BuildCase> {};

TEST_P(BuildComparison, DecidesWhetherTheInstalledHelperIsOlder)
{
    const BuildCase c = GetParam();
    EXPECT_EQ(isInstalledBuildOlder(c.installed, c.expected), c.older) << c.installed << " vs " << c.expected;
}

// Parts between dots compare as numbers: 1.10 is newer than 1.9, 2.01 equals 2.1, and a missing
// part counts as zero, so 1.2.0 equals 1.2. An unknown installed build is older than 5, but with
// no expected build nothing is older. The 21-digit pair differs in its last digit and does not fit
// in 64 bits, so converting to an integer would not do.
INSTANTIATE_TEST_SUITE_P(Cases, BuildComparison,
                         ::testing::Values(BuildCase{"1.2.0", "1.2", false}, BuildCase{"9", "10", true},
                                           BuildCase{"1.10", "1.9", false}, BuildCase{"1.9", "2", true},
                                           BuildCase{"", "5", true}, BuildCase{"3", "", false},
                                           BuildCase{"1.2.3", "", false}, BuildCase{"12", "12", false},
                                           BuildCase{"1.2", "1.2.1", true}, BuildCase{"100000000000000000001",
                                                                                      "100000000000000000002", true},
                                           BuildCase{"2.01", "2.1", false}, BuildCase{"1.2b", "1.2a", false}),
    testsupport::namedBy([](const BuildCase &c) { return (*c.installed ? c.installed : "none") + std::string(" vs ") + (*c.expected ? c.expected : "none"); }));

// The kind of error gives the opening words and the detail follows them; the unknown error has no
// detail.
TEST(XPCErrorText, DescribesEachCase)
{
    EXPECT_EQ(XPCError::helperInstallation("boom").description(), "Helper installation error. boom");
    EXPECT_EQ(XPCError::helperConnection("gone").description(), "Helper connection error. gone");
    EXPECT_EQ(XPCError::unknown().description(), "Unknown error");
}

TEST(BundleInformation, ExpectedBuildIsEmptyWhenMissingOrNotText)
{
    QTemporaryDir folder;
    const struct {
        const char *json;
        const char *ver;
        const char *bld;
    } cases[] = {
        {R"({"HelperCFBundleShortVersionString":"1.2.0","HelperCFBundleVersion":"12"})", "1.2.0", "12"},
        {R"({"HelperCFBundleShortVersionString":"1.2.0"})", "1.2.0", ""},
        {R"({"HelperCFBundleShortVersionString":1,"HelperCFBundleVersion":true})", "", ""},
        {"not json", "", ""},
    };
    for (const auto &c : cases) {
        HelperSettings settings;
        settings.bundleInfoFile = folder.filePath("Info.json");
        // The cases share one file, so it is truncated each time; otherwise the tail of a longer
        // earlier text would remain after a shorter one.
        QFile file(settings.bundleInfoFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.json);
        // Closing writes out the buffered text before ZPQXPC reads the file.
        file.close();
        const ZPQXPC xpc(settings);
        EXPECT_EQ(xpc.ver(), c.ver) << c.json;
        EXPECT_EQ(xpc.bld(), c.bld) << c.json;
    }
    HelperSettings missing;
    missing.bundleInfoFile = folder.filePath("absent.json");
    // A missing file gives an empty build, just like a file that cannot be parsed.
    EXPECT_TRUE(ZPQXPC(missing).bld().isEmpty());
}

TEST(BundleInformation, TheBuiltBundleCarriesTheExpectedBuild)
{
    // The argument is the folder of the executable inside the bundle, from which the bundle's own
    // information file is found.
    const HelperSettings settings = HelperSettings::forBundle(QStringLiteral(MIRROW_BUNDLE_DIR "/Contents/MacOS"));
    EXPECT_EQ(ZPQXPC(settings).bld(), QStringLiteral(MIRROW_HELPER_BUILD));
    EXPECT_FALSE(QFile::exists(settings.bundledHelper)) << "the product's bundle carries no fake helper";
    // Whatever bundle runs, the product installs only the root-owned installation's helper, with its script.
    EXPECT_EQ(settings.installScript, MIRROW_INSTALLED_BUNDLE "/Contents/Resources/install-helper-service.sh");
    EXPECT_EQ(settings.bundledHelper, MIRROW_INSTALLED_BUNDLE "/Contents/Library/LaunchServices/com.brindwell.app.helper");
    EXPECT_TRUE(QFileInfo(QStringLiteral(MIRROW_BUNDLE_DIR "/Contents/Resources/install-helper-service.sh")).isExecutable());
    // These folders are fixed system paths and do not follow the bundle folder passed in above.
    EXPECT_EQ(settings.installFolder, "/usr/local/libexec/mirrowvpn");
    EXPECT_EQ(settings.installRoot, "/");
    EXPECT_EQ(settings.packagedUnitFolder, "/usr/lib/systemd/system");
    EXPECT_EQ(settings.socketFolder, "/run/com.brindwell.app.helper");
    EXPECT_EQ(settings.unitFolder, "/etc/systemd/system");
}

TEST(HelperNotice, FollowsTheLanguageTheAppShows)
{
    const struct {
        // No value means that the app has stored no language, which is different from a stored
        // language it does not offer.
        std::optional<QVariant> stored;
        QLocale system;
        const char *language;
    } cases[] = {
        {QVariant(QStringLiteral("zh_hans")), QLocale(QLocale::English), "zh_hans"},
        {QVariant(QStringLiteral("en")), QLocale(QLocale::Chinese), "en"},
        {std::nullopt, QLocale(QLocale::Chinese, QLocale::China), "zh_hans"},
        {QVariant(QStringLiteral("fr")), QLocale(QLocale::French), "en"},
    };
    // A stored zh_hans or en wins over the system's language. With nothing stored, a Chinese
    // system gives zh_hans. A stored "fr" falls back to en.
    for (const auto &c : cases)
        EXPECT_EQ(appLanguage(c.stored, c.system), c.language) << c.system.name().toStdString();
}

}  // namespace
