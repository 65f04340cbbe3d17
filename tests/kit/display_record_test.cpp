/*
 * Exercises the record of what a display shows: its cells, cursor, border and width. Each setter
 * tells whether it changed anything, which a repeated call with the same values must deny, and a
 * call outside the display throws an error whose text quotes the call.
 */
#include "kit/display_record.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "console/program_end.h"

namespace {

using console::Cell;
using kit::DisplayRecord;

TEST(DisplayRecord, SaysWhetherACallChangedWhatIsRecorded) {
  DisplayRecord record(80);
  EXPECT_TRUE(record.putCell(25, 80, Cell{'A', 7}));
  EXPECT_FALSE(record.putCell(25, 80, Cell{'A', 7}));
  EXPECT_TRUE(record.placeCursor(2, 3, {true, 7, 7}));
  EXPECT_FALSE(record.placeCursor(2, 3, {true, 7, 7}));
  EXPECT_TRUE(record.setBorder(1));
  EXPECT_FALSE(record.setBorder(1));
  EXPECT_FALSE(record.setColumns(80));
  EXPECT_TRUE(record.setColumns(40));
  // Column 80 can still be read at a width of 40. The cursor and the border outlast the change of
  // width.
  EXPECT_EQ(record.cell(25, 80), Cell{}) << "a new width clears the cells";
  EXPECT_EQ(record.screen().cursorRow, 2);
  EXPECT_EQ(record.border(), 1);
}

TEST(DisplayRecord, ACallOutsideTheDisplayIsAnInternalErrorNamingTheCall) {
  struct Case {
    std::function<void(DisplayRecord&)> call;
    const char* message;
  };
  // Rows and columns count from 1, so 0 is outside, and column 41 is outside because the record is
  // 40 wide.
  const Case kCases[] = {
      {[](DisplayRecord& r) { r.putCell(26, 1, Cell{}); }, "putCell(26, 1): outside the 25 x 40 display"},
      {[](DisplayRecord& r) { r.putCell(1, 0, Cell{}); }, "putCell(1, 0): outside the 25 x 40 display"},
      {[](DisplayRecord& r) { r.putCell(1, 41, Cell{}); }, "putCell(1, 41): outside the 25 x 40 display"},
      {[](DisplayRecord& r) { r.placeCursor(0, 1, {}); }, "placeCursor(0, 1): outside the 25 x 40 display"},
      {[](DisplayRecord& r) { r.setColumns(60); }, "setColumns(60): a display has 40 or 80 columns"},
      {[](DisplayRecord& r) { r.setBorder(-1); }, "setBorder(-1): colours are 0 to 15"},
      {[](DisplayRecord& r) { r.setBorder(16); }, "setBorder(16): colours are 0 to 15"},
  };
  for (const Case& c : kCases) {
    DisplayRecord record(40);
    try {
      c.call(record);
      // Reached when nothing was thrown; the failure is noted and the remaining cases still run.
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const console::InternalError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

}  // namespace
