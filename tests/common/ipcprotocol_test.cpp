#include <gtest/gtest.h>

#include <cstring>

#include "ipcprotocol.h"

namespace {

template <typename Record>
bool AllZero(const Record& record)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&record);
    for (size_t i = 0; i < sizeof(record); ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

} // namespace

TEST(IpcProtocol, InitialisersGiveAllZeroRecords)
{
    EXPECT_TRUE(AllZero(InitIpcRequest()));
    EXPECT_TRUE(AllZero(InitIpcResponse()));
}

TEST(IpcProtocol, DescriptionIsCopiedOnlyWhenItFitsWithItsTerminator)
{
    struct Case {
        size_t length;
        bool copied;
    };
    for (const Case& c : {Case{0, true}, Case{1, true}, Case{511, true}, Case{512, false}, Case{2000, false}}) {
        IpcResponse record = InitIpcResponse();
        memset(record.szDescription, 0x7f, sizeof(record.szDescription));
        std::wstring text(c.length, L'\x0416');
        EXPECT_EQ(FillDescription(record, text), c.copied) << c.length;
        std::wstring stored(record.szDescription);
        EXPECT_EQ(stored, c.copied ? text : std::wstring()) << c.length;
        for (size_t i = stored.size(); i < ZEMKO_DESCRIPTION_SIZE; ++i)
            ASSERT_EQ(record.szDescription[i], 0) << "tail zero at " << i;
    }
}

TEST(IpcProtocol, NarrowFieldIsBoundedAndTerminated)
{
    IpcRequest request = InitIpcRequest();
    FillNarrowField(request.szApikey, std::string(511, 'k'));
    EXPECT_EQ(std::string(request.szApikey), std::string(511, 'k'));
    EXPECT_TRUE(IsTerminatedField(request.szApikey));

    FillNarrowField(request.szApikey, std::string(600, 'z'));
    EXPECT_EQ(std::string(request.szApikey), std::string(511, 'z'));
    EXPECT_EQ(request.nFaxType, 0) << "nothing written past the field";

    FillNarrowField(request.szApikey, "short");
    EXPECT_EQ(std::string(request.szApikey), "short");
    for (size_t i = 5; i < ZEMKO_APIKEY_SIZE; ++i)
        ASSERT_EQ(request.szApikey[i], 0);

    memset(request.szPrintCmd, 'p', sizeof(request.szPrintCmd));
    EXPECT_FALSE(IsTerminatedField(request.szPrintCmd));
}
