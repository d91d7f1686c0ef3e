#include <gtest/gtest.h>

#include "scannertestapp.h"

int main(int argc, char** argv)
{
    ScannerTestApp app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
