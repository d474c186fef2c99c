// A hostile 'kern' table: subtables that declare more pairs than their length read the same bytes
// again, so a small table could expand into a quadratic number of pairs.
#include "foundation/ui/PlatformExtensionsFT.h"
#include <gtest/gtest.h>

TEST(KernTableHostile, PairsNeverOutnumberTheTable)
{
    // Found by fuzzing: 98 bytes, 32 six-byte subtables whose pair runs overlap.
    const QByteArray table = QByteArray::fromHex(
        "0000002000010006000100050020000100060015cc058d8d8d8d8d8d8d080000008d8d8d8d8d0000090101fa008e000900"
        "06001d06001d05000009ffffff078e0001000609001d05fa0101091101fa008e00010006001d0500000906001d05014100");
    ASSERT_EQ(table.size(), 98);
    EXPECT_LE(TPlatformExtensionsFT::ParseKernTable(table).size(), size_t(98 / 6));
    // The same shape grown to 60 KB: no more pairs than six-byte runs (it made millions).
    QByteArray big = QByteArray::fromHex("0000ffff");
    while (big.size() < 60000)
        big += QByteArray::fromHex("ffff00060001");
    EXPECT_LE(TPlatformExtensionsFT::ParseKernTable(big).size(), size_t(big.size() / 6));
}
