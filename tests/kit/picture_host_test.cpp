// The picture host that the window and the page share, on a clock the test
// moves: which frames are due, what each draws, and when the host must look
// again by itself (tests/support/bell_cases.h holds the bell's cases that
// both hosts run).
#include "kit/picture_host.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using console::Cell;
using kit::CellSpan;

// A picture host whose clock and border the test sets by hand. The using declarations make the
// base's frame methods callable from the tests.
class Picture : public kit::PictureHost {
 public:
  std::uint64_t clock = 0;
  double border = 40;  // CSS pixels showing round the picture

  using PictureHost::frame;
  using PictureHost::frameDue;
  using PictureHost::frameShown;
  using PictureHost::millisecondsToNextChange;
  // Does what a host does for one frame: asks for it, then reports it as shown. Asking alone
  // leaves the changes pending, so a test can look at a frame several times before this.
  void show() { frameShown(frame(false)); }

 private:
  std::uint64_t pictureClock() const override { return clock; }
  double borderShowing() const override { return border; }
};

TEST(PictureHost, AFrameIsDueOnlyWhenWhatShowsWouldChange) {
  // Each case starts from a picture just shown, makes one change and tells whether a new frame is
  // then due.
  const struct {
    const char* name;
    void (*act)(Picture&);
    bool due;
  } kCases[] = {
      {"nothing", [](Picture&) {}, false},
      {"a cell put again as it is", [](Picture& p) { p.putCell(3, 4, Cell{}); }, false},
      {"a cell that changes", [](Picture& p) { p.putCell(3, 4, Cell{'A', 7}); }, true},
      {"the border", [](Picture& p) { p.setBorder(2); }, true},
      {"the width", [](Picture& p) { p.setColumns(40); }, true},
      {"the bell", [](Picture& p) { p.ringBell(); }, true},
      {"time passing with nothing that blinks", [](Picture& p) { p.clock += 500; }, false},
      {"the cursor's phase with the cursor hidden", [](Picture& p) { p.clock += 115; }, false},
      {"the cursor's phase", [](Picture& p) {
         p.placeCursor(1, 1, {true, 6, 7});
         // Placing the cursor makes a frame due by itself, so it is shown first; what is left to
         // detect is the blink.
         p.show();
         // At 1000 ms the display is at frame 70, in the ninth run of 8 frames, with the cursor
         // lit. At 1115 ms it is at frame 78, in the tenth, with the cursor dark.
         p.clock += 115;
       }, true},
      {"the text's phase with a blinking cell", [](Picture& p) {
         p.putCell(5, 5, Cell{'*', 0x87});
         p.show();
         // Blinking text changes every 16 frames: frame 70 lies in a lit run and frame 86, at 1229
         // ms, in the dark one after it.
         p.clock += 229;
       }, true},
      {"the text's phase with none blinking", [](Picture& p) { p.clock += 229; }, false},
  };
  for (const auto& c : kCases) {
    Picture picture;
    picture.clock = 1000;
    picture.show();
    // The case proves nothing unless the picture has settled first.
    ASSERT_FALSE(picture.frameDue());
    c.act(picture);
    EXPECT_EQ(picture.frameDue(), c.due) << c.name;
  }
}

TEST(PictureHost, AFrameDrawsTheChangedCellsOrAllOfThem) {
  Picture picture;
  EXPECT_TRUE(picture.frame(false).allCells) << "the first frame draws everything";
  picture.show();
  picture.putCell(3, 4, Cell{'A', 7});
  picture.putCell(3, 9, Cell{'B', 7});
  const auto frame = picture.frame(false);
  EXPECT_FALSE(frame.allCells);
  // One span per row, from the first changed column to the last, so the unchanged columns 5 to 8
  // are drawn again as well.
  EXPECT_EQ(frame.cells, (std::vector<CellSpan>{{3, 4, 9}}));
  // The earlier frame was never reported as shown, so the two cells are still pending; the
  // argument overrides that and asks for everything.
  EXPECT_TRUE(picture.frame(true).allCells) << "when the host asks";
  picture.show();
  picture.setColumns(40);
  EXPECT_TRUE(picture.frame(false).allCells) << "after a change of width";
}

TEST(PictureHost, TheBorderChangesInTheFrameThatShowsIt) {
  Picture picture;
  picture.setBorder(3);
  auto frame = picture.frame(false);
  EXPECT_TRUE(frame.borderChanged);
  EXPECT_EQ(frame.border, 3);
  picture.frameShown(frame);
  EXPECT_FALSE(picture.frame(false).borderChanged);
  picture.ringBell();
  // The border is wide enough here to carry the flash: it turns white (15) for the time being, in
  // place of the 3 that was set.
  frame = picture.frame(false);
  EXPECT_TRUE(frame.borderChanged);
  EXPECT_EQ(frame.border, 15);
  EXPECT_TRUE(frame.flashing);
}

TEST(PictureHost, AFlashOfThePictureDrawsItWholeAndWholeAgainAfter) {
  Picture picture;
  // With so little border to see, the bell inverts the picture instead of lighting the border.
  picture.border = 7.5;
  picture.show();
  picture.ringBell();
  // Where the flash appears is settled when the bell rings, so a wider border does not move it
  // halfway through.
  picture.border = 40;  // laid out anew during the flash: it stays the picture's
  auto frame = picture.frame(false);
  EXPECT_TRUE(frame.inverted);
  EXPECT_TRUE(frame.allCells);
  EXPECT_FALSE(frame.borderChanged) << "the border does not flash";
  picture.frameShown(frame);
  picture.putCell(3, 4, Cell{'A', 7});
  EXPECT_TRUE(picture.frame(false).allCells) << "a cell changed during the flash: still all of them";
  picture.show();
  // The bell rang at 0 and the flash lasts 100 ms, so this is the first moment at which it is
  // over.
  picture.clock = 100;
  EXPECT_TRUE(picture.frameDue());
  frame = picture.frame(false);
  EXPECT_FALSE(frame.inverted);
  EXPECT_TRUE(frame.allCells) << "the flash over: the picture as it is";
  picture.frameShown(frame);
  EXPECT_FALSE(picture.frameDue());
}

TEST(PictureHost, TheHostLooksAgainToEndTheFlash) {
  Picture picture;
  picture.show();
  EXPECT_EQ(picture.millisecondsToNextChange(), std::nullopt) << "nothing blinks: no look of its own";
  picture.ringBell();
  EXPECT_TRUE(picture.frameDue()) << "the flash to draw now";
  // The wait runs to the end of the flash. The start needs no timer, because a frame is already
  // due.
  EXPECT_EQ(picture.millisecondsToNextChange(), 100u) << "and to end";
  picture.show();
  EXPECT_EQ(picture.millisecondsToNextChange(), 100u);
  picture.clock = 60;
  EXPECT_EQ(picture.millisecondsToNextChange(), 40u);
  // 30 ms past the end the wait is 0 and not a negative number, and it stays so until a frame
  // without the flash has been shown.
  picture.clock = 130;
  EXPECT_EQ(picture.millisecondsToNextChange(), 0u) << "the flash shown is to end";
  picture.show();
  EXPECT_EQ(picture.millisecondsToNextChange(), std::nullopt);
}

TEST(PictureHost, BlinkingLooksAgainAtEachPhaseThatShows) {
  Picture picture;
  picture.placeCursor(1, 1, {true, 6, 7});
  picture.show();
  EXPECT_EQ(picture.millisecondsToNextChange(), 115u) << "the cursor: 8 frames of 70 a second";
  // The default look hides the cursor. Otherwise its change at 115 ms would come before the text's
  // at 229 ms.
  picture.placeCursor(1, 1, {});
  picture.putCell(2, 2, Cell{'*', 0x87});
  picture.show();
  // 16 frames take 228.6 ms, rounded up so that the host does not look before the change.
  EXPECT_EQ(picture.millisecondsToNextChange(), 229u) << "blinking text: 16 frames";
}

}  // namespace
