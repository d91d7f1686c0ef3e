// sane-airscan, a network backend nobody here wrote, against the eSCL endpoint on loopback.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "colourpages.h"
#include "esclendpoint.h"
#include "saneconfigdir.h"
#include "scanimagerun.h"

namespace {

// The last part must equal the name given to WriteAirscan in StartEndpoint, or scanimage would ask
// for a device that is not configured.
const char* const kDevice = "airscan:e0:Zemko Net";

class AirscanTest : public ::testing::Test
{
protected:
    // Starts the endpoint with a red platen page and `sheets` of these colours in the feeder.
    void StartEndpoint(const std::vector<cv::Scalar>& sheets, const std::vector<std::string>& options = {})
    {
        std::vector<std::string> all = pages.EndpointOptions(kRed, sheets);
        all.insert(all.end(), options.begin(), options.end());
        // A failed assertion leaves only this helper, not the test that called it, so the test
        // goes on without a configured device.
        ASSERT_TRUE(endpoint.Start(all)) << endpoint.Output();
        sane.Write({}, {"airscan"});
        // Written after the start, because the endpoint's port is known only once it listens.
        sane.WriteAirscan({{"Zemko Net", endpoint.Url()}});
    }

    ScanimageRun Scan(const std::vector<std::string>& args, int timeoutMs = 30000) const
    {
        // At 75 dpi an A4 page is about 620 by 877 pixels, the size of the pictures served and
        // well above the 300 pixels ColourPages::Colour needs.
        std::vector<std::string> all = {"-d", kDevice, "--resolution", "75", "--format=pnm"};
        all.insert(all.end(), args.begin(), args.end());
        return RunScanimage(sane, all, timeoutMs);
    }

    ColourPages pages;
    SaneConfigDir sane;
    // Declared last and so destroyed first, before the folder holding the pictures it serves.
    EsclEndpoint endpoint;
};

TEST_F(AirscanTest, ListsTheConfiguredDevice)
{
    StartEndpoint({});
    const ScanimageRun run = RunScanimage(sane, {"-L"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find(std::string("device `") + kDevice + "'"), std::string::npos) << run.output;
}

TEST_F(AirscanTest, ScansThePlatenPage)
{
    StartEndpoint({});
    const std::string output = sane.File("platen.pnm");
    const ScanimageRun run = Scan({"-o", output});
    EXPECT_EQ(run.exitCode, 0) << run.output << endpoint.Output();
    EXPECT_PRED2(ColourPages::Near, ColourPages::Colour(output), kRed);
}

class AirscanStackTest : public AirscanTest, public ::testing::WithParamInterface<StackCase>
{
};

TEST_P(AirscanStackTest, ScansTheFeederStackInOrder)
{
    const StackCase& stack = GetParam();
    StartEndpoint({kBlue, kGreen, kRed, kGreen}, stack.options);
    // scanimage replaces %d with the page number, counted from 1, hence the page + 1 in the loop
    // below.
    const ScanimageRun run = Scan({"--source", stack.source, "--batch=" + sane.File("page%d.pnm")});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The count catches surplus pages, which the colour loop would miss: it looks only at the
    // expected ones, two for the fronts of a duplex stack.
    EXPECT_NE(run.output.find("Batch terminated, " + std::to_string(stack.pages.size()) + " pages scanned"),
              std::string::npos)
        << run.output;
    for (size_t page = 0; page < stack.pages.size(); ++page)
        EXPECT_PRED2(ColourPages::Near, ColourPages::Colour(sane.File("page" + std::to_string(page + 1) + ".pnm")),
                     stack.pages[page])
            << "page " << page + 1;
}

INSTANTIATE_TEST_SUITE_P(Sources, AirscanStackTest, ::testing::ValuesIn(FeederStacks()),
                         [](const ::testing::TestParamInfo<StackCase>& info) { return std::string(info.param.name); });

TEST_F(AirscanTest, EmptyFeederHasNoDocuments)
{
    StartEndpoint({});
    const ScanimageRun run = Scan({"--source", "ADF", "--batch=" + sane.File("page%d.pnm")});
    EXPECT_NE(run.output.find("Document feeder out of documents"), std::string::npos) << run.output;
    // The endpoint's own log shows that the message came from its answer to the request for a
    // page.
    EXPECT_NE(endpoint.Output().find("NextDocument 404"), std::string::npos) << endpoint.Output();
}

TEST_F(AirscanTest, EndpointSilentInAPageLeavesTheScanWaitingUntilItBehaves)
{
    StartEndpoint({kBlue, kGreen}, {"--silent-after", "2000", "--silent-page", "2"});
    // Nothing on this side ends a silent read, so the run is given 8 seconds and must still be
    // going when they are over. The first sheet is complete by then and its file readable.
    const ScanimageRun silent = Scan({"--source", "ADF", "--batch=" + sane.File("silent%d.pnm")}, 8000);
    EXPECT_FALSE(silent.ended) << silent.output;
    EXPECT_PRED2(ColourPages::Near, ColourPages::Colour(sane.File("silent1.pnm")), kBlue);
    EXPECT_NE(endpoint.Output().find("silent after 2000 bytes"), std::string::npos) << endpoint.Output();

    ASSERT_TRUE(endpoint.Control(R"({"silent_after": null})"));
    // A new file name keeps pages left by the silent run from satisfying the checks.
    const ScanimageRun run = Scan({"--source", "ADF", "--batch=" + sane.File("page%d.pnm")});
    EXPECT_EQ(run.exitCode, 0) << run.output << endpoint.Output();
    EXPECT_PRED2(ColourPages::Near, ColourPages::Colour(sane.File("page2.pnm")), kGreen);
}

} // namespace
