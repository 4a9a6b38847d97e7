// The common open and save dialogs as the gradient editor sets them up.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/test_hooks.h"

namespace {

// File names compare without regard to case on Windows (Wine appends "og" for "OG").
bool SamePath(const std::string& a, const std::string& b) {
#ifdef _WIN32
  return lstrcmpiA(a.c_str(), b.c_str()) == 0;
#else
  return a == b;
#endif
}

struct Win32FileDialog : ::testing::Test {
  void SetUp() override {
    const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = (std::filesystem::temp_directory_path() / (std::string("velmara_") + t->name())).string();
    std::filesystem::create_directories(dir);
    existing = In("sunset.OG");
    FILE* f = std::fopen(existing.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  std::string In(const char* name) { return (std::filesystem::path(dir) / name).string(); }
  void TearDown() override {
    // The dialogs may have made the folder the current one, and Windows' shell may still
    // watch it: a folder left behind is no failure.
    std::error_code ignored;
    std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
    std::filesystem::remove_all(dir, ignored);
  }
  // Set up as the editor does: one filter, a default extension, a 500-character buffer.
  OPENFILENAMEA Setup(DWORD flags, const char* title) {
    OPENFILENAMEA ofn;
    std::memset(&ofn, 0, sizeof ofn);
    ofn.lStructSize = sizeof ofn;
    ofn.hInstance = GetModuleHandleA(nullptr);
    ofn.lpstrFilter = "Orvane Gradient Files *.OG\0*.OG\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = path;
    ofn.nMaxFile = sizeof path;
    ofn.lpstrTitle = title;
    ofn.lpstrDefExt = "OG";
    ofn.Flags = flags;
    path[0] = '\0';
    return ofn;
  }
  std::string dir, existing;
  char path[500];
};

TEST_F(Win32FileDialog, OpenReturnsAnExistingFileAndRecordsTheSettings) {
  OPENFILENAMEA ofn = Setup(OFN_FILEMUSTEXIST, "Load Gradient File..");
  test_hooks::AnswerFileDialog(existing.c_str());
  ASSERT_TRUE(GetOpenFileNameA(&ofn));
  EXPECT_EQ(std::string(path), existing);
  EXPECT_EQ(ofn.nFileOffset, existing.size() - std::strlen("sunset.OG"));
  EXPECT_EQ(ofn.nFileExtension, existing.size() - 2);
  const test_hooks::FileDialogRecord& rec = test_hooks::LastFileDialog();
  EXPECT_FALSE(rec.save);
  EXPECT_EQ(rec.title, "Load Gradient File..");
  ASSERT_EQ(rec.filters.size(), 1u);
  EXPECT_EQ(rec.filters[0].first, "Orvane Gradient Files *.OG");
  EXPECT_EQ(rec.filterIndex, 1u);
  EXPECT_EQ(rec.initialFile, "");
  EXPECT_EQ(rec.filters[0].second, "*.OG");
  EXPECT_EQ(rec.defExt, "OG");
  EXPECT_EQ(rec.maxFile, 500u);
  EXPECT_EQ(rec.instance, GetModuleHandleA(nullptr));
  EXPECT_EQ(rec.flags, DWORD(OFN_FILEMUSTEXIST));
  EXPECT_TRUE(rec.result);
}

TEST_F(Win32FileDialog, TheDefaultExtensionIsAppendedToANameTypedWithoutOne) {
#ifndef _WIN32  // Wine 8 tests the name as typed for OFN_FILEMUSTEXIST, before the extension
  OPENFILENAMEA open = Setup(OFN_FILEMUSTEXIST, "Load");
  test_hooks::AnswerFileDialog(In("sunset").c_str());  // found as sunset.OG
  ASSERT_TRUE(GetOpenFileNameA(&open));
  EXPECT_EQ(std::string(path), existing);
#endif

  OPENFILENAMEA save = Setup(0, "Save Gradient File..");
  test_hooks::AnswerFileDialog(In("dawn").c_str());
  ASSERT_TRUE(GetSaveFileNameA(&save));
  EXPECT_TRUE(SamePath(path, In("dawn.OG")));
  EXPECT_TRUE(test_hooks::LastFileDialog().save);
  save = Setup(0, "Save");
  test_hooks::AnswerFileDialog(In("dawn.grad").c_str());  // has one: kept
  ASSERT_TRUE(GetSaveFileNameA(&save));
  EXPECT_TRUE(SamePath(path, In("dawn.grad")));
}

TEST_F(Win32FileDialog, CancelMissingFileAndSmallBufferLeaveNoPath) {
  OPENFILENAMEA ofn = Setup(OFN_FILEMUSTEXIST, "Load");
  test_hooks::AnswerFileDialog(nullptr);
  EXPECT_FALSE(GetOpenFileNameA(&ofn));
  EXPECT_STREQ(path, "");
  EXPECT_EQ(CommDlgExtendedError(), 0u);  // a cancel is no error

  ofn = Setup(OFN_FILEMUSTEXIST, "Load");
  test_hooks::AnswerFileDialog(In("missing.OG").c_str());
  EXPECT_FALSE(GetOpenFileNameA(&ofn));
  EXPECT_STREQ(path, "");

  ofn = Setup(0, "Save");  // no answer queued: the dialog is cancelled
  EXPECT_FALSE(GetSaveFileNameA(&ofn));
  EXPECT_STREQ(path, "");

  ofn = Setup(0, "Save");
  ofn.nMaxFile = 8;
  test_hooks::AnswerFileDialog(existing.c_str());
  EXPECT_FALSE(GetSaveFileNameA(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), DWORD(FNERR_BUFFERTOOSMALL));
}

}  // namespace
