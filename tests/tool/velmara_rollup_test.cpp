// The commands that work through the map's rollup: gradient files, edit, and --gradient.
#include <sys/stat.h>

#include <filesystem>

#include <array>

#include "tests/tool/tool_harness.h"

namespace {

using VelmaraRender = ToolTest;
using VelmaraScene = ToolTest;

// What a new map's gradient must be on disk. Both gradient export and the editor's own save are
// compared with it byte for byte.
const std::vector<uint8_t> kDefaultGradientFile = {
    0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00,
    0x00, 0x00, 0x2C, 0x01, 0x00, 0x00, 0xA1, 0x00, 0x00, 0x00, 0xCD, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00};

// A gradient file of the given keys (position, red, green, blue).
std::vector<uint8_t> GradientBytes(const std::vector<std::array<int32_t, 4>>& keys) {
  // The number of keys comes first, then four 32-bit values a key, so one key makes 4 + 16 = 20
  // bytes. Keys are written in the order given and with no range check.
  std::vector<int32_t> v{int32_t(keys.size())};
  for (auto& k : keys) v.insert(v.end(), k.begin(), k.end());
  return Le32Bytes(v);
}

// Compares each pixel with the one at (0, 0) over all its channels, so alpha has to be uniform
// too.
bool AllPixelsEqual(const Png& png) {
  for (int y = 0; y < png.height; y++)
    for (int x = 0; x < png.width; x++)
      if (!std::equal(png.At(x, y), png.At(x, y) + png.channels, png.At(0, 0))) return false;
  return true;
}

}  // namespace

// With a single key there is nothing to blend with, so its position, 120, has no effect and its
// colour fills the picture at full alpha.
TEST_F(VelmaraRender, OneKeyGradientIsItsColourEverywhere) {
  WriteBytes("one.og", GradientBytes({{120, 10, 200, 30}}));
  RunOk({"render", "--size", "32", "--gradient", "one.og", "-o", "k.png"});
  Png png = ReadPng("k.png");
  ASSERT_EQ(png.channels, 4);
  EXPECT_TRUE(AllPixelsEqual(png));
  EXPECT_EQ(std::vector<uint8_t>(png.At(0, 0), png.At(0, 0) + 4), (std::vector<uint8_t>{10, 200, 30, 255}));
  RunOk({"render", "--size", "8", "--gradient", "one.og", "--channel", "mono", "-o", "m.png"});
  Png mono = ReadPng("m.png");
  ASSERT_EQ(mono.channels, 1);
  EXPECT_TRUE(AllPixelsEqual(mono));
  EXPECT_EQ(mono.At(0, 0)[0], 80);  // (10 + 200 + 30) / 3
}

TEST_F(VelmaraRender, InterpolatedWhiteTransparencyOfAGreyGradient) {
  // The values include both ends of the byte range and both sides of its middle, where a rounding
  // error of one would show.
  for (int k : {0, 1, 77, 127, 128, 200, 254, 255}) {
    // Both keys have the same grey, so the colour is k at every position and alpha depends on k
    // alone.
    WriteBytes("grey.og", GradientBytes({{0, k, k, k}, {300, k, k, k}}));
    RunOk({"render", "--size", "16", "--gradient", "grey.og", "--set", "notrans=false", "--set", "transtype=0",
           "--set", "interpolate=true", "-o", "a.png"});
    Png png = ReadPng("a.png");
    ASSERT_EQ(png.channels, 4);
    EXPECT_TRUE(AllPixelsEqual(png)) << k;
    const uint8_t* p = png.At(5, 5);
    EXPECT_EQ(p[0], k);
    // White is the transparent end, so alpha is the grey inverted: 77 gives 178, 0 gives 255 and
    // 255 gives 0.
    EXPECT_EQ(p[3], 255 - k) << "grey " << k;
  }
}

TEST_F(VelmaraScene, GradientExportOfTheDefaultMapIsTheThirtySixBytes) {
  RunOk({"scene", "new", "s.vms"});
  RunOk({"gradient", "export", "s.vms", "g.og"});
  EXPECT_EQ(ReadBytes("g.og"), kDefaultGradientFile);
  // The whole folder is compared, so an export may leave nothing behind but the file asked for.
  // The lock file belongs to the scene.
  EXPECT_EQ(Listing(), (std::vector<std::string>{"g.og", "s.vms", "s.vms.lock"}));
}

TEST_F(VelmaraScene, GradientImportReplacesTheKeys) {
  RunOk({"scene", "new", "s.vms"});
  // The keys are out of order on purpose (350 before 10), one position lies past 300 and one red
  // is 300. Import must keep them as they are, neither sorted nor clamped.
  WriteBytes("five.og", Le32Bytes({5, 0, 1, 2, 3, 50, 4, 5, 6, 350, 255, 0, 255, 10, 300, 7, 8, 300, 9, 9, 9}));
  RunOk({"gradient", "import", "s.vms", "five.og"});
  std::string shown = RunOk({"scene", "show", "s.vms"}).out;
  EXPECT_NE(shown.find("key 1 = 0 1 2 3\nkey 2 = 50 4 5 6\nkey 3 = 350 255 0 255\nkey 4 = 10 300 7 8\n"
                       "key 5 = 300 9 9 9\n"),
            std::string::npos)
      << shown;
  RunOk({"gradient", "export", "s.vms", "back.og"});
  // Exporting again gives the same bytes, which shows that the scene stored the unusual values
  // unchanged too.
  EXPECT_EQ(ReadBytes("back.og"), ReadBytes("five.og"));
}

// The file named is the file loaded: no extension is added, no sibling is taken, and a
// name of any length the system accepts works both ways.
TEST_F(VelmaraScene, GradientNamesAreTakenExactly) {
  RunOk({"scene", "new", "s.vms"});
  // Two files differ only in the extension, one with red keys and one with blue. The keys shown
  // after the import tell which of them was loaded.
  WriteBytes("red", GradientBytes({{0, 255, 0, 0}, {300, 200, 0, 0}}));
  WriteBytes("red.OG", GradientBytes({{0, 0, 0, 255}, {300, 0, 0, 200}}));
  RunOk({"gradient", "import", "s.vms", "red"});
  std::string shown = RunOk({"scene", "show", "s.vms"}).out;
  EXPECT_NE(shown.find("key 1 = 0 255 0 0\nkey 2 = 300 200 0 0\n"), std::string::npos) << shown;
  WriteBytes("red2key", GradientBytes({{10, 1, 2, 3}, {290, 4, 5, 6}}));
  // Two commands load a gradient into a scene, and both must take the name in the same way.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"gradient", "import", "s.vms", "red2key"},
        std::vector<std::string>{"scene", "set", "s.vms", "--gradient", "red2key"}}) {
    // Puts the red keys back before each command; otherwise the second would pass on the keys the
    // first had left in the scene.
    WriteBytes("red", GradientBytes({{0, 255, 0, 0}, {300, 200, 0, 0}}));
    RunOk({"gradient", "import", "s.vms", "red"});
    RunOk(args);
    shown = RunOk({"scene", "show", "s.vms"}).out;
    EXPECT_NE(shown.find("key 1 = 10 1 2 3\nkey 2 = 290 4 5 6\n"), std::string::npos) << args[0] << "\n" << shown;
  }
  // Long names: folders nested until the whole path has the length asked for (beyond the
  // 260 characters of a Windows path only on Linux).
#ifndef _WIN32
  for (size_t length : {size_t(490), size_t(499), size_t(500), size_t(620)}) {
    std::string rel = "long" + std::to_string(length);
    ASSERT_TRUE(std::filesystem::create_directory(Path(rel)));
    // Adds folders of 100 letters, 101 with the slash, while the path stays shorter than length.
    // From a path of 40 and a length of 490 it grows to 141, 242, 343 and 444.
    while (Path(rel).size() + 1 + 100 < length) {
      rel += "/" + std::string(100, 'd');
      ASSERT_TRUE(std::filesystem::create_directory(Path(rel)));
    }
    // The file name fills what remains after one slash: 490 - 444 - 1 = 45 letters. It has at most
    // 100, well below the 255 bytes Linux file systems commonly allow for one name.
    std::string file = rel + "/" + std::string(length - Path(rel).size() - 1, 'g');
    ASSERT_EQ(Path(file).size(), length);
    // Restores two known keys, because the round before ended with the one-key gradient in the
    // scene.
    RunOk({"gradient", "import", "s.vms", "red2key"});
    RunOk({"gradient", "export", "s.vms", Path(file)});
    EXPECT_EQ(ReadBytes(file), GradientBytes({{10, 1, 2, 3}, {290, 4, 5, 6}})) << length;
    // Overwrites the exported file with other keys, so the import that follows can only show them
    // by really reading the long path.
    WriteBytes(file, GradientBytes({{5, 6, 7, 8}}));
    RunOk({"gradient", "import", "s.vms", Path(file)});
    shown = RunOk({"scene", "show", "s.vms"}).out;
    EXPECT_NE(shown.find("key 1 = 5 6 7 8\n"), std::string::npos) << length << "\n" << shown;
    // The scene held two keys before this import, so a key 2 still shown would mean the table was
    // merged and not replaced.
    EXPECT_EQ(shown.find("key 2 ="), std::string::npos) << length << "\n" << shown;
    RunOk({"render", "--size", "4", "--gradient", Path(file), "-o", "long.png"});
    // 6 is the red of the single key at position 5, which colours the whole picture.
    EXPECT_EQ(ReadPng("long.png").At(1, 1)[0], 6) << length;
  }
#endif
}

TEST_F(VelmaraScene, EditClickInsertsAKey) {
  RunOk({"scene", "new", "s.vms"});
  RunOk({"edit", "s.vms", "--do", "click:150,40"});
  std::string shown = RunOk({"scene", "show", "s.vms"}).out;
  // The click lands halfway between positions 0 and 300, so the new key takes the halfway colour,
  // cut to whole numbers: (33 + 161) / 2 = 97, 205 / 2 = 102.5 to 102, and (44 + 255) / 2 = 149.5
  // to 149. It becomes key 2 because the keys stay in position order.
  EXPECT_NE(shown.find("key 1 = 0 33 0 44\nkey 2 = 150 97 102 149\nkey 3 = 300 161 205 255\n"), std::string::npos)
      << shown;
}

TEST_F(VelmaraScene, ShortAndHostileGradientFiles) {
  RunOk({"scene", "new", "s.vms"});
  std::vector<uint8_t> scene = ReadBytes("s.vms");
  // Two keys make 4 + 2 * 16 = 36 bytes, so the loop below tries each shorter length from 0 to 35,
  // including cuts inside a number.
  std::vector<uint8_t> file = Le32Bytes({2, 0, 1, 2, 3, 300, 4, 5, 6});
  for (size_t n = 0; n < file.size(); n++) {
    WriteBytes("short.og", std::vector<uint8_t>(file.begin(), file.begin() + long(n)));
    RunFails({"gradient", "import", "s.vms", "short.og"}, 1, {"short.og"});
  }
  // No keys, negative counts, counts far beyond the data and the two extremes of the type. The
  // last one, 3, is just one key more than the file holds.
  for (int32_t count : {0, -1, 500, 1000000, INT32_MIN, INT32_MAX, 3}) {
    std::vector<uint8_t> bad = file;
    // Only the count changes; the two keys after it stay valid, so the count alone must cause the
    // refusal.
    std::copy_n(Le32Bytes({count}).begin(), 4, bad.begin());
    WriteBytes("bad.og", bad);
    RunFails({"gradient", "import", "s.vms", "bad.og"}, 1, {"bad.og"});
    RunFails({"render", "--gradient", "bad.og", "-o", "x.png"}, 1, {"bad.og"});
  }
  RunFails({"gradient", "import", "s.vms", "none.og"}, 1, {"none.og"});
  EXPECT_EQ(ReadBytes("s.vms"), scene);
  // No x.png may appear: render has to refuse the gradient before it creates its output.
  EXPECT_EQ(Listing(), (std::vector<std::string>{"bad.og", "s.vms", "s.vms.lock", "short.og"}));
}

TEST_F(VelmaraScene, GradientExportToAnUnwritablePath) {
  RunOk({"scene", "new", "s.vms"});
  WriteBytes("file", {1});
  ASSERT_TRUE(std::filesystem::create_directory(Path("folder")));
  // Three ways a path cannot be written: its folder does not exist, its folder is really a file,
  // and the path is itself a folder.
  for (const char* out : {"nofolder/x.og", "file/x.og", "folder"}) RunFails({"gradient", "export", "s.vms", out}, 1, {out});
  EXPECT_EQ(Listing(), (std::vector<std::string>{"file", "folder", "s.vms", "s.vms.lock"}));
}

namespace {

// The lines of scene show that differ from a new map's.
std::vector<std::string> ShowLines(const std::string& shown) {
  // Splits at each newline and returns every line without it. Text after the last newline is not
  // returned, so the input should end with one.
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < shown.size(); i++)
    if (shown[i] == '\n') lines.push_back(shown.substr(start, i - start)), start = i + 1;
  return lines;
}

// Compares whole lines, so "key 2 = 200" is not found in "key 2 = 200 97 102 149".
bool Has(const std::string& shown, const std::string& line) {
  for (const std::string& l : ShowLines(shown))
    if (l == line) return true;
  return false;
}

}  // namespace

TEST_F(VelmaraScene, EditActionsDriveTheRollup) {
  // Actions run in order on one editor, so later ones build on earlier ones: a click adds the key
  // that the next word drags or removes. A color, file or cancel word stands before the action
  // that opens the dialog it answers.
  struct Case {
    std::vector<std::string> actions;
    std::vector<std::string> expect;  // lines of scene show afterwards
  } cases[] = {
      {{"click:150,40", "drag:150,40:200,40"}, {"key 2 = 200 97 102 149", "key 3 = 300 161 205 255"}},
      {{"click:150,40", "rclick:150,40:40002"}, {"key 2 = 300 161 205 255"}},
      {{"color:255,0,128", "rclick:300,40:40005"}, {"key 2 = 300 255 0 128"}},
      {{"rclick:0,40:40009", "rclick:300,40:40010"}, {"key 2 = 300 33 0 44"}},
      {{"click:100,40", "rclick:150,5:40008"}, {"key 2 = 300 161 205 255"}},
      {{"radio:1001", "check:1014", "radio:1008", "check:1015"},
       {"Layer Count = 0 (Single)", "Reverse Gradient = true", "Transparency Type = 0 (Transparency is white)",
        "No Transparency = false"}},
      {{"cancel", "rclick:150,15:40006"}, {"key 1 = 0 33 0 44", "key 2 = 300 161 205 255"}},
  };
  for (const Case& c : cases) {
    // Each case starts from a new map, so the expected lines follow from its own actions alone.
    RunOk({"scene", "new", "--force", "s.vms"});
    std::vector<std::string> args{"edit", "s.vms", "--do"};
    args.insert(args.end(), c.actions.begin(), c.actions.end());
    RunOk(args);
    std::string shown = RunOk({"scene", "show", "s.vms"}).out;
    for (const std::string& line : c.expect) EXPECT_TRUE(Has(shown, line)) << c.actions[0] << ": no " << line << " in\n" << shown;
  }
  // The mutation button draws new seeds within their ranges.
  RunOk({"scene", "new", "--force", "s.vms"});
  RunOk({"edit", "s.vms", "--do", "button:1016"});
  std::string json = RunOk({"scene", "show", "s.vms", "--json"}).out;
  size_t at = json.find("\"Seed 1\": ");
  ASSERT_NE(at, std::string::npos);
  // "Seed 1": with its quotes, colon and space is 10 characters, so the number starts at at + 10;
  // stof stops at the first character that is not part of it.
  float seed = std::stof(json.substr(at + 10));
  EXPECT_GE(seed, 15.0f);
  EXPECT_LT(seed, 90.0f);
}

TEST_F(VelmaraScene, EditSavesThroughTheEditorsOwnFileDialog) {
  RunOk({"scene", "new", "s.vms"});
  // The file word comes first: it waits as the answer to the dialog that the menu choice after it
  // opens.
  RunOk({"edit", "s.vms", "--do", "file:" + Path("mine.og"), "rclick:150,15:40007"});
  EXPECT_EQ(ReadBytes("mine.og"), kDefaultGradientFile);
  WriteBytes("one.og", GradientBytes({{120, 10, 200, 30}}));
  RunOk({"edit", "s.vms", "--do", "file:" + Path("one.og"), "rclick:150,15:40006"});
  std::string shown = RunOk({"scene", "show", "s.vms"}).out;
  EXPECT_TRUE(Has(shown, "key 1 = 120 10 200 30")) << shown;
  // The loaded file has one key, so the second key of the new map must be gone.
  EXPECT_FALSE(Has(shown, "key 2 = 300 161 205 255")) << shown;
}

TEST_F(VelmaraScene, BadEditActionsChangeNothing) {
  RunOk({"scene", "new", "s.vms"});
  std::vector<uint8_t> scene = ReadBytes("s.vms");
  // Status 2 is for a word that cannot be read or that names an unknown control; status 1 is for a
  // well-formed action that the editor could not carry out.
  struct Case {
    std::string action;
    int status;
    std::vector<std::string> needles;
  } cases[] = {
      {"rclick:150,40:40002", 1, {"rclick:150,40:40002", "40002"}},  // on no key
      {"rclick:300,40:40010", 1, {"40010"}},                         // nothing copied yet
      {"click:1", 2, {"click:1"}},
      {"click:a,b", 2, {"click:a,b"}},
      {"drag:1,2", 2, {"drag:1,2"}},
      {"color:256,0,0", 2, {"color:256,0,0"}},
      {"button:9999", 2, {"9999"}},
      {"wiggle:1,2", 2, {"wiggle"}},
      // A target that cannot take the action.
      {"radio:1010", 1, {"radio:1010", "no radio button"}},
      {"check:1001", 1, {"check:1001", "no check box"}},
      {"button:1037", 1, {"button:1037", "no button"}},
      {"click:5000,10", 1, {"click:5000,10", "outside"}},
      {"rclick:150,-1:40006", 1, {"rclick:150,-1:40006", "outside"}},
      {"file:" + Path("g.OG"), 1, {"file:", "no file dialog took"}},
      {"cancel", 1, {"cancel", "no file dialog took"}},
#ifndef _WIN32
      // The dialog refuses a name to load that does not exist, and one of 500 characters
      // (Windows' own dialog asks the user about them instead).
      {"file:" + Path("none.og") + " rclick:150,15:40006", 1, {"none.og", "refused"}},
      {"file:" + Path(std::string(500, 'n')) + " rclick:150,15:40007", 1, {"nnnn", "refused"}},
#endif
  };
  // Each after a change that would otherwise be saved.
  for (const Case& c : cases) {
    // This click succeeds and adds a key, so the scene would change if edit saved before all the
    // actions had passed.
    std::vector<std::string> args{"edit", "s.vms", "--do", "click:100,40"};
    // Cuts the action at its spaces into separate words. Without a space, space becomes the size,
    // the whole text is one word and at = size + 1 ends the loop. No single word, paths included,
    // may contain a space.
    for (size_t at = 0, space; at <= c.action.size(); at = space + 1) {  // actions apart by spaces
      space = c.action.find(' ', at);
      if (space == std::string::npos) space = c.action.size();
      args.push_back(c.action.substr(at, space - at));
    }
    RunFails(args, c.status, c.needles);
  }
  // Delete shows greyed on a table of two keys.
  RunFails({"edit", "s.vms", "--do", "rclick:300,40:40002"}, 1, {"40002"});
  // The deletion above runs outside the loop because the loop's click would have given the table a
  // third key. One comparison at the end covers all the refusals, as none of them may write the
  // scene.
  EXPECT_EQ(ReadBytes("s.vms"), scene);
  EXPECT_EQ(Listing(), (std::vector<std::string>{"s.vms", "s.vms.lock"}));
}

TEST_F(VelmaraScene, UiIsTheRollupPicture) {
  RunOk({"scene", "new", "s.vms"});
  RunOk({"ui", "s.vms", "-o", "ui.png"});
  RunOk({"ui", "-o", "new.png"});
  // Without a scene, ui draws a new map, so the two pictures must be the same file byte for byte.
  EXPECT_EQ(ReadBytes("ui.png"), ReadBytes("new.png"));
  Png png = ReadPng("ui.png");
  ASSERT_EQ(png.channels, 4);
  EXPECT_GT(png.width, 300);
  EXPECT_GT(png.height, 300);
  // The gradient editor painted its ramp, starting at key 1's colour.
  int ramp = 0;
  // Counts the pixels that have exactly key 1's colour, 33 0 44, anywhere in the picture, so the
  // test does not depend on where the rollup places the ramp.
  for (int y = 0; y < png.height; y++)
    for (int x = 0; x < png.width; x++) {
      const uint8_t* p = png.At(x, y);
      ramp += p[0] == 33 && p[1] == 0 && p[2] == 44;
    }
  EXPECT_GE(ramp, 29);
}
