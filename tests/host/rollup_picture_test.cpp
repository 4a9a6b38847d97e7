// The picture of the map's rollup: the gradient editor's own pixels in place, the controls'
// states visible, and a PNG written for people to look at.
#include "platform/rollup_picture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include "host/param_block.h"
#include "host/param_dialog.h"
#include "resources/resource.h"
#include "tests/host/host_test_util.h"
#include "tools/png/png_writer.h"

namespace {

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
  friend std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
  }
};

Rgb At(const RollupPicture& p, int x, int y) {
  const uint8_t* q = &p.rgba[(size_t(y) * size_t(p.width) + size_t(x)) * 4];
  return {q[0], q[1], q[2]};
}

// Pixels in [x0, x1) by [y0, y1) darker than the classic face colour: text and marks.
int DarkPixels(const RollupPicture& p, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) {
      Rgb c = At(p, x, y);
      if (c.r < 100 && c.g < 100 && c.b < 100) n++;
    }
  return n;
}

// Client rectangle of a control of the map's own page in the picture, from the dialog units
// of its template.
RECT InPicture(const MaterialEditorStandIn& editor, int x, int y, int cx, int cy) {
  int top = editor.Pages().back().top + MaterialEditorStandIn::kTitleHeight;
  return {MulDiv(x, 6, 4), top + MulDiv(y, 13, 8), MulDiv(x + cx, 6, 4), top + MulDiv(y + cy, 13, 8)};
}

class RollupPictureTest : public ::testing::Test {
 protected:
  void SetUp() override { map = NewMap(); }
  void TearDown() override {
    if (dlg) dlg->DeleteThis();
    map->DeleteThis();
  }
  MaterialEditorStandIn editor;
  VelmaraTexmap* map = nullptr;
  ParamDlg* dlg = nullptr;
};

// Each page's title bar carries its title: the bar's colour at its ends, text in its middle.
TEST_F(RollupPictureTest, TitleBarsShowTheirTitles) {
  dlg = map->CreateParamDlg(editor.Window(), &editor);
  RollupPicture pic;
  std::string error;
  ASSERT_TRUE(DrawMaterialEditor(editor, pic, &error)) << error;
  ASSERT_EQ(editor.Pages().size(), 2u);
  for (const MaterialEditorStandIn::Page& page : editor.Pages()) {
    SCOPED_TRACE(page.title);
    RECT bar = MaterialEditorStandIn::TitleBar(page);
    EXPECT_EQ(At(pic, bar.left + 4, (bar.top + bar.bottom) / 2), (Rgb{160, 160, 160}));
    EXPECT_EQ(At(pic, bar.right - 4, (bar.top + bar.bottom) / 2), (Rgb{160, 160, 160}));
    int mid = (bar.left + bar.right) / 2;
    EXPECT_GT(DarkPixels(pic, mid - 40, bar.top, mid + 40, bar.bottom), 20);
  }
}

#ifndef _WIN32  // the stand-in draws these details itself
// The editor paints rows 0 to 48 of its 52; the page shows through below them, as on Windows.
TEST_F(RollupPictureTest, PageShowsBelowTheGradientEditor) {
  dlg = map->CreateParamDlg(editor.Window(), &editor);
  RollupPicture pic;
  std::string error;
  ASSERT_TRUE(DrawMaterialEditor(editor, pic, &error)) << error;
  RECT g = InPicture(editor, 7, 7, 202, 32);
  ASSERT_EQ(g.bottom - g.top, 52);
  const Rgb page = At(pic, g.left - 2, g.top + 50);
  EXPECT_EQ(page, (Rgb{192, 192, 192}));
  for (int y = 49; y < 52; y++)
    for (int x = 0; x < g.right - g.left; x++) {
      SCOPED_TRACE("row " + std::to_string(y) + ", column " + std::to_string(x));
      ASSERT_EQ(At(pic, g.left + x, g.top + y), page);
    }
}

TEST_F(RollupPictureTest, ShowsTheGradientEditorAndTheControlsStates) {
  map->pblock->SetValue(pb_layercount, 0, 0);  // "Single": layer 2's controls greyed
  dlg = map->CreateParamDlg(editor.Window(), &editor);
  RollupPicture pic;
  std::string error;
  ASSERT_TRUE(DrawMaterialEditor(editor, pic, &error)) << error;
  // The UV generator's page first, then the map's own.
  ASSERT_EQ(editor.Pages().size(), 2u);
  EXPECT_EQ(editor.Pages()[0].title, "Coordinates");
  EXPECT_EQ(editor.Pages()[1].title, "Parameters");
  EXPECT_EQ(pic.width, MaterialEditorStandIn::kWidth);
  EXPECT_EQ(pic.height, 2 * MaterialEditorStandIn::kTitleHeight + MulDiv(58, 13, 8) + MulDiv(326, 13, 8));

  // The gradient editor painted itself: the default ramp inside its frame.
  RECT g = InPicture(editor, 7, 7, 202, 32);
  EXPECT_EQ(At(pic, g.left + 1, g.top + 1), (Rgb{33, 0, 44}));
  EXPECT_EQ(At(pic, g.left + 300, g.top + 15), (Rgb{161, 205, 255}));
  EXPECT_EQ(At(pic, g.left + 301, g.top + 29), (Rgb{161, 205, 255}));
  EXPECT_EQ(At(pic, g.left, g.top), (Rgb{0, 0, 0}));

  // Text: the "Mutate Layers" button has its caption, the group box its title.
  RECT button = InPicture(editor, 78, 267, 60, 13);
  EXPECT_GT(DarkPixels(pic, button.left + 3, button.top + 3, button.right - 3, button.bottom - 3), 40);
  RECT about = InPicture(editor, 10, 299, 196, 18);
  EXPECT_GT(DarkPixels(pic, about.left, about.top, about.right, about.bottom), 100);  // two lines

  // A checked radio button shows its dot; an unchecked one does not.
  RECT single = InPicture(editor, 16, 150, 42, 9), dbl = InPicture(editor, 16, 187, 38, 9);
  EXPECT_GT(DarkPixels(pic, single.left + 4, single.top + 4, single.left + 8, single.bottom - 4), 4);
  EXPECT_EQ(DarkPixels(pic, dbl.left + 4, dbl.top + 4, dbl.left + 8, dbl.bottom - 4), 0);

  // Greyed edit fields have the face colour inside, enabled ones white, with the value.
  RECT seed2 = InPicture(editor, 163, 197, 29, 10), seed1 = InPicture(editor, 163, 155, 29, 10);
  EXPECT_EQ(At(pic, seed2.right - 3, seed2.top + 3), (Rgb{192, 192, 192}));
  EXPECT_EQ(At(pic, seed1.right - 3, seed1.top + 3), (Rgb{255, 255, 255}));
  EXPECT_GT(DarkPixels(pic, seed1.left + 1, seed1.top + 1, seed1.right - 1, seed1.bottom - 1), 10);  // "20.0"
  // Greyed text is drawn grey, never black.
  EXPECT_EQ(DarkPixels(pic, seed2.left + 1, seed2.top + 1, seed2.right - 1, seed2.bottom - 1), 0);

  const char* dir = std::getenv("VELMARA_BUILD_DIR");
  std::string path = std::string(dir ? dir : ".") + "/rollup.png";
  EXPECT_TRUE(WritePng(path, pic.width, pic.height, 4, pic.rgba.data(), error)) << error;
}

TEST_F(RollupPictureTest, PlainRollupShowsAGreyRectangleInsteadOfTheEditor) {
  dlg = velmaraClassDesc.CreateParamDlgs(editor.Window(), &editor, map);
  RollupPicture pic;
  std::string error;
  ASSERT_TRUE(DrawMaterialEditor(editor, pic, &error)) << error;
  RECT g = InPicture(editor, 7, 7, 202, 32);
  EXPECT_NE(At(pic, g.left + 1, g.top + 1), (Rgb{33, 0, 44}));
  EXPECT_EQ(At(pic, g.left + 100, g.top + 20), At(pic, g.left + 200, g.top + 40));
}

#endif
}  // namespace
