// The off-screen context: where its drawing lands on the target, and what it leaves alone.
#include "controls/CMemDC.h"

#include "PixelImage.h"

#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>

#include <initializer_list>

namespace {

// The target starts as kBefore, and drawing through the CMemDC writes kFill and kMark, so each
// pixel's colour tells whether that drawing reached it.
const wxColour kBefore(0, 160, 0);
const wxColour kFill(200, 0, 0);
const wxColour kMark(0, 0, 220);

class MemDCTest : public ::testing::Test {
protected:
    // A 120x60 bitmap cleared to kBefore, so any pixel the drawing never reaches still reads
    // kBefore.
    MemDCTest() : m_bitmap(120, 60, 24)
    {
        m_target.SelectObject(m_bitmap);
        m_target.SetBackground(wxBrush(kBefore));
        m_target.Clear();
    }

    // Fills everything the caller may draw on (the target's whole area, in its coordinates)
    // and marks 2x2 squares at the given corners, through a CMemDC over the target.
    void PaintThroughMemDC(std::initializer_list<wxPoint> marks)
    {
        // The drawing is only copied to the target when memDC is destroyed at the end of this
        // method, as NothingReachesTheTargetBeforeTheEnd shows.
        CMemDC memDC(&m_target);
        memDC.SetPen(*wxTRANSPARENT_PEN);
        memDC.SetBrush(wxBrush(kFill));
        memDC.DrawRectangle(0, 0, 120, 60);
        memDC.SetBrush(wxBrush(kMark));
        for (const wxPoint& pt : marks) {
            memDC.DrawRectangle(pt.x, pt.y, 2, 2);
        }
    }

    wxImage Result()
    {
        // The bitmap is deselected first, so the image is read while no context holds the bitmap.
        m_target.SelectObject(wxNullBitmap);
        return m_bitmap.ConvertToImage();
    }

    wxBitmap m_bitmap;
    wxMemoryDC m_target;
};

TEST_F(MemDCTest, PartialRepaintWritesOnlyTheClipBox)
{
    // The clip box spans x 30 to 69 and y 10 to 34, and the mark at 50,20 lies wholly inside it.
    const wxRect rcClip(30, 10, 40, 25);
    m_target.SetClippingRegion(rcClip);
    PaintThroughMemDC({wxPoint(50, 20)});
    m_target.DestroyClippingRegion();
    const wxImage image = Result();

    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 120; ++x) {
            wxColour crExpected = kBefore;
            if (rcClip.Contains(x, y)) {
                crExpected = (x >= 50 && x < 52 && y >= 20 && y < 22) ? kMark : kFill;
            }
            // ASSERT stops at the first wrong pixel, so a fault gives one report instead of up to
            // 7200.
            ASSERT_EQ(PixelAt(image, x, y), crExpected)
                << "pixel " << x << "," << y << (rcClip.Contains(x, y) ? " inside" : " outside")
                << " the repainted part";
        }
    }
}

TEST_F(MemDCTest, WholeRepaintDrawsInTheTargetsCoordinates)
{
    // The 2x2 marks at 0,0 and 117,57 reach 118,58, so both ends of the target show that the
    // context's origin and size are the target's; 119,0 lies outside both marks and reads kFill.
    PaintThroughMemDC({wxPoint(0, 0), wxPoint(117, 57)});
    const wxImage image = Result();
    EXPECT_EQ(PixelAt(image, 0, 0), kMark);
    EXPECT_EQ(PixelAt(image, 118, 58), kMark);
    EXPECT_EQ(PixelAt(image, 60, 30), kFill);
    EXPECT_EQ(PixelAt(image, 119, 0), kFill);
}

TEST_F(MemDCTest, NothingReachesTheTargetBeforeTheEnd)
{
    {
        CMemDC memDC(&m_target);
        memDC.SetBackground(wxBrush(kFill));
        memDC.Clear();
        // The target is deselected so the bitmap can be read in the middle of drawing, then
        // selected again so that CMemDC's end still has a target to copy into.
        m_target.SelectObject(wxNullBitmap);
        EXPECT_EQ(PixelAt(m_bitmap.ConvertToImage(), 60, 30), kBefore) << "half-drawn state shown";
        m_target.SelectObject(m_bitmap);
    }
    EXPECT_EQ(PixelAt(Result(), 60, 30), kFill);
}

TEST_F(MemDCTest, TakesNoFontFromTheTarget)
{
    wxMemoryDC fresh;
    // A 40-point bold font would widen this text, so an extent equal to a fresh context's shows
    // that CMemDC did not copy the target's font.
    const wxSize sizeFresh = fresh.GetTextExtent("Progress 100%");
    m_target.SetFont(wxFont(wxFontInfo(40).Bold()));
    CMemDC memDC(&m_target);
    EXPECT_EQ(memDC.GetTextExtent("Progress 100%"), sizeFresh);
}

TEST_F(MemDCTest, EmptyClipBoxLeavesTheTargetAlone)
{
    // A clip box of zero size leaves nothing to repaint, so even the mark drawn exactly at 10,10
    // must not reach the target.
    m_target.SetClippingRegion(wxRect(10, 10, 0, 0));
    PaintThroughMemDC({wxPoint(10, 10)});
    m_target.DestroyClippingRegion();
    EXPECT_EQ(PixelAt(Result(), 10, 10), kBefore);
}

}  // namespace
