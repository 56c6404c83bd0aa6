#pragma once

// Small pictures written as rows of letters, for tests of anything that draws.
//
//   .  transparent     K  black    W  white    R  red    G  green    B  blue
//   ?  any other colour (only in pictures read back)

#include <string>
#include <vector>

#include "toolkit/image.h"

namespace quillmoor::testing {

inline toolkit::Color artColor(char c) {
    switch (c) {
        case 'K':
            return toolkit::Color::black();
        case 'W':
            return toolkit::Color::white();
        case 'R':
            return toolkit::Color::rgb(255, 0, 0);
        case 'G':
            return toolkit::Color::rgb(0, 255, 0);
        case 'B':
            return toolkit::Color::rgb(0, 0, 255);
        default:
            return toolkit::Color::transparent();
    }
}

inline toolkit::Image imageFromArt(const std::vector<std::string>& rows) {
    toolkit::Image image(int(rows.empty() ? 0 : rows[0].size()), int(rows.size()));
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setColor(x, y, artColor(rows[y][x]));
    }
    return image;
}

inline std::vector<std::string> artOf(const toolkit::Image& image) {
    std::vector<std::string> rows;
    for (int y = 0; y < image.height(); ++y) {
        std::string row;
        for (int x = 0; x < image.width(); ++x) {
            toolkit::Color c = image.colorAt(x, y);
            char letter = '?';
            for (char candidate : std::string(".KWRGB")) {
                if (artColor(candidate) == c) letter = candidate;
            }
            row += letter;
        }
        rows.push_back(row);
    }
    return rows;
}

}  // namespace quillmoor::testing
