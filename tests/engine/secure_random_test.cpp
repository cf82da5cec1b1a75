// Keys and nonces come straight from the kernel: each call fills all it asked for, and no two agree.
#include <gtest/gtest.h>

#include <QSet>

#include "crypto/secure_random.h"

using mirrow::engine::secureRandomBytes;

TEST(SecureRandom, FillsEachSizeAskedForIncludingOverOneKernelCall)
{
    // A request of over 256 bytes may come back short; the rest must be asked for again.
    for (const int count : {0, 1, 12, 32, 256, 257, 100'000}) {
        const std::optional<QByteArray> bytes = secureRandomBytes(count);
        ASSERT_TRUE(bytes) << count;
        EXPECT_EQ(bytes->size(), count);
        if (count >= 12) {
            // A tail never written would stay as the allocator left it, usually zeros.
            EXPECT_NE(bytes->right(12), QByteArray(12, '\0')) << count;
        }
    }
    EXPECT_FALSE(secureRandomBytes(-1));
}

TEST(SecureRandom, NoTwoNoncesAgree)
{
    QSet<QByteArray> seen;
    for (int i = 0; i < 1000; ++i)
        seen.insert(*secureRandomBytes(12));
    EXPECT_EQ(seen.size(), 1000);
}
