#pragma once

// agent/imaging: conversion of scanned gray pages into the 203 dpi fax format with its
// PNG reader and writer; the marks of a sheet, from which blank sheets are told and
// crooked ones straightened; faint ink darkened and sheets turned upright.

#include <functional>
#include <opencv2/core.hpp>
#include <vector>

class CSheetPreparer;

// Turns a scanned gray fax page into the 8-bit gray PNG the fax service receives:
// an A4 page at 203 dpi, 1678 x 2373 pixels.
class CImageProcessor
{
public:
    // From the encoded scanned page to the encoded fax page, in memory. False for a
    // resolution of 0 or less, a source that cannot be decoded and any OpenCV or
    // libpng failure.
    static bool ProcessGrayPng(const std::vector<unsigned char>& source, int resolution,
                               std::vector<unsigned char>& target);
    // The same for a page of a stack, first taken through its sheet's remaining `steps`
    // (CSheetPreparer::ForConversion) at the scanned resolution.
    static bool ProcessGrayPng(const std::vector<unsigned char>& source, int resolution,
                               std::vector<unsigned char>& target, const CSheetPreparer& steps);
    // The same from the scanned page's open file, read as it is decoded; takes `fd`
    // over and closes it.
    static bool ProcessGrayPngFile(int fd, int resolution, std::vector<unsigned char>& target,
                                   const CSheetPreparer& steps);

    // Replaces a 3-channel BGR image by its BT.601 gray version of the same size.
    static void DoGrayScale(cv::Mat& image);

    // Replaces the image by a bicubic resize to size / factor, snapped to the page size.
    static bool ScaleImage(float factor, cv::Mat& image);

private:
    static bool Converted(const std::function<cv::Mat()>& decode, int resolution, std::vector<unsigned char>& target,
                          const CSheetPreparer& steps);
};
