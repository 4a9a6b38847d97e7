// The common open and save dialogs. The user's answer comes from the test hooks; the
// dialog then does what the real one does with it: the default extension is appended to
// a name typed without one, OFN_FILEMUSTEXIST refuses a missing file, and a name that
// does not fit the caller's buffer fails with FNERR_BUFFERTOOSMALL.
#include <sys/stat.h>

#include <cstring>
#include <deque>
#include <optional>

#include "platform/headless_user.h"
#include "platform/win32/win32_internal.h"

namespace win32 {
namespace {

// Stands in for a user at the file dialogs: answers queued through AnswerFileDialog are used up in
// order, one by each call that passes the argument check in Run. Run copies the request into a
// record, turns the answer into a path, writes that into the caller's structure and keeps the
// record for LastFileDialog. An answer must be queued before the dialog opens, since an empty
// queue counts as a cancel.
std::deque<std::optional<std::string>> answers;
headless_user::FileDialogRecord lastDialog;
DWORD lastError = 0;

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

size_t NameStart(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? 0 : slash + 1;
}

BOOL Run(LPOPENFILENAMEA ofn, bool save) {
  // Reset on entry, so that after a cancel, which also returns FALSE, CommDlgExtendedError gives 0
  // and can be told from a failure.
  lastError = 0;
  // The size is measured only up to pvReserved, so the older, shorter form of the structure that
  // ends there is accepted too.
  if (!ofn || ofn->lStructSize < offsetof(OPENFILENAMEA, pvReserved) || !ofn->lpstrFile ||
      ofn->nMaxFile == 0) {
    lastError = ofn && ofn->lStructSize < offsetof(OPENFILENAMEA, pvReserved) ? CDERR_STRUCTSIZE
                                                                              : CDERR_INITIALIZATION;
    return FALSE;
  }
  headless_user::FileDialogRecord rec;
  rec.shown = lastDialog.shown + 1;
  rec.save = save;
  rec.owner = ofn->hwndOwner;
  rec.instance = ofn->hInstance;
  rec.title = ofn->lpstrTitle ? ofn->lpstrTitle : "";
  // The filter is a run of null-terminated label and pattern pairs closed by an empty string: a
  // label, a pattern and one more null give one pair. An empty pattern ends the loop, because its
  // null is already the closing one and the next byte may lie outside the string.
  for (const char* f = ofn->lpstrFilter; f && *f;) {
    std::string label = f;
    f += label.size() + 1;
    std::string pattern = f;
    f += pattern.size() + 1;
    rec.filters.emplace_back(label, pattern);
    if (pattern.empty()) break;
  }
  rec.filterIndex = ofn->nFilterIndex;
  rec.defExt = ofn->lpstrDefExt ? ofn->lpstrDefExt : "";
  rec.initialFile.assign(ofn->lpstrFile, strnlen(ofn->lpstrFile, ofn->nMaxFile));
  rec.maxFile = ofn->nMaxFile;
  rec.flags = ofn->Flags;

  std::optional<std::string> answer;
  if (!answers.empty()) {
    answer = answers.front();
    answers.pop_front();
  }
  BOOL result = FALSE;
  if (answer && !answer->empty()) {
    std::string path = *answer;
    size_t name = NameStart(path);
    // The dot is looked for from the name onwards, so with the default extension txt, my.dir/map
    // becomes my.dir/map.txt although its folder has a dot.
    if (!rec.defExt.empty() && path.find('.', name) == std::string::npos)
      path += "." + rec.defExt;
    if ((ofn->Flags & OFN_FILEMUSTEXIST) && !Exists(path)) {
      result = FALSE;  // the dialog refuses the name; the user gives up
    } else if (path.size() + 1 > ofn->nMaxFile) {
      lastError = FNERR_BUFFERTOOSMALL;
      if (ofn->nMaxFile >= 2) {
        // The caller finds the length it needs, terminator included, in the first two bytes of its
        // buffer, capped at what a WORD holds.
        WORD need = WORD(std::min<size_t>(path.size() + 1, 0xFFFF));
        std::memcpy(ofn->lpstrFile, &need, sizeof need);
      }
    } else {
      std::memcpy(ofn->lpstrFile, path.c_str(), path.size() + 1);
      ofn->nFileOffset = WORD(name);
      size_t dot = path.find_last_of('.');
      // For dir/map.txt the name offset is 4 and the extension offset 8; without an extension the
      // offset points at the terminating null.
      ofn->nFileExtension = WORD(dot != std::string::npos && dot >= name ? dot + 1 : path.size());
      if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0) {
        std::string title = path.substr(name);
        size_t n = std::min<size_t>(title.size(), ofn->nMaxFileTitle - 1);
        std::memcpy(ofn->lpstrFileTitle, title.data(), n);
        ofn->lpstrFileTitle[n] = '\0';
      }
      result = TRUE;
      rec.path = path;
    }
  }
  rec.result = result;
  lastDialog = rec;
  return result;
}

}  // namespace
}  // namespace win32

namespace headless_user {
void AnswerFileDialog(const char* typed) {
  if (typed) win32::answers.emplace_back(std::string(typed));
  else win32::answers.emplace_back(std::nullopt);
}
void WithdrawFileDialogAnswers() { win32::answers.clear(); }
const FileDialogRecord& LastFileDialog() { return win32::lastDialog; }
}  // namespace headless_user

extern "C" {
BOOL WINAPI GetOpenFileNameA(LPOPENFILENAMEA ofn) { return win32::Run(ofn, false); }
BOOL WINAPI GetSaveFileNameA(LPOPENFILENAMEA ofn) { return win32::Run(ofn, true); }
DWORD WINAPI CommDlgExtendedError(void) { return win32::lastError; }
}
