/*
 * Writes one-colour pictures for the endpoint to serve and reads the mean colour back from scanned
 * files, so that a page can be recognised by its colour alone.
 */
#include "colourpages.h"

#include <opencv2/imgcodecs.hpp>

std::vector<std::string> ColourPages::EndpointOptions(cv::Scalar platen, const std::vector<cv::Scalar>& sheets) const
{
    std::vector<std::string> options = {"--platen", Picture("platen.jpg", platen)};
    // The index in the name gives sheets of equal colour separate files.
    for (size_t sheet = 0; sheet < sheets.size(); ++sheet)
        options.insert(options.end(), {"--sheet", Picture("sheet" + std::to_string(sheet) + ".jpg", sheets[sheet])});
    return options;
}

std::string ColourPages::Picture(const std::string& name, cv::Scalar colour) const
{
    const std::string path = m_dir.File(name);
    cv::imwrite(path, cv::Mat(877, 620, CV_8UC3, colour));
    return path;
}

cv::Scalar ColourPages::Colour(const std::string& path)
{
    const cv::Mat page = cv::imread(path, cv::IMREAD_COLOR);
    // An unreadable file loads as an empty matrix and ends here too.
    if (page.cols < 300 || page.rows < 300)
        return cv::Scalar::all(-1);
    return cv::mean(page(cv::Rect(20, 20, 260, 260)));
}

bool ColourPages::Near(cv::Scalar a, cv::Scalar b)
{
    // Euclidean distance over the channels: (250, 5, 4) is about 8 from kBlue and passes.
    return cv::norm(a - b) < 12;
}

void PrintTo(const StackCase& stack, std::ostream* os)
{
    *os << stack.name;
}

std::vector<StackCase> FeederStacks()
{
    return {StackCase{"Feeder", "ADF", {}, {kBlue, kGreen, kRed, kGreen}},
            StackCase{"Duplex", "ADF Duplex", {"--duplex"}, {kBlue, kGreen, kRed, kGreen}},
            StackCase{"FrontsOfADuplexStack", "ADF", {"--duplex"}, {kBlue, kRed}}};
}
