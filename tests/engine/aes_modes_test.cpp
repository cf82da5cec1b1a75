// The stored data's AES modes must give exactly OpenSSL's EVP AES-256-CTR and AES-256-GCM bytes: values
// written by earlier versions (through EVP) are read back by this one, and the other way round.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QRandomGenerator>
#include <memory>
#include <openssl/evp.h>

#include "crypto/aes_modes.h"

namespace {

using namespace mirrow;

// Fills a test input from Qt's global generator, so keys, nonces and texts differ on every run and
// a failure must hold for any input, not one lucky value. The upper bound of bounded() is
// exclusive, which gives 0 to 255; size 0 gives an empty array.
QByteArray randomBytes(qsizetype size)
{
    QByteArray out(size, Qt::Uninitialized);
    for (char &c : out)
        c = char(QRandomGenerator::global()->bounded(256));
    return out;
}

// OpenSSL takes unsigned char pointers while QByteArray hands out char. The pointer is good only
// while the array lives and is not resized.
const auto *in(const QByteArray &b) { return reinterpret_cast<const unsigned char *>(b.constData()); }
// The non-const data() detaches first, so EVP writes into this array alone and not into a copy
// that shares its buffer.
auto *out(QByteArray &b) { return reinterpret_cast<unsigned char *>(b.data()); }

using Context = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// The reference result: one EVP pass over the whole input. The checks are EXPECT because ASSERT
// returns without a value and so cannot be used in a function that returns one; a failed EVP call
// marks the test as failed but still returns some bytes.
QByteArray evpCtr(const QByteArray &key, const QByteArray &iv, const QByteArray &input)
{
    Context context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    // One spare block is the room EVP asks for in general; counter mode does not use it. An input
    // of 17 bytes gets a buffer of 33, Update writes 17, Final adds 0, and the resize cuts it back
    // to 17.
    QByteArray output(input.size() + 16, Qt::Uninitialized);
    int written = 0;
    int tail = 0;
    EXPECT_EQ(EVP_EncryptInit_ex(context.get(), EVP_aes_256_ctr(), nullptr, in(key), in(iv)), 1);
    EXPECT_EQ(EVP_EncryptUpdate(context.get(), out(output), &written, in(input), int(input.size())), 1);
    EXPECT_EQ(EVP_EncryptFinal_ex(context.get(), out(output) + written, &tail), 1);
    output.resize(written + tail);
    return output;
}

// The reference for sealing, with the cipher text and its 16-byte tag kept apart as in GcmSealed.
// No associated data is fed in, so the tag covers the cipher text alone.
engine::GcmSealed evpGcmSeal(const QByteArray &key, const QByteArray &nonce, const QByteArray &plain)
{
    Context context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    engine::GcmSealed sealed{QByteArray(plain.size() + 16, Qt::Uninitialized), QByteArray(16, Qt::Uninitialized)};
    int written = 0;
    int tail = 0;
    // The first init only picks the cipher. The nonce length has to be set before the nonce itself
    // is loaded, so key and nonce follow in a second init whose null cipher keeps the one picked
    // here.
    EXPECT_EQ(EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, int(nonce.size()), nullptr), 1);
    EXPECT_EQ(EVP_EncryptInit_ex(context.get(), nullptr, nullptr, in(key), in(nonce)), 1);
    EXPECT_EQ(EVP_EncryptUpdate(context.get(), out(sealed.cipher), &written, in(plain), int(plain.size())), 1);
    EXPECT_EQ(EVP_EncryptFinal_ex(context.get(), out(sealed.cipher) + written, &tail), 1);
    // The tag can be read only once Final has closed the message, so this call has to stay after
    // it.
    EXPECT_EQ(EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, 16, sealed.tag.data()), 1);
    sealed.cipher.resize(written + tail);
    return sealed;
}

// Sizes around the block size and a longer text, so partial blocks and many counters are covered.
constexpr qsizetype kSizes[] = {0, 1, 15, 16, 17, 31, 1000};

// Compares with EVP at each size for a random counter block and for one that wraps, then checks
// that wrong key and counter lengths are refused.
TEST(AesModesTest, CounterModeMatchesOpenSslIncludingTheCounterCarry)
{
    const QByteArray key = randomBytes(engine::kAes256KeyBytes);
    // A counter block about to wrap its low words: the carry must run into the higher bytes as EVP's does.
    const QByteArray nearWrap = QByteArray(8, '\x01') + QByteArray(8, '\xff');
    // With nearWrap the first block uses 01..01 ff..ff and the second 01..02 00..00, so the carry
    // shows only from the 17th byte on: sizes 17, 31 and 1000 reach it, the smaller ones do not.
    for (const QByteArray &iv : {randomBytes(engine::kAesBlockBytes), nearWrap}) {
        for (const qsizetype size : kSizes) {
            SCOPED_TRACE(size);
            const QByteArray plain = randomBytes(size);
            const std::optional<QByteArray> cipher = engine::aes256Ctr(key, iv, plain);
            ASSERT_TRUE(cipher.has_value());
            EXPECT_EQ(*cipher, evpCtr(key, iv, plain));
            // An empty optional never equals a QByteArray, so a refusal fails here too, even at
            // size 0 where the plain text is empty.
            EXPECT_EQ(engine::aes256Ctr(key, iv, *cipher), plain) << "counter mode is its own inverse";
        }
    }
    // A wrong length must give an empty optional rather than some output: here 16 key bytes where
    // 32 are needed, below 12 counter bytes where 16 are needed.
    EXPECT_FALSE(engine::aes256Ctr(key.left(16), randomBytes(16), "text").has_value()) << "AES-128 key";
    EXPECT_FALSE(engine::aes256Ctr(key, randomBytes(12), "text").has_value()) << "short counter block";
}

TEST(AesModesTest, GcmSealsAndOpensExactlyAsOpenSsl)
{
    const QByteArray key = randomBytes(engine::kAes256KeyBytes);
    for (const qsizetype size : kSizes) {
        SCOPED_TRACE(size);
        // A fresh nonce for each size, as GCM must not use one nonce twice under the same key.
        const QByteArray nonce = randomBytes(12);
        const QByteArray plain = randomBytes(size);
        const std::optional<engine::GcmSealed> ours = engine::aes256GcmSeal(key, nonce, plain);
        ASSERT_TRUE(ours.has_value());
        const engine::GcmSealed theirs = evpGcmSeal(key, nonce, plain);
        EXPECT_EQ(ours->cipher, theirs.cipher);
        EXPECT_EQ(ours->tag, theirs.tag);
        // Opens what EVP sealed, not our own output, which is the case of reading back older
        // stored values. At size 0 there is only a tag to check, and the result must be a present
        // but empty array.
        EXPECT_EQ(engine::aes256GcmOpen(key, nonce, theirs.cipher, theirs.tag), plain);
    }
}

// A fixed vector does not depend on EVP at run time, so it also catches a mistake in the
// comparison helpers above. toHex() gives lower case, and so must the expected text.
TEST(AesModesTest, GcmKnownAnswer)
{
    // A known answer for AES-256-GCM: a zero key, a zero nonce of 96 bits and one zero block.
    const QByteArray key(32, '\0');
    const QByteArray nonce(12, '\0');
    const std::optional<engine::GcmSealed> sealed = engine::aes256GcmSeal(key, nonce, QByteArray(16, '\0'));
    ASSERT_TRUE(sealed.has_value());
    EXPECT_EQ(sealed->cipher.toHex(), "cea7403d4d606b6e074ec5d3baf39d18");
    EXPECT_EQ(sealed->tag.toHex(), "d0d1c8a799996bf0265b98b5d48ab919");
}

// The counter ends in fe ff, so the step to the second block already carries into the next byte
// and gives ff 00. All 64 bytes go through one call, which checks the counter across blocks.
TEST(AesModesTest, CounterModeKnownAnswer)
{
    // The AES-256 counter-mode example of NIST SP 800-38A (F.5.5): four blocks from one initial counter.
    const QByteArray key = QByteArray::fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    const QByteArray counter = QByteArray::fromHex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
    const QByteArray plain = QByteArray::fromHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                                                 "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    const std::optional<QByteArray> cipher = engine::aes256Ctr(key, counter, plain);
    ASSERT_TRUE(cipher.has_value());
    EXPECT_EQ(cipher->toHex(), "601ec313775789a5b7a7f504bbf3d228f443e3ca4d62b59aca84e990cacaf5c5"
                               "2b0930daa23de94ce87017ba2d84988ddfc9c58db67aada613c2dd08457941a6");
}

// Each refused call spoils one input and keeps the others valid, so a refusal has a single
// possible cause. The changed copies detach from the sealed value, which stays intact for the last
// check.
TEST(AesModesTest, GcmRefusesWhatWasNotSealedSo)
{
    const QByteArray key = randomBytes(engine::kAes256KeyBytes);
    const QByteArray nonce = randomBytes(12);
    const QByteArray plain = QByteArrayLiteral("{\"token\":\"abc\"}");
    const std::optional<engine::GcmSealed> sealed = engine::aes256GcmSeal(key, nonce, plain);
    ASSERT_TRUE(sealed.has_value());

    QByteArray cipher = sealed->cipher;
    // One flipped bit is the smallest change there is. Index 3 is inside the cipher text, which is
    // as long as the 15-byte plain text.
    cipher[3] = char(cipher[3] ^ 0x01);
    QByteArray tag = sealed->tag;
    tag[0] = char(tag[0] ^ 0x80);
    QByteArray otherKey = key;
    otherKey[31] = char(otherKey[31] ^ 0x01);
    EXPECT_FALSE(engine::aes256GcmOpen(key, nonce, cipher, sealed->tag)) << "a changed byte";
    EXPECT_FALSE(engine::aes256GcmOpen(key, nonce, sealed->cipher, tag)) << "a changed tag";
    EXPECT_FALSE(engine::aes256GcmOpen(otherKey, nonce, sealed->cipher, sealed->tag)) << "another key";
    EXPECT_FALSE(engine::aes256GcmOpen(key, randomBytes(12), sealed->cipher, sealed->tag)) << "another nonce";
    // The 12 bytes left are all correct, so comparing only as many bytes as were given would let
    // this tag pass.
    EXPECT_FALSE(engine::aes256GcmOpen(key, nonce, sealed->cipher, sealed->tag.left(12))) << "a cut tag";
    // The untouched values still open, which shows that the refusals above came from the changes
    // and not from a bad seal.
    EXPECT_EQ(engine::aes256GcmOpen(key, nonce, sealed->cipher, sealed->tag), plain);
}

}  // namespace
