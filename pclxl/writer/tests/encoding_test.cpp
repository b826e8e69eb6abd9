// The byte sink and the array writers.
#include "writerfixture.h"

using namespace xltest;

class Encoding : public Writer {};

TEST_F(Encoding, EmptyWriteReachesTheCallbackAndCountsNothing) {
    pdev->ulByteTotal = 7;
    EXPECT_TRUE(WriteSpool(pdev.get(), "", 0));
    EXPECT_EQ(calls, std::vector<LONG>{0});
    EXPECT_EQ(pdev->ulByteTotal, 7u);
}

TEST_F(Encoding, LongWritesReachTheCallbackInPiecesWithNothingLost) {
    std::string data(2 * 65535 + 10, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
    EXPECT_TRUE(WriteSpool(pdev.get(), data.data(), static_cast<ULONG>(data.size())));
    EXPECT_EQ(calls, (std::vector<LONG>{65535, 65535, 10}));
    EXPECT_EQ(out, data);
    EXPECT_EQ(pdev->ulByteTotal, data.size());

    // A block of image data larger than one piece decodes whole.
    Take();
    const std::string block(70000, '\x55');
    ASSERT_TRUE(ReadImage(pdev.get(), 0, 1, 1, block.data(), static_cast<ULONG>(block.size())));
    pxltok::Result r = pxltok::Tokenize(Take(), {.fragment = true});
    ASSERT_EQ(r.ops.size(), 1u) << r.Errors();
    EXPECT_EQ(r.ops[0].data, block);
}

TEST_F(Encoding, ByteTotalWrapsAndCountsWithoutCallback) {
    pdev->ulByteTotal = 0xFFFFFFF0u;
    EXPECT_TRUE(WriteSpool(pdev.get(), std::string(32, 'x').data(), 32));
    EXPECT_EQ(pdev->ulByteTotal, 0x10u);
    NoCallback();
    EXPECT_TRUE(SetROP(pdev.get(), 0xF0));
    EXPECT_EQ(pdev->ulByteTotal, 0x15u);
}

// Long arrays go out in several writes; every element keeps its bytes.
TEST_F(Encoding, LongArraysKeepEveryElementLittleEndian) {
    std::vector<USHORT> words(700);
    std::vector<SHORT> small(700);
    std::string expectWords = H("C9 C1 BC 02"), expectBytes = H("C8 C1 BC 02");
    for (size_t i = 0; i < words.size(); ++i) {
        words[i] = static_cast<USHORT>(i * 0x0101 + 1);
        small[i] = static_cast<SHORT>(i % 256);
        expectWords += static_cast<char>(words[i] & 0xFF);
        expectWords += static_cast<char>(words[i] >> 8);
        expectBytes += static_cast<char>(small[i]);
    }
    EXPECT_TRUE(AttrUInt16Array(pdev.get(), words.data(), 700));
    EXPECT_EQ(Take(), expectWords);
    EXPECT_TRUE(AttrSInt16ToByteArray(pdev.get(), small.data(), 700));
    EXPECT_EQ(Take(), expectBytes);
    EXPECT_FALSE(AttrInt16Array(pdev.get(), small.data(), 1, 0xC8));   // not a 16-bit array tag
    EXPECT_EQ(Take(), "");
}
