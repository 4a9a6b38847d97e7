// Shared internals of the Win32 stand-in (not part of the API).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/win32/resource_script.h"
#include <windows.h>

namespace win32 {

// The parsed resources of a module (null: the process image); null for an unknown handle.
const ResourceScript* ModuleResources(HINSTANCE h);

// Parses the module's embedded scripts afresh; false with a message when one fails.
bool ModuleResourceError(HINSTANCE h, std::string* error);

// A 32-bit pixel surface (COLORREF words, 0x00BBGGRR) of one top-level window.
struct Surface {
  int width = 0, height = 0;
  std::vector<COLORREF> pixels;
  void Resize(int w, int h);
};

struct Window {
  std::string className;  // as registered
  WNDPROC proc = nullptr;
  HINSTANCE instance = nullptr;
  LONG_PTR userData = 0;
  int id = 0;
  Window* parent = nullptr;
  std::vector<Window*> children;  // creation order = z-order from the top
  DWORD style = 0, exStyle = 0;
  RECT rect = {0, 0, 0, 0};  // in the parent's client coordinates (screen for top level)
  std::string text;
  HFONT font = nullptr;
  std::vector<unsigned char> extra;  // window extra bytes (dialogs: DWLP_ slots)
  std::vector<unsigned char> update;  // update region, one byte per client pixel
  bool updateAny = false;
  bool erasePending = false;
  bool destroying = false;
  std::unique_ptr<Surface> surface;  // top level only
  // Dialog state.
  bool isDialog = false;
  int baseX = 8, baseY = 16;  // dialog base units
  // Button state.
  UINT check = BST_UNCHECKED;
  bool pressed = false;

  int Width() const { return rect.right - rect.left; }
  int Height() const { return rect.bottom - rect.top; }
};

Window* FromHandle(HWND h);  // null when h is not a live window
inline HWND ToHandle(Window* w) { return reinterpret_cast<HWND>(w); }

// The top-level ancestor, owner of the surface, and the client origin of w on it.
Window* TopLevel(Window* w);
POINT SurfaceOrigin(Window* w);
// The part of the surface w may draw on (its client area clipped by its ancestors).
RECT SurfaceClip(Window* w);
// Top-level windows in creation order, for painting.
std::vector<Window*>& TopLevels();
// w and every ancestor have WS_VISIBLE.
bool Visible(Window* w);

// Update regions: marking part of one (null r: all of the client area), clearing it, and
// the next window a message loop would paint (only filter, if given).
void Invalidate(Window* w, const RECT* r, bool erase);
void Validate(Window* w, const RECT* r);
Window* NextToPaint(Window* filter);

// Forgets the messages posted to a window that is gone.
void DropPostedMessages(HWND h);

// Device contexts.
struct GdiObject;
struct DeviceContext {
  Window* window = nullptr;
  POINT origin = {0, 0};  // client (0, 0) on the surface
  RECT clip = {0, 0, 0, 0};  // surface coordinates
  std::vector<unsigned char> mask;  // paint DCs: the update region (client pixels)
  bool paint = false;
  GdiObject* pen = nullptr;
  GdiObject* brush = nullptr;
  GdiObject* font = nullptr;
  POINT current = {0, 0};
  COLORREF bkColor = RGB(255, 255, 255);
  COLORREF textColor = RGB(0, 0, 0);
  int bkMode = OPAQUE;
};
HDC NewDC(Window* w, bool paint);
void FreeDC(HDC dc);
DeviceContext* FromDC(HDC dc);
void FillSurfaceRect(DeviceContext* dc, int l, int t, int r, int b, COLORREF c);  // client coords

// Window procedures of the system classes.
LRESULT CALLBACK StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK EditProc(HWND, UINT, WPARAM, LPARAM);
void RegisterSystemClasses();
void BeginSystemClasses(bool on);  // classes registered meanwhile are the system's
const WNDCLASSA* FindClass(const std::string& name);  // any registered class, or null

// Classic 3-D edges, used by the system controls' painting.
void DrawSunkenEdge(HDC dc, const RECT& r);
void DrawRaisedEdge(HDC dc, const RECT& r);

// Paints every window that has an update region and delivers posted messages, without
// waiting (what a message loop does while the queue has work).
void PumpAll();

}  // namespace win32
