// Reading pixels in the control tests.
#pragma once

#include <wx/colour.h>
#include <wx/image.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>

inline wxColour PixelAt(const wxImage& image, int x, int y)
{
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// Largest difference of one channel: 0 for the same colour.
inline int ColourDistance(const wxColour& a, const wxColour& b)
{
    const int nRed = std::abs(int{a.Red()} - int{b.Red()});
    const int nGreen = std::abs(int{a.Green()} - int{b.Green()});
    const int nBlue = std::abs(int{a.Blue()} - int{b.Blue()});
    return std::max(nRed, std::max(nGreen, nBlue));
}

// Colours in failure messages as the values they are.
inline void PrintTo(const wxColour& cr, std::ostream* pOut)
{
    *pOut << "rgb(" << int{cr.Red()} << ", " << int{cr.Green()} << ", " << int{cr.Blue()} << ")";
}
